// A terminal that changes its size: every row of the viewer is laid out again at
// once, in either grid layout, and so are the dialogs and Help open over it;
// below 40 x 12 one line says it is too small until the terminal grows again;
// many sizes in a row leave the last one shown.
#include <string>

#include "e2e/harness.h"

namespace {

using e2e::Session;

// The column (from 1) where `what` starts in a screen row of UTF-8 text; 0 for none.
int columnOf(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return 0;
  int column = 1;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return column;
}

// A dialog with a text typed into it and Help stand on the new size at once,
// their insides kept, and work on there.
TEST(Resize, OpenScreensFollowTheTerminal) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/customers.dbf")}));
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  e2e::sendKeys(s, {"F4"});
  ASSERT_TRUE(e2e::waitForText(s, "Goto record ?="));
  e2e::sendText(s, "12");
  ASSERT_TRUE(e2e::waitForText(s, "║ 12"));
  e2e::resizeWindow(s, 132, 43);
  ASSERT_TRUE(e2e::waitForText(s, "K=Seek"));
  EXPECT_EQ(columnOf(e2e::screenRow(s, 21), "╔"), 39) << e2e::screenText(s);  // in the middle of the page
  EXPECT_EQ(columnOf(e2e::screenRow(s, 22), "║ 12"), 39) << e2e::screenText(s);
  e2e::sendText(s, "3");
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "      123   of     300"));

  e2e::sendKeys(s, {"F1"});
  ASSERT_TRUE(e2e::waitForText(s, " ** Total **"));
  e2e::resizeWindow(s, 100, 30);
  ASSERT_TRUE(e2e::waitForText(s, "1Help"));
  EXPECT_EQ(columnOf(e2e::screenRow(s, 30), "╚"), 15) << e2e::screenText(s);  // Help takes every row
  EXPECT_EQ(columnOf(e2e::screenRow(s, 1), "╔"), 15) << e2e::screenText(s);
  e2e::resizeWindow(s, 30, 10);
  ASSERT_TRUE(e2e::waitForText(s, "terminal too small"));
  e2e::resizeWindow(s, 80, 25);
  ASSERT_TRUE(e2e::waitForText(s, "╚"));
  EXPECT_EQ(columnOf(e2e::screenRow(s, 25), "╚"), 5) << e2e::screenText(s);
  e2e::sendKeys(s, {"Space"});
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  EXPECT_EQ(e2e::screenText(s).find("╚"), std::string::npos) << e2e::screenText(s);
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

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
