#include "app/keyloop.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "table/table.h"
#include "view/browse.h"
#include "print/printjob.h"
#include "tui/grid.h"
#include "tui/popup.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

// 500 records of ten fields of 10 bytes: maxFirstColumn 29 on 80 columns.
std::string bigTable() {
  std::vector<testdbf::FieldSpec> fields;
  for (int f = 0; f < 10; ++f) fields.push_back({"F" + std::to_string(f), 'C', 10});
  std::vector<std::string> records(500, std::string(100, 'r'));
  return testdbf::makeTable(fields, records);
}

class KeyLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { testviewer::open(bigTable()); }
  void TearDown() override {
    testviewer::close();
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
  }
};

TEST_F(KeyLoopTest, KeysMoveJumpAndScroll) {
  struct Case {
    const char* what;
    int32_t record, column;  // start
    std::vector<int> keys;   // then Esc ends the loop
    int32_t endRecord, endColumn;
  } cases[] = {
      {"PgUp on 3", 3, 1, {console::keyPgUp}, 1, 1},
      {"PgDn near the end", 490, 1, {console::keyPgDn}, 500, 1},
      {"PgDn from 1", 1, 1, {console::keyPgDn}, 22, 1},
      {"Up at 1", 1, 1, {console::keyUp}, 1, 1},
      {"Down at the end", 500, 1, {console::keyDown}, 500, 1},
      {"End", 7, 9, {console::keyEnd}, 500, 1},
      {"Ctrl-PgDn", 7, 9, {console::keyCtrlPgDn}, 500, 1},
      {"Home", 70, 9, {console::keyHome}, 1, 1},
      {"Ctrl-PgUp", 70, 9, {console::keyCtrlPgUp}, 1, 1},
      {"Right at the limit", 1, 29, {console::keyRight}, 1, 29},
      {"Ctrl-Right to the limit", 1, 25, {console::keyCtrlRight}, 1, 29},
      {"Ctrl-Left from 7", 1, 7, {console::keyCtrlLeft}, 1, 1},
      {"Left", 1, 7, {console::keyLeft}, 1, 6},
      {"F3 keeps the place", 40, 5, {console::keyF3, console::keyF3}, 40, 5},
      {"F6 left with Esc, and Ins, do nothing", 40, 5, {console::keyF6, console::keyEsc, console::keyIns}, 40, 5},
      // Characters the key table does not name are passed over.
      {"later ordinary keys wait", 10, 1, {console::keyDown, 'P', 'H', console::keyDown}, 12, 1},
  };
  for (const Case& c : cases) {
    view::ViewState& v = view::viewState();
    v.currentRecord = c.record;
    v.firstColumn = c.column;
    v.lastKey = 0;
    view::computeColumnStops(tb);
    for (int k : c.keys) console::pushKey(k);
    console::pushKey(27);
    keyloop::runKeyLoop(tb);
    EXPECT_EQ(v.currentRecord, c.endRecord) << c.what;
    EXPECT_EQ(v.firstColumn, c.endColumn) << c.what;
    EXPECT_TRUE(v.browseMode) << c.what;
    EXPECT_EQ(view::viewState().columnStops.back(), 100 - v.firstColumn) << c.what;  // recomputed
    EXPECT_EQ(console::queuedKeys(), 0) << c.what;
  }
}

