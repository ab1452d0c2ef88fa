#include "view/browse.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "app/keyloop.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "table/header.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

using console::rowAttrs;
using console::rowText;

// Three fields of 10, 5 and 8 bytes: rows of 23 bytes and 3 bars.
std::string narrowTable(int records) {
  std::vector<std::string> rows;
  for (int i = 1; i <= records; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "name%-6d%5d%08d", i, i * 3, 19950000 + i);
    rows.push_back(buf);
  }
  return testdbf::makeTable({{"NAME", 'C', 10}, {"N", 'N', 5}, {"D", 'D', 8}}, rows);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class BrowseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    testviewer::close();
    EXPECT_EQ(console::keyUnderruns(), 0);
  }
};

TEST_F(BrowseTest, StatusLineAndRowsWithTheirBars) {
  const std::string path = testviewer::open(narrowTable(125));
  view::drawBrowsePage(tb, 1);
  const std::string status = rowText(1);
  EXPECT_EQ(status.substr(0, 32), "        1   of     125      +  1");
  ASSERT_LE(path.size(), 46u);
  EXPECT_EQ(status.substr(32, 46), std::string(46 - path.size(), ' ') + path);
  EXPECT_EQ(status.substr(78), "  ");
  EXPECT_EQ(rowText(3).substr(0, 32), "name1     │    3│19950001│");  // "│" is 3 bytes
  EXPECT_EQ(rowText(23).substr(0, 21), "name21    │   63│");
  EXPECT_EQ(rowText(3).substr(32), std::string(54, ' '));  // columns 27-80 untouched
  EXPECT_EQ(rowAttrs(3).substr(0, 54), repeat("70", 26) + "1E");
  EXPECT_EQ(console::cellAt(1, 1).attr, 0x1E);
}

// Row 2 names the columns above their first cells, each name cut to its field's
// width, and follows the rows when they scroll sideways.
TEST_F(BrowseTest, ColumnNamesStandAboveTheirFields) {
  testviewer::open(testdbf::makeTable(
      {{"CUSTOMERNO", 'C', 4}, {"CITY", 'C', 12}, {"N", 'N', 5}, {"ZIP\x07", 'C', 8}, {"LAST", 'C', 60}},
      {"0001" "Springfield " "12345" "ABC     " "tail"}));
  view::drawBrowsePage(tb, 1);
  const std::string line = "─";
  EXPECT_EQ(rowText(2), "CUST" + line + "CITY" + repeat(line, 9) + "N" + repeat(line, 5) + "ZIP•" +
                            repeat(line, 5) + "LAST" + repeat(line, 42) + " ");
  EXPECT_EQ(rowAttrs(2).substr(0, 158), repeat("1E", 79));
  EXPECT_EQ(rowText(3).substr(0, 30), "0001│Springfield │12345│");

  // Ctrl-Right: ten positions on, CUSTOMERNO and CITY start off the left edge.
  keyloop::actOnKey(tb, console::keyCtrlRight);
  ASSERT_EQ(view::viewState().firstColumn, 11);
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(rowText(2), repeat(line, 7) + "N" + repeat(line, 5) + "ZIP•" + repeat(line, 5) + "LAST" +
                            repeat(line, 53) + " ");
  EXPECT_EQ(rowText(3).substr(0, 17), "field │12345│");
}

TEST_F(BrowseTest, RowsPastTheLastRecordAreBlankBetweenBars) {
  testviewer::open(narrowTable(30));
  view::drawBrowsePage(tb, 25);
  EXPECT_EQ(rowText(3).substr(0, 10), "name25    ");
  EXPECT_EQ(rowText(8).substr(0, 10), "name30    ");
  for (int row = 9; row <= 23; ++row)
    EXPECT_EQ(rowText(row).substr(0, 32), "          │     │        │") << row;
}

TEST_F(BrowseTest, ScrolledRowsStartAtFirstColumn) {
  testviewer::open(narrowTable(30));
  view::viewState().firstColumn = 12;
  view::computeColumnStops(tb);
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(rowText(1).substr(28, 4), "+ 12");
  // Bytes 12.. of record 1: "   3", bar, the date, bar, then the next record.
  EXPECT_EQ(rowText(3).substr(0, 29), "   3│19950001│ name2     ");
}

