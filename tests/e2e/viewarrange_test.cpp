// The viewer sorted, filtered and summarised: --where and --sort alone open
// the table so arranged, o, w and s change it, a bad condition on the command
// line is one line and status 2.
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/dbf.h"
#include "support/rowtable.h"

namespace {

std::string people() { return testdbf::writeFile("view-arrange-people.dbf", testrows::peopleTable()); }

// The first five bytes of the grid's rows 3.. (the names), up to `rows` rows.
std::vector<std::string> names(e2e::Session& s, int rows) {
  std::vector<std::string> out;
  for (int r = 3; r < 3 + rows; ++r) out.push_back(e2e::screenRow(s, r).substr(0, 8));
  return out;
}

TEST(ViewArrange, WhereAloneThenOrderFilterAndSummaryKeys) {
  e2e::Session s;
  ASSERT_TRUE(e2e::startProgram(s, {"--where", "NAME contains smith", people()}));
  ASSERT_TRUE(e2e::waitForText(s, "3 of 6 where NAME contains smith"));
  EXPECT_EQ(e2e::screenRow(s, 1).substr(0, 22), "        1   of       3");
  EXPECT_EQ(names(s, 3), (std::vector<std::string>{"Smith   ", "smith jr", "SMITH   "}));

  // o: BORN descending, the filter kept.
  e2e::sendKeys(s, {"o"});
  ASSERT_TRUE(e2e::waitForText(s, "Natural order"));
  e2e::sendText(s, "bo");
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "Order by BORN"));
  e2e::sendKeys(s, {"Down", "Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "by BORN desc, 3 of 6"));
  EXPECT_EQ(names(s, 3), (std::vector<std::string>{"smith jr", "SMITH   ", "Smith   "}));

  // w: another condition, typed over the one in force.
  e2e::sendKeys(s, {"w"});
  ASSERT_TRUE(e2e::waitForText(s, "Filter"));
  for (int i = 0; i < 19; ++i) e2e::sendKeys(s, {"BSpace"});
  e2e::sendText(s, "AMOUNT >= 100");
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "record 4  by BORN desc, 3 of 6 where AMOUNT"));
  EXPECT_EQ(names(s, 3), (std::vector<std::string>{"Adams   ", "SMITH   ", "Smith   "}));

  // s: the summary of NAME over those rows.
  e2e::sendKeys(s, {"s"});
  ASSERT_TRUE(e2e::waitForText(s, "Summary of"));
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "Summary of the rows shown"));
  EXPECT_NE(e2e::screenText(s).find("Rows      3"), std::string::npos) << e2e::screenText(s);
  EXPECT_NE(e2e::screenText(s).find("Distinct  3"), std::string::npos);
  e2e::sendKeys(s, {"Escape"});
  ASSERT_TRUE(e2e::waitForTextGone(s, "Summary of the rows shown"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(ViewArrange, SortAloneOpensSortedAndABadConditionEndsAtOnce) {
  {
    e2e::Session s;
    ASSERT_TRUE(e2e::startProgram(s, {people(), "--sort", "AMOUNT:desc"}));
    ASSERT_TRUE(e2e::waitForText(s, "by AMOUNT desc"));
    EXPECT_EQ(names(s, 2), (std::vector<std::string>{"Adams   ", "Smith   "}));
    EXPECT_TRUE(e2e::quitViaSelector(s));
  }
  const e2e::RunResult r = e2e::runProgram({"--where", "AMONT > 1", people()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "virelo: --where: no field named 'AMONT' (at column 1)\n");
  const e2e::RunResult sorted = e2e::runProgram({"--sort", "NOTES", people()});
  EXPECT_EQ(sorted.status, 2);
  EXPECT_EQ(sorted.err, "virelo: --sort: NOTES is a Memo field: it has no values to compare\n");
}

}  // namespace