// Every popup of the viewer keeps its 80 x 25 place there, is centred in the
// page area on larger screens (Help taking every row) and is moved and cut to
// fit a smaller one.
TEST(KeyLoopScreens, PopupsOnEveryScreenSize) {
  using tuitest::FrameRect;
  struct Popup {
    const char* what;
    int key;                // the key the loop acts on
    std::vector<int> keys;  // what the popup reads until it closes
    FrameRect at[4];        // on 40 x 12, 80 x 25, 132 x 43, 200 x 60
  } popups[] = {
      {"Help", console::keyF1, {'x'}, {{1, 1, 40, 12}, {5, 1, 75, 25}, {31, 1, 101, 43}, {65, 1, 135, 60}}},
      {"Info", console::keyF2, {'x'}, {{1, 1, 40, 12}, {4, 2, 76, 24}, {30, 11, 102, 33}, {64, 19, 136, 41}}},
      {"goto", console::keyF4, {'7', 13}, {{1, 8, 40, 10}, {5, 20, 60, 22}, {39, 21, 94, 23}, {73, 29, 128, 31}}},
      {"strings", console::keyF7, {13}, {{1, 7, 40, 10}, {5, 19, 60, 22}, {39, 20, 94, 23}, {73, 29, 128, 32}}},
      {"conditions", console::keyF9, {13}, {{1, 3, 40, 12}, {5, 9, 60, 18}, {39, 17, 94, 26}, {73, 26, 128, 35}}},
      {"message box", console::keyF8, {'x'}, {{1, 5, 40, 7}, {9, 5, 53, 7}, {44, 21, 88, 23}, {78, 29, 122, 31}}},
  };
  const int sizes[4][2] = {{40, 12}, {80, 25}, {132, 43}, {200, 60}};
  for (int i = 0; i < 4; ++i) {
    const int columns = sizes[i][0], rows = sizes[i][1];
    testviewer::open(bigTable(), columns, rows);
    for (const Popup& p : popups) {
      SCOPED_TRACE(std::string(p.what) + " on " + std::to_string(columns) + " x " + std::to_string(rows));
      view::searchSettings().pattern1.clear();
      console::recordKeyReads(true);
      for (int k : p.keys) console::pushKey(k);
      keyloop::actOnKey(tb, p.key);
      console::recordKeyReads(false);
      ASSERT_FALSE(console::keyReadViews().empty());
      const auto& grid = console::keyReadViews()[0].grid;
      EXPECT_EQ(tuitest::doubleFrame(grid), p.at[i]);
      EXPECT_EQ(tui::popupCount(), 0);
      if (p.key == console::keyF1) {
        // The path gives way to the record count and the date.
        const FrameRect f = p.at[i];
        std::string first = tuitest::chars(f.y1 + 1, f.x1 + 1, f.x2 - 1, grid);
        first.erase(first.find_last_not_of(' ') + 1);
        const std::string tail = "    500 Records,  Date: 07-04-1995";
        ASSERT_GT(first.size(), tail.size());
        EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
      }
    }
    EXPECT_EQ(console::keyUnderruns(), 0);
    testviewer::close();
  }
}

TEST_F(KeyLoopTest, GotoLinesConvertOrKeepTheRecord) {
  struct Case {
    const char* line;
    int32_t endRecord;
  } cases[] = {
      {"0", 1},  {"-5", 1},  {"600", 500}, {"$10", 16}, {"42", 42},   {" +7", 7},
      {"12x", 100}, {"abc", 100}, {"", 100}, {"$", 100},   {"2147483648", 100},
  };
  for (const Case& c : cases) {
    view::viewState().currentRecord = 100;
    console::pushText(c.line);
    console::pushKey(13);
    keyloop::gotoDialog(tb);
    EXPECT_EQ(view::viewState().currentRecord, c.endRecord) << '"' << c.line << '"';
  }
  // The dialog closes and leaves the view as it was.
  const auto before = console::screenText();
  console::pushKeys({'5', 13});
  keyloop::gotoDialog(tb);
  EXPECT_EQ(console::screenText(), before);
}