TEST_F(BrowseTest, HitBytesAreMarkedByTheirOffsets) {
  testviewer::open(narrowTable(30));
  view::SearchSettings& s = view::searchSettings();
  const int64_t rl = tb.tableInfo().recordLength;
  s.pattern1 = "NAME3";  // in record 3, starting at its byte 1
  s.hit1Offset = 2 * rl + 1;
  s.hit1Length = s.pattern1.size();
  s.pattern2 = "9950003";
  s.hit2Offset = 2 * rl + 17;
  s.hit2Length = s.pattern2.size();
  view::drawBrowsePage(tb, 1);
  const uint8_t hit = state::colours().hitAttr;
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(console::cellAt(c, 5).attr, hit) << c;
  EXPECT_EQ(console::cellAt(6, 5).attr, 0x70);
  // Text 2: record bytes 17-23 are cells 19-25 (two bars stand before them).
  EXPECT_EQ(console::cellAt(18, 5).attr, 0x70);
  for (int c = 19; c <= 25; ++c) EXPECT_EQ(console::cellAt(c, 5).attr, hit) << c;
  EXPECT_EQ(console::cellAt(26, 5).attr, 0x70);
  EXPECT_EQ(rowText(5).substr(0, 10), "name3     ");  // shown as stored

  // Still marked on its new row after the page moves; gone once it leaves.
  view::drawBrowsePage(tb, 2);
  EXPECT_EQ(console::cellAt(1, 4).attr, hit);
  view::drawBrowsePage(tb, 4);
  for (int row = 3; row <= 23; ++row)
    for (int c = 1; c <= 26; ++c) ASSERT_EQ(console::cellAt(c, row).attr, 0x70);

  // A hit on the top record's deletion flag (p1 = 0) is not marked.
  s.hit1Offset = 3 * rl;
  view::drawBrowsePage(tb, 4);
  EXPECT_EQ(console::cellAt(1, 3).attr, 0x70);
  view::drawBrowsePage(tb, 3);
  EXPECT_EQ(console::cellAt(1, 4).attr, hit);

  // An empty text 1 marks nothing, text 2 included.
  s.pattern1.clear();
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(console::cellAt(19, 5).attr, 0x70);
}

TEST_F(BrowseTest, HighBytesAndControlBytesShowAsStored) {
  const std::string image = testdbf::makeTable(
      {{"T", 'C', 8}}, {std::string("\xA4\xA0\xB3\xFF\x82\x07\x0A\x0D", 8)});
  testviewer::open(image);
  view::drawBrowsePage(tb, 1);
  const unsigned char expected[] = {0xA4, 0xA0, 0xB3, 0xFF, 0x82, 0x07, 0x0A, 0x0D};
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(console::cellAt(c, 3).ch, expected[c - 1]) << c;
    EXPECT_EQ(console::cellAt(c, 3).attr, 0x70) << c;
  }
  EXPECT_EQ(console::bellCount(), 0);
}

TEST_F(BrowseTest, LongPathsAndWideNumbersNeverWrapTheStatusLine) {
  const std::string name = std::string(60, 'p') + ".dbf";
  testviewer::open(narrowTable(3), 80, 25, name);
  view::drawBrowsePage(tb, 1);
  const std::string status = rowText(1);
  EXPECT_EQ(status.substr(32, 4), " ...");  // a blank between the number and the path
  EXPECT_EQ(status.substr(36, 42), std::string(38, 'p') + ".dbf");
  EXPECT_EQ(status.substr(78), "  ");
  EXPECT_EQ(rowText(2).substr(rowText(2).size() - 4), "─ ");  // the separator is intact

  // A record count of ten digits takes three columns from the path: records of
  // 1 byte in a sparse file that holds them all.
  std::string image = narrowTable(3);
  testdbf::putU32(image, 4, 4000000000u);
  testdbf::putU16(image, 10, 1);
  const std::string path = testdbf::writeFile(name, image);
  ASSERT_EQ(::truncate(path.c_str(), 32 + 3 * 32 + 1 + off_t{4000000000}), 0);
  testviewer::openFile(path);
  view::drawBrowsePage(tb, 1);
  const std::string wide = rowText(1);
  EXPECT_EQ(wide.substr(0, 35), "        1   of 4000000000      +  1");
  EXPECT_EQ(wide.substr(35, 4), " ...");
  EXPECT_EQ(wide.substr(74, 6), ".dbf  ");
  testviewer::close();
  ::unlink(path.c_str());
}

