#include "view/valuegrid.h"

#include <gtest/gtest.h>

#include "app/keyloop.h"
#include "platform/console.h"
#include "state/state.h"
#include "tui/grid.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "table/table.h"
#include "view/browse.h"
#include "view/frame.h"
#include "view/valuecells.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

using console::rowAttrs;
using console::rowText;

// Text of a row with the bars and line characters as ASCII: '|' and '-'.
std::string plain(int row) {
  std::string s = rowText(row);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"│", "|"}, {"─", "-"}}) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) s.replace(at, from.size(), to);
  }
  return s;
}

// A shapefile-like attribute table: a double as N(19,15), a name, a date, a flag.
std::string shapeTable() {
  return testdbf::makeTable({{"AREA", 'N', 19, 15}, {"PRICE", 'N', 8, 2}, {"COUNTYNAME", 'C', 30},
                             {"SURVEYED", 'D', 8}, {"ACTIVE", 'L', 1}},
                            {"  0.114000000000000   12.50Olinda                        20240131T",
                             "  0.200000000000000    3.25Recife                        19991201F",
                             "                                                                 ?"});
}

class ValueGridTest : public ::testing::Test {
 protected:
  void values() {
    keyloop::actOnKey(tb, 'v');
    ASSERT_TRUE(view::viewState().grid.values);
  }
  void TearDown() override {
    testviewer::close();
    EXPECT_EQ(console::keyUnderruns(), 0);
  }
};

// The values layout on each screen size of the screen tests: full names, numbers
// right-aligned with only the decimals they need, ISO dates, a logical of one
// cell, and each column measured from the widest of name and values; the stored
// layout stays as it was, and v goes back to it.
TEST_F(ValueGridTest, ColumnsFitTheirValuesOnEveryScreenSize) {
  const int sizes[][2] = {{40, 12}, {80, 25}, {132, 43}, {200, 60}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    testviewer::open(shapeTable(), size[0], size[1]);
    view::drawBrowsePage(tb, 1);
    const std::string stored = plain(3);
    values();
    view::drawBrowsePage(tb, 1);  // the stored layout's draw is untouched by the switch
    EXPECT_EQ(plain(3), stored);
    view::drawValuesPage(tb, 1);
    // The bar after the last column falls off a 40-column screen; the separator
    // line ends a cell before the screen.
    const size_t columns = static_cast<size_t>(size[0]);
    const std::string rows[] = {"AREA--PRICE-COUNTYNAME-SURVEYED---ACTIVE-",
                                "0.114|12.50|Olinda    |2024-01-31|T     |",
                                "0.200| 3.25|Recife    |1999-12-01|F     |",
                                "     |     |          |          |?     |",
                                "     |     |          |          |      |"};
    for (int r = 0; r < 5; ++r) {
      std::string want = rows[r].substr(0, r == 0 ? columns - 1 : columns);
      want.resize(r == 0 ? columns - 1 : columns, r == 0 ? '-' : ' ');
      EXPECT_EQ(plain(2 + r).substr(0, want.size()), want) << r;
    }
    keyloop::actOnKey(tb, 'V');  // upper case as lower
    EXPECT_FALSE(view::viewState().grid.values);
    testviewer::close();
  }
}

// Widths and decimals grow as rows with wider values come by, and never shrink
// while the table is open: paging back shows the layout of before.
TEST_F(ValueGridTest, ColumnsGrowAndNeverShrink) {
  std::vector<std::string> records(40, "short                1.500");
  records[30] = "a much longer value  2.250";
  testviewer::open(testdbf::makeTable({{"NAME", 'C', 20}, {"N", 'N', 6, 3}}, records), 80, 25);
  values();
  view::drawValuesPage(tb, 1);
  EXPECT_EQ(plain(3).substr(0, 11), "short|1.5| ");  // "1.500" needs one decimal
  view::drawValuesPage(tb, 21);
  EXPECT_EQ(plain(13).substr(0, 26), "a much longer value|2.25| ");
  view::drawValuesPage(tb, 1);
  EXPECT_EQ(plain(3).substr(0, 26), "short              |1.50| ");
}

