// The viewer on a wide and on the smallest terminal: the frame spans the
// screen, popups stand in the middle of a large one and fit a small one, the
// key line names every key, and leaving a table gives the selector a clean
// screen with its bar on that table.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Session;

// Row `row` (from 1) of the screen text.
std::string row(Session& s, int row) { return e2e::screenRow(s, row); }

// The screen column (from 1) where `what` starts in `text`, counting characters,
// not bytes; 0 when it is not there.
int columnOf(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return 0;
  int column = 1;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return column;
}

std::string separator(int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += "─";
  return s;
}

TEST(Screens, WideTerminal) {
  Session s;
  e2e::SessionOptions options;
  options.columns = 132;
  options.rows = 43;
  const std::string path = e2e::sourcePath("examples/customers.dbf");
  ASSERT_TRUE(e2e::startProgram(s, {path}, options));
  ASSERT_TRUE(e2e::waitForText(s, "K=Seek"));
  // The key line (every key, the F keys in short words), both separators and the status line reach across.
  const std::string keys = row(s, 43);
  EXPECT_EQ(keys.size(), 131u) << keys;
  EXPECT_EQ(keys.substr(0, 7), "F1=Help");
  EXPECT_NE(keys.find("F6=Page"), std::string::npos) << keys;
  EXPECT_NE(keys.find("F9/F10=Cond"), std::string::npos) << keys;
  EXPECT_EQ(keys.substr(125), "K=Seek");
  // Row 2 names the grid's columns on the separator line.
  const std::string names = row(s, 2);
  EXPECT_EQ(names.substr(0, 24), "ID─────NAME─");
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](char c) { return (c & 0xC0) != 0x80; }), 131);
  EXPECT_EQ(names.substr(names.size() - 30), separator(10));
  EXPECT_EQ(row(s, 42), separator(131));
  const std::string status = row(s, 1);
  EXPECT_EQ(status.size(), 130u);
  EXPECT_EQ(status.substr(130 - path.size()), path);

  // The goto dialog in the middle of the page.
  e2e::sendKeys(s, {"F4"});
  ASSERT_TRUE(e2e::waitForText(s, "Goto record ?="));
  EXPECT_NE(row(s, 21).find("Goto record ?="), std::string::npos) << e2e::screenText(s);
  EXPECT_EQ(columnOf(row(s, 21), "╔"), 39);
  e2e::sendText(s, "$10");
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "       16   of     300"));

  // Help takes every row.
  e2e::sendKeys(s, {"F1"});
  ASSERT_TRUE(e2e::waitForText(s, " ** Total **                      76"));
  EXPECT_EQ(columnOf(row(s, 43), "╚"), 31);
  e2e::sendKeys(s, {"Space"});
  ASSERT_TRUE(e2e::waitForText(s, "K=Seek"));

  // Leaving the table: the selector alone on the screen, its bar on the table,
  // so Enter opens it again (its last entry is another table).
  e2e::sendKeys(s, {"Escape"});
  ASSERT_TRUE(e2e::waitForText(s, "examples/*.dbf"));
  EXPECT_EQ(e2e::screenText(s).find("F1=Help"), std::string::npos);
  EXPECT_EQ(e2e::screenText(s).find("of     300"), std::string::npos);
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "        1   of     300"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Screens, SmallestTerminal) {
  Session s;
  e2e::SessionOptions options;
  options.columns = 40;
  options.rows = 12;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/wide.dbf")}, options));
  ASSERT_TRUE(e2e::waitForText(s, "1Help2Info3View4Go5Prn7Find8Next9Cond"));
  EXPECT_EQ(row(s, 11), separator(39));

  // The record view says which fields it shows, and its status line stays on row 1.
  e2e::sendKeys(s, {"F3"});
  ASSERT_TRUE(e2e::waitForText(s, "        1   of      30 fields 1-8/40"));
  EXPECT_EQ(row(s, 2), separator(39));

  // A hit far to the right of the grid is scrolled into view.
  e2e::sendKeys(s, {"F3"});
  ASSERT_TRUE(e2e::waitForText(s, "      +  1"));
  ASSERT_TRUE(e2e::answerDialog(s, "F7", "Enter search string(s) ?", "F39R005"));
  ASSERT_TRUE(e2e::waitForText(s, "        5   of      30"));
  EXPECT_NE(row(s, 3).find("F39R005"), std::string::npos) << e2e::screenText(s);

  // Help keeps the record count and the date on its first line.
  e2e::sendKeys(s, {"F1"});
  ASSERT_TRUE(e2e::waitForText(s, "     30 Records,  Date: 05-21-1996"));
  e2e::sendKeys(s, {"Space"});
  ASSERT_TRUE(e2e::waitForText(s, "1Help2Info"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

}  // namespace
