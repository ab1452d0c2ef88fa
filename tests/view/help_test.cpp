/*
 * Checks the Help and Info screens in two ways. The text of the structure listing is compared
 * directly, as the list of lines built for an open table. The screens themselves run on a headless
 * console: a test queues keys, calls the screen, which reads them until one closes it, and then
 * looks at the grids recorded at each key read, since the popup is gone by the time the call
 * returns. The tests share one viewer table, so a table has to be open before either screen or the
 * listing is asked for.
 */
#include "view/help.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "table/header.h"
#include "tui/grid.h"
#include "tui/popup.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

using console::rowText;
using tuitest::chars;

// Closes the table after each test and requires that no screen asked for more keys than were
// queued. A test must therefore end its key list with one that closes the screen.
class HelpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    testviewer::close();
    EXPECT_EQ(console::keyUnderruns(), 0);
  }
};

// The total is one more than the sum of the widths, for the deletion flag that leads each record:
// 24 + 10 + 5 + 8 + 1 + 10 + 10 = 68, shown as 69. A numeric field shows its decimals even when
// they are 0; the other types here leave the column blank.
TEST_F(HelpTest, StructureLinesListEveryFieldUnderItsHeading) {
  testviewer::open(testdbf::makeTable(
      {{"NAME", 'C', 24}, {"BALANCE", 'N', 10, 2}, {"COUNT", 'N', 5, 0}, {"BORN", 'D', 8},
       {"OK", 'L', 1}, {"NOTES", 'M', 10}, {"PIC", 'G', 10}},
      {"x"}));
  // The path is only text for the first line, so a fixed one keeps the expected lines independent
  // of where the table was written.
  const std::vector<std::string> lines = view::structureLines(tb, "/t.dbf");
  const std::vector<std::string> expected = {
      " /t.dbf      1 Records,  Date: 07-04-1995",
      " Code page 437 (default)",
      " Field  Field name  Type       Width    Dec",
      " -----  ----------  ----       -----    ---",
      "     1        NAME  Character     24",
      "     2     BALANCE  Numeric       10      2",
      "     3       COUNT  Numeric        5      0",
      "     4        BORN  Date           8",
      "     5          OK  Logical        1",
      "     6       NOTES  Memo          10",
      "     7         PIC  General       10",
      "",
      " ** Total **                      69",
  };
  EXPECT_EQ(lines, expected);
}

// The line under the first when the header's count and the file disagree.
TEST_F(HelpTest, CountsTheFileDoesNotBackGetALine) {
  struct Case {
    const char* what;
    uint32_t count;  // the header's count; the file holds 3 records and the end mark
    int cutBytes;    // bytes cut from the end of the file
    const char* line;  // the second line
  } cases[] = {
      {"as written", 3, 0, ""},
      {"a count never updated", 5000, 0, " Header says 5000 records; the file holds 3"},
      {"cut inside the last record", 3, 2, " Header says 3 records; the file holds 2"},
      {"more records than the count", 1, 0, " Header says 1 records; the file holds 3 (2 left out)"},
  };
  for (const Case& c : cases) {
    std::string image = testdbf::makeTable({{"V", 'C', 4}}, {"a", "b", "c"});
    // Bytes 4 to 7 of a DBF header hold the record count, so this changes the count and leaves the
    // records alone.
    testdbf::putU32(image, 4, c.count);
    // A record takes 5 bytes here, the flag and four characters. Three of them and the end mark
    // make 16; cutting 2 leaves 14, which holds only two whole records.
    image.resize(image.size() - static_cast<size_t>(c.cutBytes));
    testviewer::open(image);
    const std::vector<std::string> lines = view::structureLines(tb, "/t.dbf");
    ASSERT_GE(lines.size(), 3u);
    const bool agree = std::string(c.line).empty();
    EXPECT_EQ(lines[1], agree ? " Code page 437 (default)" : c.line) << c.what;
    // An extra line pushes the code page line down by one, so the third line shows whether it was
    // inserted or took another's place.
    EXPECT_EQ(lines[2], agree ? " Field  Field name  Type       Width    Dec" : " Code page 437 (default)") << c.what;
  }
}

// A count of eight or more digits keeps a blank after the path.
TEST_F(HelpTest, ALongCountStandsApartFromThePath) {
  std::string image = testdbf::makeTable({{"V", 'C', 4}}, {"a"});
  // The file still holds one record, yet the first line gives the header's count. Its column is
  // seven wide, so eight digits fill it and the blank has to be added.
  testdbf::putU32(image, 4, 12345678);
  testviewer::open(image);
  EXPECT_EQ(view::structureLines(tb, "/cnt.dbf")[0], " /cnt.dbf 12345678 Records,  Date: 07-04-1995");
}