TEST_F(BrowseTest, NamesFromOutsideNeverReachTheScreenRaw) {
  testviewer::open(narrowTable(3));
  // A control byte shows as its glyph, invalid UTF-8 and characters the code
  // page lacks as "?", and a path of 300 bytes is shortened.
  tb.path = std::string("/data/a\x01\x1B[2Jb\xFF\xFE" "c\xE2\x82\xAC.dbf");
  view::drawBrowsePage(tb, 1);
  const std::string status = console::rowText(1);
  EXPECT_NE(status.find("/data/a☺←[2Jb??c?.dbf"), std::string::npos) << status;
  EXPECT_EQ(console::bellCount(), 0);
  tb.path = "/" + std::string(300, 'd') + "/t.dbf";
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(console::rowText(1).substr(32), " ..." + std::string(36, 'd') + "/t.dbf  ");
}

// A deleted record's row has '*' for its bars; any other flag is drawn as a
// live record's. A field of width 0 takes no cells: no bar of its own, and the
// row never runs on into the next record.
TEST_F(BrowseTest, DeletedRowsAndFieldsOfWidthZero) {
  const std::vector<testdbf::FieldSpec> fields = {{"A", 'C', 3}, {"Z", 'C', 0}, {"B", 'C', 2}, {"E", 'C', 0}};
  std::string image = testdbf::makeTable(fields, {"abcde", "fghij", "klmno", "pqrst"}, {false, true, false, true});
  const size_t headerLength = 32 + 4 * 32 + 1, recordLength = 6;
  image[headerLength + 2 * recordLength] = 'X';  // record 3: neither blank nor '*'
  testviewer::open(image);
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(rowText(3).substr(0, 11), "abc│de│");  // 5 bytes and 2 bars ("│" is 3 bytes)
  // Row 2 names only the fields with cells, each above its first cell.
  EXPECT_EQ(rowText(2), "A" + repeat("─", 3) + "B" + repeat("─", 74) + " ");
  EXPECT_EQ(rowText(4).substr(0, 9), "fgh*ij*  ");
  EXPECT_EQ(rowText(5).substr(0, 11), "klm│no│");
  EXPECT_EQ(rowText(6).substr(0, 9), "pqr*st*  ");
  EXPECT_EQ(rowText(7).substr(0, 11), "   │  │");   // past the end
  EXPECT_EQ(console::cellAt(4, 4).attr, console::cellAt(4, 3).attr);
  testviewer::close();

  // The same in monochrome.
  testviewer::open(image);
  state::chooseColourScheme(7);
  view::drawBrowsePage(tb, 2);
  EXPECT_EQ(rowText(3).substr(0, 9), "fgh*ij*  ");
  EXPECT_EQ(console::cellAt(4, 3).attr, state::colours().dataAttr);
  testviewer::close();

  // Scrolled as far right as it goes, a wide record with fields of width 0
  // between its fields fills the row with its own bytes and bars, as the same
  // record without them does.
  const auto lastRow = [](bool zeros) {
    std::vector<testdbf::FieldSpec> wide;
    for (int f = 0; f < 10; ++f) {
      wide.push_back({"W", 'C', 10});
      if (zeros) wide.push_back({"Z", 'C', 0});
    }
    testviewer::open(testdbf::makeTable(wide, {std::string(100, 'a'), std::string(100, 'b')}));
    view::viewState().firstColumn = view::viewState().maxFirstColumn;
    view::computeColumnStops(tb);
    view::drawBrowsePage(tb, 1);
    return rowText(3);
  };
  const std::string plain = lastRow(false);
  EXPECT_EQ(plain.find('b'), std::string::npos);
  EXPECT_EQ(lastRow(true), plain);
}

