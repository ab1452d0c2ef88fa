/*
 * Checks the drawing layer under the popups on a headless console: clipped writes, frames with
 * titles, and saving and restoring a window's cells and state. The tests build the expected grid
 * from a snapshot taken before the call, change just the cells the call should write, and compare
 * the whole screen, so a stray write anywhere shows up. Drawing a frame also shrinks the active
 * window to the frame's inside without moving the cursor. Tests that draw again or save state
 * after a frame depend on this.
 */
#include "tui/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "tui/grid.h"
#include "tui/toolkit.h"

namespace {

using tuitest::attrs;
using tuitest::chars;
using tuitest::snapshot;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::startHeadless(80, 25);
    tui::initToolkit();
  }
  void TearDown() override { EXPECT_EQ(console::keyUnderruns(), 0); }
};

// ---- Clipping of writeTextAt and writeCharRepeated --------------------------------

struct RunCase {
  const char* name;
  bool repeated;         // writeCharRepeated('r') instead of writeTextAt
  // Counted from 1 inside the window. With the window at column 11, row 6, position 3,2 is screen
  // column 11 + 3 - 1 = 13, row 6 + 2 - 1 = 7.
  int x, y;              // window position
  std::string text;      // writeTextAt's text
  int count;             // writeCharRepeated's count
  int row, column;       // screen cell where the written run starts (row 0: nothing written)
  // Empty when the whole run is refused. A run that starts left of or above the window is dropped
  // entirely, not shown from its first visible character.
  std::string written;   // what stands there afterwards
};

// The window is screen columns 11-20, rows 6-10.
const RunCase runCases[] = {
    {"inside", false, 3, 2, "abc", 0, 7, 13, "abc"},
    {"cut at the right edge", false, 8, 1, "abcdef", 0, 6, 18, "abc"},
    {"last cell of the window", false, 10, 5, "xy", 0, 10, 20, "x"},
    {"x of 0", false, 0, 1, "abc", 0, 0, 0, ""},
    {"y of 0", false, 1, 0, "abc", 0, 0, 0, ""},
    {"right of the window", false, 11, 1, "abc", 0, 0, 0, ""},
    {"below the window", false, 1, 6, "abc", 0, 0, 0, ""},
    {"empty text", false, 1, 1, "", 0, 0, 0, ""},
    {"control bytes stored as they are", false, 1, 1, "\a\r\n\b", 0, 6, 11, "\a\r\n\b"},
    {"repeated inside", true, 2, 3, "", 4, 8, 12, "rrrr"},
    {"repeated cut at the right edge", true, 5, 1, "", 20, 6, 15, "rrrrrr"},
    {"repeated count of 0", true, 1, 1, "", 0, 0, 0, ""},
    {"repeated x of 0", true, 0, 1, "", 3, 0, 0, ""},
    {"repeated below the window", true, 1, 6, "", 3, 0, 0, ""},
};

TEST_F(ScreenTest, WritesAreClippedToTheWindow) {
  for (const RunCase& c : runCases) {
    SCOPED_TRACE(c.name);
    console::startHeadless(80, 25);
    tuitest::fill('.', 0x07);
    console::setWindow(11, 6, 20, 10);
    // The cursor and the attribute 0x17 differ from the position and 0x5A given to the call, so a
    // write that went through the console's own cursor or attribute without putting them back
    // would be noticed.
    console::gotoXY(4, 4);
    console::setTextAttr(0x17);
    const auto before = snapshot();
    if (c.repeated)
      tui::writeCharRepeated(c.x, c.y, c.count, 'r', 0x5A);
    else
      tui::writeTextAt(c.x, c.y, c.text, 0x5A);
    auto expected = before;
    // An empty written skips the loop, so the row and column of 0 in those cases are never turned
    // into an index.
    for (size_t i = 0; i < c.written.size(); ++i)
      expected[(c.row - 1) * 80 + c.column - 1 + i] =
          console::Cell{static_cast<uint8_t>(c.written[i]), 0x5A};
    EXPECT_EQ(tuitest::firstDifference(snapshot(), expected), "");
    EXPECT_EQ(console::whereX(), 4);
    EXPECT_EQ(console::whereY(), 4);
    EXPECT_EQ(console::textAttr(), 0x17);
    // The text with "\a" must land in the grid as a character and not sound the bell.
    EXPECT_EQ(console::bellCount(), 0);
  }
}

