// The search in a real terminal: a text from the command line, F7, F8, the
// "Not found !" box, exact case from F9, and Esc during a long search.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Session;

std::string customers() { return e2e::sourcePath("examples/customers.dbf"); }

TEST(Search, TextOnTheCommandLineIsSearchedAtOnce) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {customers(), "smith"}));
  ASSERT_TRUE(e2e::waitForText(s, "       42   of     300"));
  // The hit's five letters are drawn in the hit colour (yellow on red), the
  // rest of the record in the data colour (black on light grey).
  const std::string row = e2e::screenRowWithColours(s, 3);
  EXPECT_NE(row.find("\x1b[93m\x1b[41mSmith\x1b[30m\x1b[47m"), std::string::npos) << row;
  EXPECT_EQ(row.find("\x1b[30m\x1b[47m    42"), 0u) << row;
  e2e::sendKeys(s, {"F8"});
  ASSERT_TRUE(e2e::waitForText(s, "      137   of     300"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Search, F7F8AndNotFound) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {customers()}));
  ASSERT_TRUE(e2e::waitForText(s, "        1   of     300"));
  ASSERT_TRUE(e2e::answerDialog(s, "F7", "Enter search string(s) ?", "mary"));
  ASSERT_TRUE(e2e::waitForText(s, "      137   of     300"));
  EXPECT_EQ(e2e::screenText(s).find("Enter search string"), std::string::npos);
  e2e::sendKeys(s, {"F8"});
  ASSERT_TRUE(e2e::waitForText(s, "Not found !"));
  EXPECT_NE(e2e::screenText(s).find("     MARY      "), std::string::npos);
  e2e::sendKeys(s, {"Space"});
  ASSERT_TRUE(e2e::waitForTextGone(s, "Not found !"));
  EXPECT_NE(e2e::screenText(s).find("      137   of     300"), std::string::npos);
  e2e::sendKeys(s, {"F8"});  // the failed search dropped the text
  ASSERT_TRUE(e2e::waitForText(s, "Error next search"));
  e2e::sendKeys(s, {"Space"});
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Search, F9ExactCaseFindsOnlyTheExactBytes) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {customers()}));
  ASSERT_TRUE(e2e::waitForText(s, "        1   of     300"));
  e2e::sendKeys(s, {"F9"});
  ASSERT_TRUE(e2e::waitForText(s, "Exact case [Y/N]: N"));
  e2e::sendKeys(s, {"y", "Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  EXPECT_EQ(e2e::screenText(s).find("Search conditions"), std::string::npos);
  ASSERT_TRUE(e2e::answerDialog(s, "F7", "Enter search string(s) ?", "smith"));
  ASSERT_TRUE(e2e::waitForText(s, "      256   of     300"));  // "peter smithson"
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

// A table of some megabytes with the text nowhere: Esc typed with the search
// stops it at its first look at the keyboard, with no "Not found !".
TEST(Search, EscStopsALongSearch) {
  char dir[] = "/tmp/virelo-e2e-search-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/big.dbf";
  {
    const int records = 200000, width = 60;
    std::string header(32 + 32 + 1, '\0');
    header[0] = 3;
    auto put = [&](size_t at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(4, records, 4);
    put(8, 65, 2);
    put(10, width + 1, 2);
    header.replace(32, 4, "TEXT");
    header[32 + 11] = 'C';
    header[32 + 16] = static_cast<char>(width);
    header[64] = 0x0D;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(header.data(), 1, header.size(), f);
    const std::string record = " " + std::string(width, 'a');
    for (int i = 0; i < records; ++i) std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
  }
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {path}));
  ASSERT_TRUE(e2e::waitForText(s, "        1   of  200000"));
  e2e::sendKeys(s, {"F7", "z", "z", "z", "Enter", "Escape"});
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  e2e::sendKeys(s, {"Down"});  // still in the table, and answering
  ASSERT_TRUE(e2e::waitForText(s, "        2   of  200000"));
  EXPECT_EQ(e2e::screenText(s).find("Not found !"), std::string::npos);
  EXPECT_TRUE(e2e::quitViaSelector(s));
  ::unlink(path.c_str());
  ::rmdir(dir);
}

}  // namespace