// A sparse table with more records than the largest record number: a line says
// how many are out of reach.
TEST_F(HelpTest, RecordsPastTheLargestNumberGetALine) {
  std::string image = testdbf::makeTable({{"V", 'C', 1}}, {});
  testdbf::putU32(image, 4, 0xFFFFFFFFu);
  image.pop_back();  // the end mark
  const std::string path = testdbf::writeFile("capped.dbf", image);
  // Each record is 2 bytes, so the file is extended to hold 2^31 + 1 = 2147483649 of them, two
  // past the largest number, 2147483647. The sum needs 64 bits: as an int the shift would
  // overflow.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(image.size() + 2 * ((int64_t{1} << 31) + 1))), 0);
  testviewer::openFile(path);
  const std::vector<std::string> lines = view::structureLines(tb, "/t.dbf");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], " Header says 4294967295 records; the file holds 2147483649");
  EXPECT_EQ(lines[2], " Only the first 2147483647 records are shown (2 left out)");
  EXPECT_EQ(lines[3], " Code page 437 (default)");
  // Closed before the file is removed; TearDown then closes a second time.
  testviewer::close();
  ::unlink(path.c_str());
}

TEST_F(HelpTest, EveryTypeHasItsWordAndItsDecimalsWhereItHasThem) {
  const std::vector<testdbf::FieldSpec> fields = {
      {"F", 'F', 9, 3}, {"I", 'I', 4, 1}, {"B", 'B', 8, 2}, {"Y", 'Y', 8, 4}, {"T", 'T', 8},
      {"AT", '@', 8}, {"PLUS", '+', 4}, {"O", 'O', 8}, {"P", 'P', 4}, {"V", 'V', 10},
      {"Q", 'Q', 10}, {"W", 'W', 4}, {"NULLS", '0', 1}, {"X", 'X', 2}, {"CTL", '\x1F', 2}};
  std::string image = testdbf::makeTable(fields, {"x"});
  const std::vector<std::string> tail = {
      "     1           F  Float          9      3",
      "     2           I  Integer        4",
      "     3           B  Double         8      2",
      "     4           Y  Currency       8",
      "     5           T  DateTime       8",
      "     6          AT  Timestamp      8",
      "     7        PLUS  AutoInc        4",
      "     8           O  Double         8",
      "     9           P  Picture        4",
      "    10           V  Varchar       10",
      "    11           Q  Varbinary     10",
      "    12           W  Blob           4",
      "    13       NULLS  NullFlags      1",
      "    14           X  Type X         2",
      "    15         CTL  Type 0x1F      2",
  };
  // The version byte of a Visual FoxPro table, under which B is a double.
  image[0] = 0x30;
  testviewer::open(image);
  std::vector<std::string> lines = view::structureLines(tb, "/t.dbf");
  // Drops the four lines above the first field and the blank and total lines below the last. This
  // holds only while the header's count agrees with the file, as another line would shift the
  // fields.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end() - 2), tail);
  testviewer::close();

  image[0] = 0x03;  // B is a binary memo outside Visual FoxPro tables, without decimals
  testviewer::open(image);
  lines = view::structureLines(tb, "/t.dbf");
  EXPECT_EQ(lines[6], "     3           B  Binary         8");
  EXPECT_EQ(lines[4], tail[0]);
}

TEST_F(HelpTest, HelpScreenOpensOverTheViewAndRestoresIt) {
  const std::string path = testviewer::open(
      testdbf::makeTable({{"A", 'C', 1}, {"B", 'N', 2, 1}, {"C", 'D', 8}}, {"x", "y"}));
  const std::vector<std::string> before = console::screenText();
  // The key is queued first because the call returns only after reading one that closes the
  // screen.
  console::pushKey(console::keyF1);
  view::showHelpScreen(tb);
  EXPECT_EQ(view::viewState().lastKey, console::keyF1);
  EXPECT_EQ(console::screenText(), before);
  EXPECT_EQ(tui::popupCount(), 0);

  console::recordKeyReads(true);
  console::pushKey(27);
  view::showHelpScreen(tb);
  console::recordKeyReads(false);
  EXPECT_EQ(view::viewState().lastKey, 27);
  ASSERT_EQ(console::keyReadViews().size(), 1u);
  const auto& shown = console::keyReadViews()[0].grid;
  EXPECT_EQ(static_cast<uint8_t>(chars(1, 5, 5, shown)[0]), 201);  // ╔
  EXPECT_EQ(chars(2, 6, 6 + path.size(), shown), " " + path);
  EXPECT_EQ(chars(8, 6, 35, shown), "     3           C  Date      ");
  EXPECT_EQ(chars(10, 6, 41, shown), " ** Total **                      12");
}

