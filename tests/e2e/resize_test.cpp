// A terminal that changes its size: every row of the viewer is laid out again at
// once, in either grid layout; below 40 x 12 one line says it is too small until
// the terminal grows again; many sizes in a row leave the last one shown.
#include <string>

#include "e2e/harness.h"

namespace {

using e2e::Session;

TEST(Resize, TheViewFollowsTheTerminal) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/customers.dbf")}));
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  e2e::resizeWindow(s, 132, 43);
  ASSERT_TRUE(e2e::waitForText(s, "K=Seek"));
  EXPECT_EQ(e2e::screenRow(s, 43).substr(0, 7), "F1=Help");
  EXPECT_NE(e2e::screenRow(s, 41).find("39"), std::string::npos) << e2e::screenText(s);  // 39 rows of records

  e2e::sendKeys(s, {"v"});
  ASSERT_TRUE(e2e::waitForText(s, "1951-11-27"));
  e2e::resizeWindow(s, 60, 20);
  ASSERT_TRUE(e2e::waitForText(s, "1Help"));
  EXPECT_NE(e2e::screenRow(s, 3).find("1951-11-27"), std::string::npos) << e2e::screenText(s);
  EXPECT_EQ(e2e::screenRow(s, 20).substr(0, 5), "1Help");

  e2e::resizeWindow(s, 30, 10);
  ASSERT_TRUE(e2e::waitForText(s, "terminal too small"));
  e2e::sendKeys(s, {"Escape"});  // waits for the terminal to grow
  for (int i = 0; i < 20; ++i) e2e::resizeWindow(s, 70 + i, 20 + i % 5);
  e2e::resizeWindow(s, 100, 30);
  ASSERT_TRUE(e2e::waitForText(s, "9/10Cond"));
  EXPECT_EQ(e2e::screenRow(s, 30).substr(0, 5), "1Help");
  EXPECT_NE(e2e::screenRow(s, 3).find("1951-11-27"), std::string::npos) << e2e::screenText(s);
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

// The file selector is listed again on the new size, with its bar where it was;
// wider than 100 columns the tables show their facts.
TEST(Resize, TheSelectorFollowsTheTerminal) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/")}));
  ASSERT_TRUE(e2e::waitForText(s, "wide.dbf"));
  e2e::sendKeys(s, {"Up", "Up", "Up"});  // customers.dbf
  e2e::resizeWindow(s, 140, 30);
  ASSERT_TRUE(e2e::waitForText(s, "300 records"));
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "of     300"));
  EXPECT_NE(e2e::screenRow(s, 30).find("F=Hold"), std::string::npos) << e2e::screenText(s);
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

}  // namespace
