// The mouse on the headless console: the wheel, a click on a grid row, on a
// key-line label and in a list; reports outside the screen do nothing.
#include <gtest/gtest.h>

#include "app/keyloop.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "view/fieldlist.h"
#include "view/frame.h"
#include "view/orderlist.h"
#include "view/pagelist.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

std::string table100() {
  std::vector<std::string> records;
  for (int i = 1; i <= 100; ++i) records.push_back("row" + std::to_string(i));
  return testdbf::makeTable({{"NAME", 'C', 10}, {"CITY", 'C', 10}}, records);
}

// Every label of each form of the key line presses its key; blanks press none.
TEST(Mouse, KeyLineLabelsNameTheirKeys) {
  struct Case {
    int columns, column, key;
  } cases[] = {
      {80, 1, console::keyF1},    {80, 12, console::keyF2},  {80, 80, 0},
      {80, 75, console::keyF9},   {60, 1, console::keyF1},   {60, 55, console::keyF9},
      {40, 1, console::keyF1},    {40, 37, console::keyF9},  {40, 6, console::keyF2},
      {132, 1, console::keyF1},   {132, 131, 'k'},           {132, 132, 0},
      {100, 1, console::keyF1},   {100, 99, 'k'},            {100, 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(view::keyAtColumn(c.columns, c.column), c.key) << c.columns << " " << c.column;
  // The wide forms: each label's first and last cell.
  struct Label {
    int columns;
    const char* label;
    int key;
  } labels[] = {
      {150, "F6=Codepage", console::keyF6}, {150, "F9/F10=Conditions", console::keyF9}, {150, "V=Values", 'v'},
      {150, "C=Column", 'c'},   {150, "-=Hide", '-'},   {150, "+=Show", '+'},   {150, "F=Hold", 'f'},
      {150, "O=Order", 'o'},    {150, "K=Seek", 'k'},   {170, "W=Filter", 'w'}, {170, "S=Summary", 's'},   {132, "F6=Page", console::keyF6},
      {132, "F9/F10=Cond", console::keyF9},             {132, "O=Order", 'o'},  {100, "6Page", console::keyF6},
      {100, "9/10Cond", console::keyF9},  {100, "Values", 'v'}, {100, "Column", 'c'},  {100, "-Hide", '-'},
      {100, "+Show", '+'},      {100, "Fix", 'f'},      {100, "Order", 'o'},    {100, "Key", 'k'},
  };
  for (const Label& l : labels) {
    const std::string line = view::keyLineFor(l.columns);
    const size_t found = line.find(l.label);
    ASSERT_NE(found, std::string::npos) << l.label;
    const int at = static_cast<int>(found) + 1;
    EXPECT_EQ(view::keyAtColumn(l.columns, at), l.key) << l.label;
    EXPECT_EQ(view::keyAtColumn(l.columns, at + static_cast<int>(std::string_view(l.label).size()) - 1), l.key) << l.label;
  }
}

TEST(Mouse, WheelClicksAndLabelsActOnTheView) {
  testviewer::open(table100(), 80, 25);
  view::ViewState& v = view::viewState();
  keyloop::actOnKey(tb, console::keyWheelDown);
  keyloop::actOnKey(tb, console::keyWheelDown);
  EXPECT_EQ(v.currentRecord, 7);
  keyloop::actOnKey(tb, console::keyWheelUp);
  EXPECT_EQ(v.currentRecord, 4);
  // A click on screen row 8 (the sixth row of records) makes that record the top row.
  console::pushClick(5, 8);
  keyloop::actOnKey(tb, console::readKey());
  EXPECT_EQ(v.currentRecord, 9);
  // Outside the screen: no click reaches the view.
  console::pushClick(81, 8);
  console::pushClick(5, 0);
  console::pushKey(console::keyDown);
  EXPECT_EQ(console::readKey(), console::keyDown);
  // F3 on the key line: the record view; clicks on its rows move nothing.
  console::pushClick(static_cast<int>(view::keyLineFor(80).find("F3")) + 1, 25);
  keyloop::actOnKey(tb, console::readKey());
  EXPECT_FALSE(v.browseMode);
  console::pushClick(5, 8);
  keyloop::actOnKey(tb, console::readKey());
  EXPECT_EQ(v.currentRecord, 9);
  testviewer::close();
}

// A click on a line of a list chooses it; a click beside the list does nothing.
TEST(Mouse, AClickInAListChoosesTheLine) {
  testviewer::open(table100(), 80, 25);
  console::recordKeyReads(true);
  console::pushKey(console::keyHome);
  console::pushClick(1, 1);  // outside the list
  console::pushClick(30, 5); // the list's second line: CITY
  EXPECT_EQ(view::chooseFieldFromList(tb, 1), 2);
  console::recordKeyReads(false);
  console::pushKey(console::keyHome);
  console::pushClick(40, 5);  // the second page: 737
  EXPECT_EQ(view::choosePageFromList("437"), "737");
  // The order list: lines from screen row 4, a click on the third chooses it.
  const std::vector<view::OrderChoice> orders = {{"Natural order", -1, -1}, {"a.ndx", 0, 0}, {"b.ndx", 1, 0}};
  console::pushClick(10, 6);
  EXPECT_EQ(view::chooseOrder(orders, 0), 2);
  testviewer::close();
}

}  // namespace