// A page shows only bytes the file holds for its records: whatever the read
// does not deliver (a record cut short, past the end, a file that shrank while
// viewed) shows as blanks, never as bytes of an earlier page.
// A hit's first byte outside the grid's bytes scrolls the grid: to its field's
// first byte when the hit shows from there, else to the hit itself, within the
// scrolling limits. Fields of 30, 30, 30, 30 and 5 bytes.
TEST_F(BrowseTest, AHitOutsideTheShownBytesScrollsThemSideways) {
  struct Case {
    int columns;
    int32_t firstColumn;  // before
    int64_t hit;          // record byte of the hit's first byte
    const char* pattern;
    int32_t expected;     // firstColumn after
  } cases[] = {
      {80, 1, 20, "x", 1},    // shown already
      {80, 1, 78, "x", 1},    // the last byte the row shows
      {80, 1, 79, "x", 50},   // just past it: the field from its start would be past the limit
      {80, 50, 10, "x", 1},   // left of the grid: back to its field
      {80, 50, 45, "x", 31},  // the field from its first byte
      {80, 1, 100, "", 1},    // no text 1: nothing moves
      {80, 1, 0, "x", 1},     // the deletion flag is never shown
      {40, 1, 70, "x", 61},
      {40, 1, 125, "x", 89},  // the limit on 40 columns, and the hit shows from there
  };
  const std::string image = testdbf::makeTable(
      {{"A", 'C', 30}, {"B", 'C', 30}, {"C", 'C', 30}, {"D", 'C', 30}, {"E", 'C', 5}},
      {std::string(125, 'r'), std::string(125, 's')});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, hit at " + std::to_string(c.hit));
    testviewer::open(image, c.columns, 25);
    view::viewState().firstColumn = c.firstColumn;
    view::computeColumnStops(tb);
    view::searchSettings().pattern1 = c.pattern;
    view::searchSettings().hit1Offset = tb.tableInfo().recordLength + c.hit;  // in record 2
    view::searchSettings().hit1Length = view::searchSettings().pattern1.size();
    view::revealHitColumn(tb, 2);
    EXPECT_EQ(view::viewState().firstColumn, c.expected);
    view::drawBrowsePage(tb, 2);
    int hitCells = 0;
    for (int col = 1; col <= c.columns; ++col) hitCells += console::cellAt(col, 3).attr == 0x4E;
    EXPECT_EQ(hitCells, c.pattern[0] != 0 && c.hit > 0 ? 1 : 0);
  }
}

TEST_F(BrowseTest, BytesTheReadDidNotDeliverShowAsBlanks) {
  const std::string blankRow = "          │     │        │";
  // 25 records, the file cut one byte inside the last: 24 are held.
  std::string cut = narrowTable(25);
  cut.resize(cut.size() - 2);
  testviewer::open(cut);
  view::drawBrowsePage(tb, 4);  // the buffer holds records 4 to 24 and blanks
  view::drawBrowsePage(tb, 24);
  EXPECT_EQ(rowText(1).substr(0, 22), "       24   of      24");
  EXPECT_EQ(rowText(3).substr(0, 32), "name24    │   72│19950024│");
  EXPECT_EQ(rowText(4).substr(0, 32), blankRow);
  testviewer::close();

  // One-byte values, 30 records with the end mark: the row past the last one.
  std::vector<std::string> values;
  for (int i = 0; i < 30; ++i) values.push_back(std::string(1, static_cast<char>('A' + i % 26)));
  testviewer::open(testdbf::makeTable({{"V", 'C', 1}}, values));
  view::drawBrowsePage(tb, 1);
  view::drawBrowsePage(tb, 11);
  EXPECT_EQ(rowText(22).substr(0, 4), "D│");  // record 30
  EXPECT_EQ(rowText(23).substr(0, 4), " │");  // no record 31
  testviewer::close();

  // A file that loses its last byte and end mark while it is viewed.
  const std::string path = testviewer::open(narrowTable(21));
  view::drawBrowsePage(tb, 1);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(narrowTable(21).size() - 2)), 0);
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(tb.bufferFill(), 21u * 24 - 1);
  EXPECT_EQ(rowText(23).substr(0, 32), "name21    │   63│1995002 │");
}