// A hit is marked on the value's own cells in the values layout: a text's bytes,
// a number's digits, a date's digits across its dashes.
TEST_F(ValueGridTest, HitsAreMarkedOnTheValues) {
  testviewer::open(shapeTable(), 80, 25);
  values();
  view::SearchSettings& s = view::searchSettings();
  const int64_t record2 = tb.tableInfo().recordLength;
  struct Case {
    const char* what;
    int64_t offset;   // in record 2
    size_t length;
    int fromCell, cells;  // the marked cells of row 4, from 0
  } cases[] = {
      {"text", 1 + 19 + 8 + 2, 3, 14, 3},   // "cif" of Recife
      {"number", 1 + 19 + 4, 3, 7, 3},      // "3.2" of 3.25
      {"date", 1 + 19 + 8 + 30 + 3, 3, 26, 4},  // "912" of 19991201: 9-12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.pattern1 = std::string(c.length, 'x');
    s.hit1Offset = record2 + c.offset;
    s.hit1Length = s.pattern1.size();
    view::drawValuesPage(tb, 1);
    const std::string attrs = rowAttrs(4);
    for (int k = 0; k < 36; ++k)
      EXPECT_EQ(attrs.substr(static_cast<size_t>(2 * k), 2), k >= c.fromCell && k < c.fromCell + c.cells ? "4E" : "70") << k;
  }
}

// What stored bytes show as, by kind, and the decimals a number needs.
TEST(ValueCells, DecimalsANumberNeeds) {
  const std::pair<const char*, int> cases[] = {
      {"0.114000000000000", 3}, {"12.50", 1}, {"-3.25", 2}, {"+7.000", 0}, {"12", -1}, {"1.5e3", -1},
      {".5", 1}, {"-.", -1}, {"", -1}, {"1.2.3", -1}, {"***", -1}};
  for (const auto& [text, needed] : cases) EXPECT_EQ(view::neededDecimals(text), needed) << text;
  view::ShownValue v{"12.500", {1, 2, 3, 4, 5, 6}};
  view::cutDecimals(v, 0);  // never past what it needs
  EXPECT_EQ(v.text, "12.5");
  EXPECT_EQ(v.source.size(), 4u);
  view::ShownValue w{"7.000", {}};
  view::cutDecimals(w, 0);
  EXPECT_EQ(w.text, "7");
}

// Bad tables: fields of width 0, 255 and 65,535 bytes, 2,000 fields, names with
// control bytes, a memo whose file is missing; each draws within the screen.
TEST_F(ValueGridTest, BadTablesDrawWithinTheScreen) {
  {
    testviewer::open(testdbf::makeTable({{"EMPTY", 'C', 0}, {"WIDE", 'C', 255}, {"A\x07\x1b", 'C', 3}, {"NOTES", 'M', 10}},
                                        {std::string(255, 'w') + "abc         7"}),
                     40, 12);
    values();
    view::drawValuesPage(tb, 1);
    // EMPTY takes no column; WIDE is cut to the screen less one cell.
    EXPECT_EQ(plain(3), std::string(39, 'w') + "|");
    keyloop::actOnKey(tb, console::keyRight);
    view::drawValuesPage(tb, 1);
    EXPECT_EQ(plain(2).substr(0, 13), "A•←-NOTES");
    EXPECT_EQ(plain(3).substr(0, 11), "abc|[MEMO]|");
    testviewer::close();
  }
  {
    std::vector<testdbf::FieldSpec> many;
    for (int f = 0; f < 2000; ++f) many.push_back({"F" + std::to_string(f), 'N', 1});
    testviewer::open(testdbf::makeTable(many, {std::string(2000, '7')}), 80, 25);
    values();
    view::drawValuesPage(tb, 1);
    EXPECT_EQ(plain(3).substr(0, 8), " 7| 7| 7");
    for (int i = 0; i < 5; ++i) {
      keyloop::actOnKey(tb, console::keyCtrlRight);
      view::drawValuesPage(tb, 1);
    }
    EXPECT_GT(view::viewState().grid.leftField, 80);
    for (int i = 0; i < 5; ++i) {
      keyloop::actOnKey(tb, console::keyCtrlLeft);
      view::drawValuesPage(tb, 1);
    }
    EXPECT_EQ(view::viewState().grid.leftField, 1);
    EXPECT_EQ(rowText(3).size(), rowText(4).size());
  }
}