TEST_F(ScreenTest, RunsEndAtTheLastColumnOfAWideScreen) {
  console::startHeadless(255, 3);
  tuitest::fill('.', 0x07);
  // Only columns 254 and 255 are left, so "ab" is shown and "cd" is dropped instead of going on in
  // row 2.
  tui::writeTextAt(254, 1, "abcd", 0x1E);
  EXPECT_EQ(chars(1, 253, 255), ".ab");
  EXPECT_EQ(chars(2, 1, 3), "...");
  tui::writeTextAt(256, 2, "abcd", 0x1E);  // past any column a window can have
  EXPECT_EQ(chars(2, 1, 255), std::string(255, '.'));
}

// ---- Frames -------------------------------------------------------------------------

// Letters for the frame's parts make the pictures readable.
constexpr tui::FrameChars letters{'1', 't', '2', 'l', 'r', '3', 'b', '4'};

struct FrameCase {
  const char* name;
  int x1, y1, x2, y2;             // the window, screen coordinates
  std::string title;
  // A '.' is a cell the frame must leave alone; it matches the fill, and the test skips it when
  // building the expected grid.
  std::vector<std::string> rows;  // the window's rows afterwards
  int titleColumn;                // window column where the title starts
  int titleLength;                // characters of it shown
};

// The title column is (width - length) div 2 + 1, after the title is cut to width - 2. In 10
// columns "Hi" starts at (10 - 2) div 2 + 1 = 5 and "abc" at 7 div 2 + 1 = 4. The twelve letters
// are cut to 8 and start at column 2, right beside the corner.
const FrameCase frameCases[] = {
    {"title centred", 3, 3, 12, 6, "Hi", {"1tttHittt2", "l........r", "l........r", "3bbbbbbbb4"}, 5, 2},
    {"odd room puts the title left of centre", 3, 3, 12, 4, "abc", {"1ttabcttt2", "3bbbbbbbb4"}, 4, 3},
    {"title cut to the width less 2", 3, 3, 12, 4, "ABCDEFGHIJKL", {"1ABCDEFGH2", "3bbbbbbbb4"}, 2, 8},
    {"empty title", 3, 3, 12, 4, "", {"1tttttttt2", "3bbbbbbbb4"}, 0, 0},
    {"two rows have no side edges", 3, 3, 8, 4, "", {"1tttt2", "3bbbb4"}, 0, 0},
    {"two columns leave no room for a title", 3, 3, 4, 5, "T", {"12", "lr", "34"}, 0, 0},
    {"one row: the bottom is drawn over the top", 3, 3, 8, 3, "", {"3bbbb4"}, 0, 0},
};

TEST_F(ScreenTest, FramesAndTitles) {
  for (const FrameCase& c : frameCases) {
    SCOPED_TRACE(c.name);
    console::startHeadless(80, 25);
    tuitest::fill('.', 0x07);
    console::setWindow(c.x1, c.y1, c.x2, c.y2);
    console::gotoXY(1, 1);
    const auto before = snapshot();
    tui::drawFrame(c.title, letters, 0x1E, 0x1F);

    const auto after = snapshot();
    auto expected = before;
    for (size_t r = 0; r < c.rows.size(); ++r)
      for (size_t i = 0; i < c.rows[r].size(); ++i) {
        const int col = c.x1 + static_cast<int>(i), row = c.y1 + static_cast<int>(r);
        const uint8_t ch = static_cast<uint8_t>(c.rows[r][i]);
        // i counts from 0 and titleColumn from 1, hence the + 1. For "Hi" at column 5 this holds
        // for i of 4 and 5. A titleLength of 0 makes it false for every cell.
        const bool inTitle = r == 0 && static_cast<int>(i) + 1 >= c.titleColumn &&
                             static_cast<int>(i) + 1 < c.titleColumn + c.titleLength;
        // A title is text from outside (it may name a file); the frame is the program's own.
        if (ch != '.')
          expected[(row - 1) * 80 + col - 1] = inTitle ? console::textCell(ch, 0x1E) : console::Cell{ch, 0x1F};
      }
    EXPECT_EQ(tuitest::firstDifference(after, expected), "");

    const console::WindowBounds& w = console::windowBounds();
    EXPECT_EQ(w.left, c.x1);  // one cell in on each side (0-based bounds)
    EXPECT_EQ(w.top, c.y1);
    // x2 - 1 is the 0-based right edge and one less is the inside. For the two-column frame at 3-4
    // this gives left 3 and right 2, and for the one-row frame the bottom also ends up above the
    // top, so such windows have no inside.
    EXPECT_EQ(w.right, c.x2 - 2);
    EXPECT_EQ(w.bottom, c.y2 - 2);
    EXPECT_EQ(console::cursorScreenColumn(), c.x1 - 1);  // the cursor did not move
    EXPECT_EQ(console::cursorScreenRow(), c.y1 - 1);
    // Must undo the shrinking exactly, even from those bounds with no inside, because the outer
    // window is recovered from the inner one alone.
    tui::growWindow();
    EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(),
                                    console::WindowBounds{uint8_t(c.x1 - 1), uint8_t(c.y1 - 1),
                                                          uint8_t(c.x2 - 1), uint8_t(c.y2 - 1)}));
  }
}