// A typed character is a character, whatever its code: the letters and signs
// whose codes are also the numbers of named keys move nothing, as the first key
// of a table or later, and the named keys after them still act. (s is the
// summary's key: its field list opens and Esc closes it.)
TEST_F(KeyLoopTest, TypedCharactersAreNoNamedKeys) {
  struct Case {
    int typed;   // a character
    int named;   // the key its code stood for
    int32_t record, column;  // after the named key, from record 10, column 5
    int closer = 0;          // the key that closes what the character opens (0: it opens nothing)
  } cases[] = {
      {'O', console::keyEnd, 500, 1, console::keyEsc},      {'v', console::keyCtrlPgDn, 500, 1},
      {'P', console::keyDown, 11, 5},      {'Q', console::keyPgDn, 31, 5},
      {'H', console::keyUp, 9, 5},         {'K', console::keyLeft, 10, 4, console::keyEsc},
      {'M', console::keyRight, 10, 6},     {'G', console::keyHome, 1, 1},
      {'I', console::keyPgUp, 1, 5},       {'s', console::keyCtrlLeft, 10, 1, console::keyEsc},
      {'t', console::keyCtrlRight, 10, 15}, {';', console::keyF1, 10, 5},
  };
  for (const Case& c : cases) {
    for (bool thenNamed : {false, true}) {
      for (bool first : {true, false}) {  // the table's first key, or one after a move
        SCOPED_TRACE(std::string(1, static_cast<char>(c.typed)) + (thenNamed ? " then the named key" : "") +
                     (first ? ", first key" : ", after a move"));
        view::ViewState& v = view::viewState();
        v.currentRecord = first ? 10 : 11;
        v.firstColumn = 5;
        v.lastKey = 0;  // as a table starts
        view::computeColumnStops(tb);
        console::recordKeyReads(true);
        if (!first) console::pushKey(console::keyUp);
        console::pushKey(c.typed);
        if (c.closer != 0) console::pushKey(c.closer);
        if (thenNamed) console::pushKey(c.named);
        if (thenNamed && c.named == console::keyF1) console::pushKey('x');  // closes Help
        console::pushKey(27);
        keyloop::runKeyLoop(tb);
        console::recordKeyReads(false);
        EXPECT_EQ(v.currentRecord, thenNamed ? c.record : 10);
        EXPECT_EQ(v.firstColumn, thenNamed ? c.column : 5);
        EXPECT_TRUE(v.browseMode);
        EXPECT_EQ(console::queuedKeys(), 0);
        // Reads: (Up,) the character, (its closer,) (the named key, the key that closes Help,) Esc.
        const size_t reads = (first ? 2u : 3u) + (c.closer != 0) + (thenNamed ? 1u : 0u) +
                             (thenNamed && c.named == console::keyF1);
        EXPECT_EQ(console::keyReadViews().size(), reads);
      }
    }
  }
}

TEST_F(KeyLoopTest, EscInHelpOrInfoLeavesTheTable) {
  for (int screen : {console::keyF1, console::keyF2}) {
    view::viewState().lastKey = 0;
    console::pushKeys({screen, 27});
    keyloop::runKeyLoop(tb);
    EXPECT_EQ(view::viewState().lastKey, 27);
    EXPECT_EQ(console::queuedKeys(), 0);
  }
  // Any other key only closes the screen; the loop goes on.
  view::viewState().lastKey = 0;
  console::pushKeys({console::keyF1, 'x', console::keyDown, 27});
  view::viewState().currentRecord = 1;
  keyloop::runKeyLoop(tb);
  EXPECT_EQ(view::viewState().currentRecord, 2);
}

TEST_F(KeyLoopTest, F3DrawsTheOtherView) {
  view::viewState().lastKey = 0;
  console::pushKeys({console::keyF3, 27});
  keyloop::runKeyLoop(tb);
  EXPECT_FALSE(view::viewState().browseMode);
  EXPECT_EQ(console::rowText(3).substr(0, 14), "        F0 rrr");
  view::viewState().lastKey = 0;
  console::pushKeys({console::keyF3, 27});
  keyloop::runKeyLoop(tb);
  EXPECT_TRUE(view::viewState().browseMode);
  EXPECT_EQ(console::rowText(3).substr(0, 13), "rrrrrrrrrr│");
}

}  // namespace