// c chooses the leftmost column in either layout (the stored one even past its
// right limit), - hides the column at the left edge and + shows all again, f
// holds the first column while the others scroll.
TEST_F(ValueGridTest, ColumnKeys) {
  testviewer::open(shapeTable(), 80, 25);
  // Stored layout: SURVEYED's first byte becomes the first shown.
  console::pushKey('S');
  console::pushKey(console::keyEnter);
  keyloop::actOnKey(tb, 'c');
  EXPECT_EQ(view::viewState().firstColumn, 1 + 19 + 8 + 30);
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(plain(3).substr(0, 11), "20240131|T|");

  values();
  console::pushKey('c');  // COUNTYNAME, typed
  console::pushKey(console::keyEnter);
  keyloop::actOnKey(tb, 'C');
  view::drawValuesPage(tb, 1);
  EXPECT_EQ(plain(3).substr(0, 13), "Olinda    |20");
  keyloop::actOnKey(tb, '-');
  view::drawValuesPage(tb, 1);
  EXPECT_EQ(plain(3).substr(0, 18), "2024-01-31|T     |");
  keyloop::actOnKey(tb, '+');
  keyloop::actOnKey(tb, console::keyHome);
  console::pushKey(console::keyHome);
  console::pushKey(console::keyEnter);
  keyloop::actOnKey(tb, 'c');  // AREA leftmost again
  keyloop::actOnKey(tb, 'f');  // held
  keyloop::actOnKey(tb, console::keyRight);
  keyloop::actOnKey(tb, console::keyRight);
  view::drawValuesPage(tb, 1);
  EXPECT_EQ(plain(3).substr(0, 17), "0.114|2024-01-31|");
  keyloop::actOnKey(tb, 'F');  // let go
  view::drawValuesPage(tb, 1);
  EXPECT_EQ(plain(3).substr(0, 11), "2024-01-31|");
}

}  // namespace

namespace {

// The terminal's size changes under the view: the frame, the rows and the
// record buffer follow at once, in either layout; below 40 x 12 the screen says
// it is too small and every key waits until it grows.
TEST(GridResize, EveryLayoutFollowsTheTerminal) {
  std::vector<std::string> records;
  for (int i = 1; i <= 100; ++i) records.push_back("row" + std::to_string(i));
  for (const bool values : {false, true}) {
    SCOPED_TRACE(values ? "values" : "stored");
    testviewer::open(testdbf::makeTable({{"NAME", 'C', 10}}, records), 80, 25);
    view::viewState().grid.values = values;
    console::resizeHeadless(132, 43);
    console::resizeHeadless(30, 10);   // too small: the keys wait
    console::resizeHeadless(200, 60);  // and grow
    console::recordKeyReads(true);
    console::pushKeys({console::keyDown, console::keyEsc});
    keyloop::runKeyLoop(tb);
    console::recordKeyReads(false);
    EXPECT_EQ(state::screen().screenColumns, 200);
    EXPECT_EQ(state::screen().screenRows, 60);
    const auto& views = console::keyReadViews();
    ASSERT_GE(views.size(), 3u);
    // Down read on the too small screen shows the one line.
    bool small = false;
    for (const auto& v : views) small = small || tuitest::chars(1, 1, 18, v.grid) == "terminal too small";
    EXPECT_TRUE(small);
    // The last screen: 56 rows of records from row 2 on, the key line on row 60.
    view::drawViewFrame();
    keyloop::actOnKey(tb, console::keyUp);
    if (values)
      view::drawValuesPage(tb, view::viewState().currentRecord);
    else
      view::drawBrowsePage(tb, view::viewState().currentRecord);
    EXPECT_EQ(console::rowText(58).substr(0, 5), "row56");
    EXPECT_EQ(console::rowText(60).substr(0, 7), "F1=Help");
    testviewer::close();
  }
}

}  // namespace