TEST_F(ScreenTest, TitlesOnAWholeScreenFrame) {
  tui::drawFrame("Help", tui::doubleLineFrame, 0x1E, 0x1F);
  // "Help" starts at (80 - 4) div 2 + 1 = 39; the range takes one more cell on each side to show
  // that the frame's line and attribute go on right next to the title.
  EXPECT_EQ(chars(1, 38, 43), "\xCD" "Help" "\xCD");
  EXPECT_EQ(attrs(1, 38, 43), "\x1F\x1E\x1E\x1E\x1E\x1F");
  EXPECT_EQ(chars(1, 1, 1) + chars(1, 80, 80) + chars(25, 1, 1) + chars(25, 80, 80),
            "\xC9\xBB\xC8\xBC");
  EXPECT_EQ(chars(2, 1, 1) + chars(2, 80, 80), "\xBA\xBA");

  // Without this the second frame would be drawn inside the first, in the window the first call
  // left behind.
  tui::growWindow();
  tui::drawFrame(std::string(63, 'T') + "UVWXYZ", tui::singleLineFrame, 0x1E, 0x1F);
  EXPECT_EQ(chars(1, 8, 72), "\xC4" + std::string(63, 'T') + "\xC4");  // first 63, from column 9
  EXPECT_EQ(chars(1, 1, 1) + chars(1, 80, 80) + chars(25, 1, 1) + chars(25, 80, 80) +
                chars(25, 2, 2) + chars(2, 1, 1),
            "\xDA\xBF\xC0\xD9\xC4\xB3");
}

// ---- Cell buffers -------------------------------------------------------------------

struct SizeCase {
  int columns, rows;     // screen
  int x1, y1, x2, y2;    // window
  // 32 bits wide because the 255 by 255 screen has 65025 cells, and each takes at least a
  // character and an attribute byte.
  uint32_t bytes;
};

const SizeCase sizeCases[] = {
    {80, 25, 1, 1, 80, 25, 80 * 25 * tui::cellBytes},
    {80, 50, 1, 1, 80, 50, 80 * 50 * tui::cellBytes},
    {80, 25, 5, 5, 20, 10, 16 * 6 * tui::cellBytes},
    {80, 25, 7, 9, 7, 9, tui::cellBytes},
    {255, 255, 1, 1, 255, 255, 255 * 255 * tui::cellBytes},  // more than 16 bits hold
};