TEST_F(HelpTest, ManyFieldsScrollWithTheArrowKeys) {
  std::vector<testdbf::FieldSpec> fields;
  for (int f = 1; f <= 40; ++f) fields.push_back({"F" + std::to_string(f), 'C', 2});
  testviewer::open(testdbf::makeTable(fields, {"x"}));
  console::recordKeyReads(true);
  console::pushKeys({console::keyDown, console::keyEnd,
                     console::keyPgUp, console::keyHome,
                     'q'});
  view::showHelpScreen(tb);
  console::recordKeyReads(false);
  EXPECT_EQ(view::viewState().lastKey, 'q');
  // One view per key: before Down, End, PgUp, Home and 'q'.
  const auto& views = console::keyReadViews();
  // Stops the test here if a key was not read, as the checks below index the views.
  ASSERT_EQ(views.size(), 5u);
  auto firstLine = [&](size_t read) { return chars(2, 6, 20, views[read].grid); };
  EXPECT_EQ(firstLine(0).substr(0, 2), " /");  // opens at the top
  EXPECT_EQ(firstLine(1), " Code page 437 ");  // one line down: the code page line
  // End: the last 23 of 46 lines, from field 20 on.
  EXPECT_EQ(firstLine(2).substr(0, 12), "    20      ");
  EXPECT_EQ(firstLine(3), " Code page 437 ");  // PgUp: 22 lines back
  EXPECT_EQ(firstLine(4).substr(0, 2), " /");  // Home
}

TEST_F(HelpTest, InfoScreenShowsItsFixedLines) {
  testviewer::open(testdbf::makeTable({{"A", 'C', 1}}, {"x"}));
  console::recordKeyReads(true);
  console::pushKey('x');
  view::showInfoScreen();
  console::recordKeyReads(false);
  EXPECT_EQ(view::viewState().lastKey, 'x');
  const auto& grid = console::keyReadViews().at(0).grid;
  // The text starts in row 3, so row r shows infoLines()[r - 3].
  auto line = [&](int row) { return chars(row, 5, 75, grid); };
  EXPECT_EQ(line(3).substr(0, 53), " VIRELO,  The fastest DBASE file viewer. Version 1.0b");
  EXPECT_EQ(line(18).substr(0, 28), " E.g.   VIRELO /dbase3/*.DBF");
  EXPECT_EQ(line(20).substr(0, 70), view::infoLines()[17]);
  // Makes sure that the 70 characters compared above are the whole line.
  EXPECT_EQ(view::infoLines()[17].size(), 70u);
  EXPECT_EQ(line(21).substr(0, 30), " to search for empty string.  ");
  EXPECT_EQ(line(23).substr(0, 9), " Use \x1B\x18\x19\x1A");
  EXPECT_EQ(static_cast<uint8_t>(chars(2, 4, 4, grid)[0]), 201);  // ╔ at (4, 2)
}

// On a screen too low for the Info screen's lines they scroll as Help's do.
TEST_F(HelpTest, InfoScrollsOnTheSmallestScreen) {
  testviewer::open(testdbf::makeTable({{"A", 'C', 1}}, {"x"}), 40, 12);
  console::recordKeyReads(true);
  console::pushKeys({console::keyDown, console::keyEnd, 'x'});
  view::showInfoScreen();
  console::recordKeyReads(false);
  EXPECT_EQ(view::viewState().lastKey, 'x');
  const auto& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 3u);
  // The window is 38 x 10: lines 1-10, then 2-11, then 12-21.
  EXPECT_EQ(chars(2, 2, 39, views[0].grid), view::infoLines()[0].substr(0, 38));
  EXPECT_EQ(chars(2, 2, 39, views[1].grid), view::infoLines()[1].substr(0, 38));
  // Row 11 is the window's last, so the last of the 21 lines must stand there after End.
  EXPECT_EQ(chars(11, 2, 39, views[2].grid), view::infoLines()[20].substr(0, 38));
  EXPECT_EQ(tui::popupCount(), 0);
}

}  // namespace