namespace {

// Forty records, "smith" in records 7, 12 (twice) and 30.
std::string searchTable() {
  std::vector<std::string> records;
  for (int i = 1; i <= 40; ++i) {
    std::string name = "name" + std::to_string(i);
    if (i == 7) name = "John Smith";
    if (i == 12) name = "smith & SMITH";
    if (i == 30) name = "Mary SMITHSON";
    records.push_back(name);
  }
  return testdbf::makeTable({{"NAME", 'C', 20}}, records);
}

class KeyLoopSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testviewer::open(searchTable());
    view::viewState().lastKey = 0;
  }
  void TearDown() override {
    testviewer::close();
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(console::queuedKeys(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
  }
  // A "Print all found" run: `keys`, then, once the run has ended, Esc. Returns
  // what the run printed, into the file `name`.
  static std::string printAll(const std::string& name, std::initializer_list<int> keys) {
    const std::string out = testdbf::tempDir() + "/" + name;
    print::setDestination(out);
    view::searchSettings().printAllFound = true;
    console::pushKeys(keys);
    console::pushIdle();
    console::pushKey(27);
    keyloop::runKeyLoop(tb);
    print::setDestination("|lp");
    return testdbf::readFile(out);
  }
  // The grid the screen showed at each key read.
  static std::string shownRow(size_t read, int row) {
    return tuitest::chars(row, 1, 80, console::keyReadViews().at(read).grid);
  }
};

TEST_F(KeyLoopSearchTest, F7SearchesF8GoesOnAndTheEndSaysNotFound) {
  console::recordKeyReads(true);
  console::pushKey(console::keyF7);
  console::pushText("smith");
  console::pushKey(13);
  for (int key : {console::keyF8, console::keyF8, console::keyF8, int('x'), 27}) {
    console::pushIdle();  // each key only once the last search has ended
    console::pushKey(key);
  }
  keyloop::runKeyLoop(tb);
  console::recordKeyReads(false);
  // Reads: F7, the five letters and Enter in the dialog, then F8 at 7, at 12 and
  // at 30, the key that closes "Not found !", then Esc.
  const auto& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 12u);
  EXPECT_EQ(shownRow(7, 1).substr(0, 9), "        7");
  EXPECT_EQ(shownRow(8, 1).substr(0, 9), "       12");
  EXPECT_EQ(shownRow(9, 1).substr(0, 9), "       30");
  EXPECT_NE(shownRow(10, 6).find("     SMITH      "), std::string::npos) << shownRow(10, 6);
  EXPECT_NE(shownRow(10, 5).find("Not found !"), std::string::npos);
  EXPECT_TRUE(view::searchSettings().pattern1.empty());
  EXPECT_EQ(view::searchSettings().text1, "SMITH");
  EXPECT_EQ(view::viewState().currentRecord, 30);
}

TEST_F(KeyLoopSearchTest, CommandLineTextSearchesAtOnce) {
  view::setSearchText1("smithson");
  console::pushIdle();
  console::pushKey(27);
  keyloop::runKeyLoop(tb, true);
  EXPECT_EQ(view::viewState().currentRecord, 30);
  EXPECT_TRUE(view::viewState().foundFlag);
  // The hit is shown in hitAttr: "SMITHSON" from the record's byte 6.
  EXPECT_EQ(console::cellAt(6, 3).attr, state::colours().hitAttr);
  EXPECT_EQ(console::cellAt(5, 3).attr, state::colours().dataAttr);
}

TEST_F(KeyLoopSearchTest, F8BeforeAnySearchExplainsItself) {
  console::recordKeyReads(true);
  console::pushKeys({console::keyF8, console::keyDown, 27});
  keyloop::runKeyLoop(tb);
  console::recordKeyReads(false);
  ASSERT_EQ(console::keyReadViews().size(), 3u);
  EXPECT_NE(shownRow(1, 5).find("Error next search"), std::string::npos);
  EXPECT_NE(shownRow(1, 6).find(" Use first F7 key to enter search string "), std::string::npos);
  EXPECT_EQ(view::viewState().currentRecord, 1);  // the arrow only closed the box
}

TEST_F(KeyLoopSearchTest, EscStopsTheSearchAndTheNextKeysAreAsTyped) {
  console::pushKey(console::keyF7);
  console::pushText("smith");
  console::pushKeys({13, 27});  // the Esc waits for the search's first poll
  console::pushKeys({'P', console::keyDown, 27});  // "P" is a letter, passed over; Down moves
  keyloop::runKeyLoop(tb);
  EXPECT_TRUE(view::viewState().foundFlag);
  EXPECT_EQ(view::viewState().currentRecord, 2);  // the search stopped at record 1
}