// A screen row with the bars as "|" and the separator's line as "-".
std::string plainRow(int row) {
  const std::string text = rowText(row);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "│") == 0 || text.compare(i, 3, "─") == 0) {
      out += text.compare(i, 3, "│") == 0 ? '|' : '-';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// In the stored layout - hides the column at the left edge (the held one first,
// the last column shown stays), f holds the column at the left edge while the
// bytes after it scroll (again lets it go), + shows all; the sideways keys pass
// over the bytes of the fields left out, and the names stand over their fields.
TEST_F(BrowseTest, HiddenAndHeldColumnsInTheStoredLayout) {
  const std::string image = testdbf::makeTable(
      {{"A", 'C', 3}, {"BB", 'C', 4}, {"CCC", 'C', 5}, {"D", 'C', 2}, {"E", 'C', 70}},
      {"aaabbbbcccccdd" + std::string(70, 'e')});
  const int left = console::keyLeft, right = console::keyRight;
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* row;    // how the record's row starts
    const char* names;  // how the separator above it starts
    int32_t firstColumn;
  } cases[] = {
      {"as stored", {}, "aaa|bbbb|ccccc|dd|eee", "A---BB---CCC---D--E", 1},
      {"- hides the left column", {'-'}, "bbbb|ccccc|dd|eee", "BB---CCC---D--E", 1},
      {"and + shows all", {'-', '-', '+'}, "aaa|bbbb|ccccc|dd|eee", "A---BB---CCC---D--E", 1},
      {"the last column stays", {'-', '-', '-', '-', '-', '-'}, "eeeeeeeeee", "E---------", 1},
      {"scrolled, - hides the field there", {right, right, right, '-'}, "ccccc|dd|eee", "CCC---D--E", 4},
      {"Left passes over the hidden field", {right, right, right, '-', left}, "a|ccccc|dd|eee", "--CCC---D--E", 3},
      {"and Right too", {right, right, right, '-', left, right}, "ccccc|dd|eee", "CCC---D--E", 8},
      {"f holds the left column", {'f'}, "aaa|bbbb|ccccc|dd|eee", "A---BB---CCC---D--E", 4},
      {"the bytes after it scroll", {'f', right}, "aaa|bbb|ccccc|dd|eee", "A-------CCC---D--E", 5},
      {"to the next field", {'f', right, right, right, right}, "aaa|ccccc|dd|eee", "A---CCC---D--E", 8},
      {"f again lets it go", {'f', right, right, right, right, 'F'}, "ccccc|dd|eee", "CCC---D--E", 8},
      {"- hides the held column", {'f', right, '-'}, "bbb|ccccc|dd|eee", "----CCC---D--E", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testviewer::open(image, 80, 25);
    for (int k : c.keys) keyloop::actOnKey(tb, k);
    view::drawBrowsePage(tb, 1);
    EXPECT_EQ(plainRow(3).substr(0, std::string(c.row).size()), c.row);
    EXPECT_EQ(plainRow(2).substr(0, std::string(c.names).size()), c.names);
    EXPECT_EQ(view::viewState().firstColumn, c.firstColumn);
    testviewer::close();
  }
}

// The right limit of scrolling follows the columns shown: hidden fields leave
// room, a held one takes its own.
TEST_F(BrowseTest, TheRightLimitFollowsTheColumnsShown) {
  std::vector<testdbf::FieldSpec> fields;
  for (int f = 0; f < 10; ++f) fields.push_back({"F" + std::to_string(f), 'C', 10});
  testviewer::open(testdbf::makeTable(fields, {std::string(100, 'r')}), 80, 25);
  EXPECT_EQ(view::viewState().maxFirstColumn, 29);
  keyloop::actOnKey(tb, 'f');  // F0 held: 11 cells, the rest scrolls in 69
  EXPECT_EQ(view::viewState().maxFirstColumn, 39);
  for (int i = 0; i < 4; ++i) keyloop::actOnKey(tb, console::keyCtrlRight);
  EXPECT_EQ(view::viewState().firstColumn, 39);
  keyloop::actOnKey(tb, 'f');
  keyloop::actOnKey(tb, console::keyHome);
  for (int i = 0; i < 3; ++i) keyloop::actOnKey(tb, '-');  // F0 to F2 hidden: the rest fits
  EXPECT_EQ(view::viewState().maxFirstColumn, 31);
  keyloop::actOnKey(tb, console::keyCtrlRight);
  EXPECT_EQ(view::viewState().firstColumn, 31);
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(plainRow(2).substr(0, 2), "F3");
}

}  // namespace
