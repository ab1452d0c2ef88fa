// Memos in a real terminal: the record view shows a memo's start, Enter opens the
// memo window, Esc closes it and leaves the table open; --find -n prints memo lines.
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/dbf.h"
#include "support/memo.h"

namespace {

// A dBASE III table of three records and its memo file, named in another case.
std::string memoTable() {
  std::string remarks;
  for (int i = 1; i <= 40; ++i) remarks += "Alice memo line " + std::to_string(i) + "\r\n";
  const testmemo::MemoImage memos =
      testmemo::makeDbt3({{"This is a memo for record no one\r\nand its second line"}, {remarks}});
  testdbf::writeFile("E2EMEMO.DBT", memos.bytes);
  std::string image = testdbf::makeTable(
      {{"NAME", 'C', 8}, {"NOTES", 'M', 10}},
      {"one     " + testmemo::digits(memos.blocks[0]), "alice   " + testmemo::digits(memos.blocks[1]),
       "none    " + std::string(10, ' ')});
  image[0] = static_cast<char>(0x83);
  return testdbf::writeFile("e2ememo.dbf", image);
}

TEST(Memo, EnterOpensTheMemoWindowAndEscClosesIt) {
  const std::string path = memoTable();
  e2e::Session s;
  ASSERT_TRUE(e2e::startProgram(s, {path, "-n"}));
  ASSERT_TRUE(e2e::waitForText(s, "     NOTES This is a memo for record no one and its second line"));

  e2e::sendKeys(s, {"Down", "Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "Memos of record 2"));
  ASSERT_TRUE(e2e::waitForText(s, "║Alice memo line 20"));
  EXPECT_EQ(e2e::screenText(s).find("Alice memo line 21"), std::string::npos);
  e2e::sendKeys(s, {"End"});
  ASSERT_TRUE(e2e::waitForText(s, "║Alice memo line 40"));

  e2e::sendKeys(s, {"Escape"});
  ASSERT_TRUE(e2e::waitForText(s, "     NOTES Alice memo line 1 Alice memo line 2"));
  EXPECT_EQ(e2e::screenText(s).find("Memos of record"), std::string::npos);
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Memo, FindWithTheRecordFormPrintsMemoLines) {
  const std::string path = memoTable();
  const e2e::RunResult r = e2e::runProgram({"--find", "", "--last", "1", "-n", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "1 of 3\n\n      NAME one     \n     NOTES \n"
            "           This is a memo for record no one\n"
            "           and its second line\n\n");
}

}  // namespace