TEST_F(KeyLoopSearchTest, PrintAllFoundPrintsEveryHitAsOneJob) {
  EXPECT_EQ(printAll("printed.txt", {console::keyF7, 's', 'm', 'i', 't', 'h', 13}),
            "John Smith           \r\n"
            "smith & SMITH        \r\n"
            "Mary SMITHSON        \r\n");
  EXPECT_EQ(view::viewState().currentRecord, 30);
}

// A print-all run over a range ends on the last record it printed, not on the
// one its failing search looked at last.
TEST_F(KeyLoopSearchTest, PrintAllFoundEndsOnTheLastRecordPrinted) {
  // Records 3 to 5, then both texts empty: every record of the range.
  EXPECT_EQ(printAll("range.txt", {console::keyF9, 9, '3', 9, console::keyDel, console::keyDel, '5', 13,
                                   console::keyF7, 13}),
            "name3                \r\n"
            "name4                \r\n"
            "name5                \r\n");
  EXPECT_EQ(view::viewState().currentRecord, 5);
  EXPECT_EQ(console::rowText(1).substr(0, 9), "        5");
}

// A hit beyond the columns the grid shows scrolls it sideways into view.
TEST_F(KeyLoopSearchTest, AHitOutsideTheShownColumnsScrollsIntoView) {
  std::vector<std::string> records(3, std::string(100, '.') + std::string(50, '-') + std::string(100, '='));
  records[1].replace(120, 4, "GOAL");
  testviewer::open(testdbf::makeTable({{"A", 'C', 100}, {"B", 'C', 50}, {"C", 'C', 100}}, records));
  console::pushKey(console::keyF7);
  console::pushText("goal");
  console::pushKey(13);
  console::pushIdle();
  console::pushKey(27);
  keyloop::runKeyLoop(tb);
  EXPECT_EQ(view::viewState().currentRecord, 2);
  // Field B from its first byte: a bar, then 20 dashes and the hit.
  EXPECT_EQ(view::viewState().firstColumn, 101);
  EXPECT_EQ(console::rowText(3).substr(0, 25), "--------------------GOAL-");
  EXPECT_EQ(console::cellAt(21, 3).attr, state::colours().hitAttr);
  EXPECT_EQ(console::cellAt(20, 3).attr, state::colours().dataAttr);
}

}  // namespace

namespace {

// Printing every record with an empty text walks past the last one before the
// search fails; the view stays on a record of the table.
TEST_F(KeyLoopSearchTest, AFailedSearchLeavesARecordOfTheTable) {
  const std::string printed = printAll("all.txt", {console::keyF7, 13});  // both texts empty
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 40);
  EXPECT_GE(view::viewState().currentRecord, 1);
  EXPECT_LE(view::viewState().currentRecord, 40);
}

// Rows through an order: the views, End, F8 and a print-all run follow the rows
// shown, not the records' places in the file.
TEST_F(KeyLoopSearchTest, AListOrderIsWhatTheViewsMoveSearchAndPrintThrough) {
  view::viewState().order = table::listOrder({30, 2, 12, 7}, "test");
  console::pushKeys({console::keyEnd});
  console::pushIdle();
  console::pushKey(27);
  keyloop::runKeyLoop(tb);
  EXPECT_EQ(view::viewState().currentRecord, 4);  // the last row
  EXPECT_EQ(console::rowText(3).substr(0, 10), "John Smith");
  EXPECT_EQ(console::rowText(1).substr(0, 23), "        4   of       4 ");

  // F7 from the top finds row 1 (record 30); F8 goes on to rows 3 and 4 in that
  // order, skipping row 2, whose record holds no "smith".
  view::viewState().currentRecord = 1;
  EXPECT_EQ(printAll("ordered.txt", {console::keyF7, 's', 'm', 'i', 't', 'h', 13}),
            "Mary SMITHSON        \r\n"
            "smith & SMITH        \r\n"
            "John Smith           \r\n");
  EXPECT_EQ(view::viewState().currentRecord, 4);
  view::viewState().order = table::Order{};
}

}  // namespace