TEST_F(ScreenTest, CellBuffersHoldTheWholeWindowAndComeBackExactly) {
  for (const SizeCase& c : sizeCases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " window " +
                 std::to_string(c.x1) + "," + std::to_string(c.y1));
    console::startHeadless(c.columns, c.rows);
    tuitest::fillPattern();
    console::setWindow(c.x1, c.y1, c.x2, c.y2);
    // Stops the test on a mismatch, since the buffer below is sized from the table and the save
    // writes as much as the window needs.
    ASSERT_EQ(tui::windowCellBytes(), c.bytes);
    const auto before = snapshot();
    std::vector<uint8_t> buffer(c.bytes);
    tui::saveWindowCells(buffer.data());

    const int width = c.x2 - c.x1 + 1;
    const size_t last = c.bytes / tui::cellBytes - 1;  // the window's bottom-right cell
    const console::Cell first = console::cellAt(c.x1, c.y1);
    const console::Cell end = console::cellAt(c.x2, c.y2);
    EXPECT_EQ(buffer[0], first.ch);
    EXPECT_EQ(buffer[1], first.attr);
    EXPECT_EQ(buffer[tui::cellBytes * last], end.ch);
    EXPECT_EQ(buffer[tui::cellBytes * last + 1], end.attr);
    // The second row starts right after the first, at cell index width, so rows are packed without
    // gaps. A window of one row has no such cell to compare.
    if (c.y2 > c.y1) {
      EXPECT_EQ(buffer[tui::cellBytes * width], console::cellAt(c.x1, c.y1 + 1).ch);
    }

    // Blanks the window first; otherwise a restore that did nothing would pass.
    console::setTextAttr(0x00);
    console::clearWindow();
    tui::restoreWindowCells(buffer.data());
    EXPECT_EQ(tuitest::firstDifference(snapshot(), before), "");
  }
}

TEST_F(ScreenTest, ABufferRestoresIntoAnotherWindowOfTheSameSize) {
  tuitest::fillPattern();
  console::setWindow(2, 2, 5, 3);
  std::vector<uint8_t> buffer(tui::windowCellBytes());
  tui::saveWindowCells(buffer.data());
  const std::string row2 = chars(2, 2, 5), row3 = chars(3, 2, 5);
  auto expected = snapshot();
  console::setWindow(40, 10, 43, 11);
  tui::restoreWindowCells(buffer.data());
  for (int i = 0; i < 4; ++i) {
    // Row 10, column 40 has index 9 * 80 + 39, and its source at row 2, column 2 has 1 * 80 + 1.
    // The buffer holds no position, so the cells land wherever the active window is.
    expected[9 * 80 + 39 + i] = expected[1 * 80 + 1 + i];
    expected[10 * 80 + 39 + i] = expected[2 * 80 + 1 + i];
  }
  EXPECT_EQ(tuitest::firstDifference(snapshot(), expected), "");
  EXPECT_EQ(chars(10, 40, 43), row2);
  EXPECT_EQ(chars(11, 40, 43), row3);
}

// ---- Window state -------------------------------------------------------------------

TEST_F(ScreenTest, WindowStateComesBack) {
  console::setWindow(5, 4, 30, 12);
  console::gotoXY(7, 3);
  console::setTextAttr(0x1F);
  tui::WindowState s{};
  tui::saveWindowState(s);
  // The bounds are saved from 0, so column 5 becomes 4, while the cursor is saved from 1 and
  // relative to the window.
  EXPECT_EQ(s.left, 4);
  EXPECT_EQ(s.top, 3);
  EXPECT_EQ(s.right, 29);
  EXPECT_EQ(s.bottom, 11);
  EXPECT_EQ(s.cursorX, 7);
  EXPECT_EQ(s.cursorY, 3);
  EXPECT_EQ(s.attr, 0x1F);

  // Window, cursor and attribute are all changed, so each has to be restored for the checks below
  // to hold.
  console::setWindow(1, 1, 80, 25);
  console::gotoXY(60, 20);
  console::setTextAttr(0x70);
  tui::restoreWindowState(s);
  EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{4, 3, 29, 11}));
  EXPECT_EQ(console::whereX(), 7);
  EXPECT_EQ(console::whereY(), 3);
  EXPECT_EQ(console::textAttr(), 0x1F);
}

TEST_F(ScreenTest, ASavedCursorOutsideTheWindowLeavesTheCursorWhereItIs) {
  console::setWindow(5, 4, 30, 12);
  tui::drawFrame("", tui::singleLineFrame, 0x07, 0x07);  // the cursor is now on the frame
  tui::WindowState s{};
  tui::saveWindowState(s);
  // The frame moved the window's left edge to column 6 while the cursor stayed in column 5, which
  // is column 0 of the new window. No cursor position in the window matches that, so the restore
  // keeps the 3,3 set next.
  EXPECT_EQ(s.cursorX, 0);
  console::gotoXY(3, 3);
  tui::restoreWindowState(s);
  EXPECT_EQ(console::whereX(), 3);
  EXPECT_EQ(console::whereY(), 3);
}

}  // namespace
