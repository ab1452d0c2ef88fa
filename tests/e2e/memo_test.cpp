// Memos in a real terminal: the record view shows a memo's start, Enter opens the
// memo window, Esc closes it and leaves the table open; a memo of 100 MB opens and
// scrolls to its end in little memory; --find -n prints memo lines.
#include <unistd.h>

#include <fstream>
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

// The peak resident memory of process pid in KiB (VmHWM), 0 when unknown.
long peakKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST(Memo, AHundredMegabyteMemoTakesLittleMemory) {
  // A Visual FoxPro memo of 100 MB: its first line, then NULs.
  const std::string path =
      testmemo::writeLongMemoTable("e2ebig.dbf", "E2EBIG.FPT", "Big memo start\r\n", 100u << 20);
  ASSERT_NE(path, "");

  e2e::Session s;
  ASSERT_TRUE(e2e::startProgram(s, {path, "-n"}));
  ASSERT_TRUE(e2e::waitForText(s, "     NOTES Big memo start"));
  const int pid = e2e::programPid(s);
  ASSERT_GT(pid, 0);
  const long before = peakKiB(pid);
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "Memos of record 1"));
  e2e::sendKeys(s, {"End"});
  ASSERT_TRUE(e2e::waitForText(s, "[The memo goes on past 16 MiB; the rest is not shown]", 20000));
  e2e::sendKeys(s, {"PageUp", "Up", "Home"});
  ASSERT_TRUE(e2e::waitForText(s, "║Big memo start"));
  const long after = peakKiB(pid);
  ASSERT_GT(before, 0);
  // The window reads a piece at a time: its peak grows by far less than the 16 MiB it
  // scrolled through, let alone the 100 MB of the memo.
  EXPECT_LT(after - before, 8 * 1024) << "peak " << before << " KiB before, " << after << " KiB after";
  e2e::sendKeys(s, {"Escape"});
  ASSERT_TRUE(e2e::waitForText(s, "     NOTES Big memo start"));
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

namespace {

TEST(Memo, MemoFindsTextsInMemosInEveryBatchMode) {
  // NAME C 8, NOTES M 10 (FoxPro); "letter" only in the memos of records 1 and
  // 3, "paris" in record 2's name and record 3's memo.
  const testmemo::MemoImage memos =
      testmemo::makeFpt({{"first contact by letter"}, {"a call"}, {"a Letter from Paris"}});
  testdbf::writeFile("e2efind.fpt", memos.bytes);
  const std::string path = testdbf::writeFile(
      "e2efind.dbf", testdbf::makeTable({{"NAME", 'C', 8}, {"NOTES", 'M', 10}},
                                        {"Smith   " + testmemo::digits(memos.blocks[0]),
                                         "Paris   " + testmemo::digits(memos.blocks[1]),
                                         "Jones   " + testmemo::digits(memos.blocks[2])}));
  const e2e::RunResult plain = e2e::runProgram({"--find", "letter", path});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "");
  const e2e::RunResult found = e2e::runProgram({"--find", "letter", "--memo", path});
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.err, "");
  EXPECT_NE(found.out.find("Smith"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("Jones"), std::string::npos) << found.out;
  EXPECT_EQ(found.out.find("Paris   "), std::string::npos) << found.out;
  EXPECT_EQ(e2e::runProgram({"--find", "letter", "--memo", "-c", path}).out, "2\n");
  EXPECT_EQ(e2e::runProgram({"--find", "letter", "--and", "PARIS", "--memo", "-c", path}).out, "1\n");
  EXPECT_EQ(e2e::runProgram({"--find", "letter", "--memo", "-l", path}).out, path + "\n");
  EXPECT_EQ(e2e::runProgram({"--find", "letter", "--memo", "--field", "name", "-c", path}).out, "0\n");
  EXPECT_EQ(e2e::runProgram({"--find", "letter", "--memo", "--field", "notes", "-c", path}).out, "2\n");
  EXPECT_EQ(e2e::runProgram({"--find", "letter", "--memo", "--export=csv", path}).out,
            "NAME,NOTES\nSmith,first contact by letter\nJones,a Letter from Paris\n");
}

}  // namespace
