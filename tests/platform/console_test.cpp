/*
 * Checks the text screen with no terminal attached: a test starts a headless screen, writes text
 * or queues keys, and reads back cells, cursor and window. rowText gives a row as UTF-8 and
 * rowAttrs two hexadecimal digits a cell, so offsets into them count bytes, not columns. Cursor
 * and window calls count from 1, the stored bounds and the cell array from 0. The code page
 * outlives a restart of the screen, so a test that selects another has to select 437 again.
 */
#include "platform/console.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

using console::cellAt;
using console::rowText;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { console::startHeadless(80, 25); }
  // A read from an empty key queue is counted, so a test that queues too few keys fails here even
  // when its own checks pass.
  void TearDown() override { EXPECT_EQ(console::keyUnderruns(), 0); }
};

std::string blanks(size_t n) { return std::string(n, ' '); }

TEST_F(ConsoleTest, StartsBlankWithWholeScreenWindow) {
  EXPECT_EQ(console::screenColumns(), 80);
  EXPECT_EQ(console::screenRows(), 25);
  EXPECT_EQ(console::startMode(), 3);
  const console::WindowBounds w = console::windowBounds();
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.right, 79);
  EXPECT_EQ(w.bottom, 24);
  EXPECT_EQ(rowText(1), blanks(80));
}

// In these sizes 50 and 43 rows add 256 to the mode and 24 do not: 3 + 256 = 259 in colour, 7 +
// 256 = 263 in monochrome.
TEST_F(ConsoleTest, StartModeFollowsColoursAndRows) {
  console::startHeadless(80, 50, true);
  EXPECT_EQ(console::startMode(), 259);
  console::startHeadless(80, 24, false);
  EXPECT_EQ(console::startMode(), 7);
  EXPECT_TRUE(console::monochrome());
  console::startHeadless(132, 43, false);
  EXPECT_EQ(console::startMode(), 263);
}

TEST_F(ConsoleTest, TextModesAreCutToTheTerminal) {
  struct Case {
    int termColumns, termRows, mode, columns, rows;
  } cases[] = {
      {80, 25, 3, 80, 25},    {80, 50, 259, 80, 50}, {80, 25, 259, 80, 25}, {100, 60, 259, 80, 50},
      {80, 24, 7, 80, 24},    {120, 40, 3, 80, 25},  {120, 40, 1, 120, 40}, {120, 40, 0, 120, 40},
      {120, 40, 4, 120, 40},  {120, 40, 65539, 120, 40},
  };
  for (const Case& c : cases) {
    console::startHeadless(c.termColumns, c.termRows);
    // The terminal limits the size a mode asks for: 259 gives 80 by 50 on a 100 by 60 terminal but
    // only 25 rows on an 80 by 25 one. Modes 0, 1, 4 and 65539 leave 120 by 40 as it was.
    console::setTextMode(c.mode);
    EXPECT_EQ(console::screenColumns(), c.columns) << "mode " << c.mode;
    EXPECT_EQ(console::screenRows(), c.rows) << "mode " << c.mode;
  }
  console::startHeadless(80, 25);
  console::setTextMode(7);
  EXPECT_TRUE(console::monochrome());
  console::setTextMode(3);
  EXPECT_FALSE(console::monochrome());
}

TEST_F(ConsoleTest, WriteRightAlignsAndWrapsAtTheWindowEdge) {
  console::setWindow(11, 3, 20, 5);
  // Padding to width 5 gives three blanks and 42, which leaves five of the window's ten cells:
  // abcde fills them and fghij goes on the next row, ending with the cursor at window column 6,
  // row 2.
  console::writeNumber(42, 5);
  console::writeText("abcdefghij");  // wraps after 5 more cells
  EXPECT_EQ(rowText(3).substr(10, 10), "   42abcde");
  EXPECT_EQ(rowText(4).substr(10, 10), "fghij     ");
  EXPECT_EQ(console::whereX(), 6);
  EXPECT_EQ(console::whereY(), 2);
  EXPECT_EQ(rowText(3).substr(20, 1), " ");  // nothing outside the window
  console::writeText("wider", 2);  // a longer text is written whole
  EXPECT_EQ(rowText(4).substr(10, 10), "fghijwider");
}

TEST_F(ConsoleTest, WritingPastTheBottomRowScrollsTheWindowOnly) {
  console::gotoXY(1, 1);
  console::writeText("outside");
  console::setWindow(1, 2, 10, 3);
  console::writeText("row one");
  console::newLine();
  console::writeText("row two");
  console::newLine();  // on the bottom row: scrolls
  console::writeText("three");
  EXPECT_EQ(rowText(1).substr(0, 7), "outside");
  EXPECT_EQ(rowText(2).substr(0, 10), "row two   ");
  EXPECT_EQ(rowText(3).substr(0, 10), "three     ");
  // Five cells are free after three, so 12345 completes row 3; 678 then needs a new row, which
  // pushes three12345 up to row 2 and drops the text there.
  console::writeText("12345678");  // wraps from the bottom row: scrolls again
  EXPECT_EQ(rowText(2).substr(0, 10), "three12345");
  EXPECT_EQ(rowText(3).substr(0, 10), "678       ");
}

TEST_F(ConsoleTest, ControlCodesActInOwnTextAndShowAsGlyphsInData) {
  // The backspace only moves the cursor, so X replaces b, and the last byte rings the bell without
  // taking a cell.
  console::writeText("ab\x08X\x07");
  EXPECT_EQ(rowText(1).substr(0, 3), "aX ");
  EXPECT_EQ(console::bellCount(), 1);
  console::writeText("\x08\x08\x08\x08");  // not past column 1
  EXPECT_EQ(console::whereX(), 1);
  // The 13 returns to column 1, where 9 replaces 1; the 10 keeps column 2, so Z lands below the
  // second character.
  console::writeText("123\r9\nZ");
  EXPECT_EQ(rowText(1).substr(0, 3), "923");
  EXPECT_EQ(rowText(2).substr(0, 3), " Z ");  // 10 moves down only

  console::gotoXY(1, 5);
  console::writeData(std::string("\x07\x08\x0A\x0D", 4));
  EXPECT_EQ(console::bellCount(), 1);
  EXPECT_EQ(console::whereY(), 5);
  EXPECT_EQ(cellAt(1, 5).ch, 7);
  EXPECT_EQ(cellAt(4, 5).ch, 13);
  EXPECT_EQ(rowText(5).substr(0, 12), "•◘◙♪");
}

TEST_F(ConsoleTest, ClearAndInsertLineUseTheTextAttribute) {
  for (int r = 1; r <= 5; ++r) {
    console::gotoXY(1, r);
    console::writeText("line" + std::to_string(r));
  }
  console::setWindow(1, 1, 10, 4);
  console::setTextAttr(0x1E);
  console::gotoXY(3, 2);
  // Rows 2 and 3 move down one and line4 falls off, since the window ends at row 4.
  console::insertLine();
  EXPECT_EQ(rowText(2).substr(0, 10), blanks(10));
  EXPECT_EQ(rowText(3).substr(0, 5), "line2");
  EXPECT_EQ(rowText(4).substr(0, 5), "line3");
  EXPECT_EQ(rowText(5).substr(0, 5), "line5");  // below the window: untouched
  EXPECT_EQ(cellAt(1, 2).attr, 0x1E);
  EXPECT_EQ(console::whereX(), 3);

  console::gotoXY(4, 1);
  console::clearToEndOfLine();
  EXPECT_EQ(rowText(1).substr(0, 11), "lin" + blanks(8));
  console::clearWindow();
  EXPECT_EQ(rowText(3).substr(0, 12), blanks(12));
  EXPECT_EQ(console::rowAttrs(3).substr(0, 22), "1E1E1E1E1E1E1E1E1E1E07");
  EXPECT_EQ(console::whereX(), 1);
  EXPECT_EQ(console::whereY(), 1);
}

TEST_F(ConsoleTest, InvalidWindowsAndCursorMovesAreIgnored) {
  // This window is six by six, so 7 is the first column or row that gotoXY must refuse below.
  console::setWindow(5, 5, 10, 10);
  console::gotoXY(3, 3);
  // Edges of 0, edges in reverse order, and edges one past the 80 by 25 screen; after each the old
  // bounds must still stand.
  const int rects[][4] = {{0, 1, 10, 10}, {1, 0, 10, 10}, {6, 1, 5, 10}, {1, 6, 10, 5},
                          {1, 1, 81, 10}, {1, 1, 10, 26}};
  for (const auto& r : rects) {
    console::setWindow(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(console::windowBounds().left, 4);
    EXPECT_EQ(console::windowBounds().bottom, 9);
  }
  const int moves[][2] = {{0, 1}, {1, 0}, {7, 1}, {1, 7}};
  for (const auto& m : moves) {
    console::gotoXY(m[0], m[1]);
    EXPECT_EQ(console::whereX(), 3);
    EXPECT_EQ(console::whereY(), 3);
  }
  console::setWindow(1, 1, 80, 25);
  EXPECT_EQ(console::windowBounds().right, 79);
}

// A key is one read, a character or a named key, and no character is ever a
// named key.
TEST_F(ConsoleTest, ANamedKeyIsOneReadAndNoCharacter) {
  console::pushKeys({'a', console::keyF1, 59, 27});
  EXPECT_TRUE(console::keyWaiting());
  EXPECT_EQ(console::readKey(), 'a');
  EXPECT_EQ(console::readKey(), console::keyF1);
  EXPECT_TRUE(console::keyWaiting());
  EXPECT_EQ(console::readKey(), 59);  // ';' stays a character
  EXPECT_EQ(console::readKey(), 27);
  EXPECT_FALSE(console::keyWaiting());
  EXPECT_EQ(console::keysRead(), 4);

  // The ten function keys must stay first and in order, because the last loop uses the index here
  // as the distance from keyF1.
  const int named[] = {console::keyF1,       console::keyF2,        console::keyF3,      console::keyF4,
                       console::keyF5,       console::keyF6,        console::keyF7,      console::keyF8,
                       console::keyF9,       console::keyF10,       console::keyUp,      console::keyDown,
                       console::keyLeft,     console::keyRight,     console::keyHome,    console::keyEnd,
                       console::keyPgUp,     console::keyPgDn,      console::keyIns,     console::keyDel,
                       console::keyCtrlLeft, console::keyCtrlRight, console::keyCtrlPgUp, console::keyCtrlPgDn,
                       console::keyShiftTab, console::keyAltD};
  for (size_t i = 0; i < std::size(named); ++i) {
    EXPECT_TRUE(console::isNamedKey(named[i])) << i;
    EXPECT_GT(named[i], 0xFF) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(named[i], named[j]) << i << " " << j;
  }
  for (int ch = 1; ch <= 0xFF; ++ch) EXPECT_FALSE(console::isNamedKey(ch)) << ch;
  for (int f = 0; f < 10; ++f) EXPECT_EQ(console::keyF1 + f, named[f]);  // F1 ... F10 in a row
}

// An empty queue answers with 27 instead of waiting for input, and says so on standard error,
// which is captured here for the check.
TEST_F(ConsoleTest, EmptyQueueReadsAsEscAndIsCounted) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(console::readKey(), 27);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("none queued"), std::string::npos);
  EXPECT_EQ(console::keyUnderruns(), 1);
  console::startHeadless(80, 25);  // resets the count for TearDown
}

TEST_F(ConsoleTest, ReadLineEditsAndEchoes) {
  // Among the keys 13 ends the line, 8 removes the last character, if there is one, and 27
  // discards what was typed: a, b, 27, c gives c. The named key is ignored, and 7 is stored and
  // drawn as a glyph without ringing.
  struct Case {
    std::vector<int> keys;
    std::string line;
    std::string echo;
  } cases[] = {
      {{'1', '2', 13}, "12", "12"},
      {{'1', '2', 8, '3', 13}, "13", "13"},
      {{'a', 'b', 27, 'c', 13}, "c", "c"},
      {{8, 13}, "", ""},
      {{'x', console::keyLeft, 'y', 13}, "xy", "xy"},
      {{7, 13}, "\x07", "•"},
  };
  for (const Case& c : cases) {
    console::startHeadless(80, 25);
    console::gotoXY(5, 3);
    for (int k : c.keys) console::pushKey(k);
    EXPECT_EQ(console::readLine(), c.line);
    EXPECT_EQ(rowText(3).substr(4, c.echo.size()), c.echo);
    EXPECT_EQ(console::whereY(), 4);
    EXPECT_EQ(console::whereX(), 1);
    EXPECT_EQ(console::bellCount(), 0);
  }
  console::pushText("abcdef");
  console::pushKey(13);
  EXPECT_EQ(console::readLine(3), "abc");
}

TEST_F(ConsoleTest, CellsAreDirectlyAddressable) {
  console::Cell* cells = console::cells();
  // Cells lie row after row, 80 to a row, so this is row 3, column 5.
  cells[(2 * 80) + 4] = console::Cell{0xB3, 0x70};
  EXPECT_EQ(cellAt(5, 3).ch, 0xB3);
  EXPECT_EQ(cellAt(5, 3).attr, 0x70);
  EXPECT_EQ(rowText(3).substr(4, 3), "│");
  EXPECT_EQ(console::rowAttrs(3).substr(8, 4), "7007");
  console::windowBounds().left = 10;  // bounds are written directly too
  console::gotoXY(1, 1);
  EXPECT_EQ(console::cursorScreenColumn(), 10);
}

// The program's own drawing keeps its code page 437 glyphs whatever the table's
// code page; text from outside shows as that page's characters.
TEST_F(ConsoleTest, OwnDrawingStaysLineDrawingInEveryCodePage) {
  std::string error;
  ASSERT_TRUE(codepage::select("1252", error));
  // writeText draws from page 437 and writeData from the page in force, so the same two bytes show
  // first as ─│ and then as Ä³.
  console::writeText("\xC4\xB3");
  console::writeData("\xC4\xB3");
  console::cells()[4] = console::Cell{0xCD, 0x07};
  // A Cell built by hand shows the 437 glyph of its byte, while textCell takes the glyph from the
  // page in force.
  console::cells()[5] = console::textCell(0xCD, 0x07);
  EXPECT_EQ(rowText(1).substr(0, 15), "─│Ä³═Í");
  ASSERT_TRUE(codepage::select("437", error));
  EXPECT_EQ(rowText(1).substr(0, 15), "─│Ä³═Í");  // a cell keeps what it was written as
}

TEST_F(ConsoleTest, FieldsKeepTheirCellsInMultiByteText) {
  std::string error;
  struct Case {
    const char* page;
    std::string bytes;
    std::vector<bool> marked;
    std::string shown;    // rowText of the cells
    std::string attrs;    // rowAttrs of the cells
  } cases[] = {
      {"utf-8", "\xCE\xB7\xCE\xB5\xCE\xBB", {false, false, true, false, false, false}, "ηελ   ",
       "704E70707070"},
      {"utf-8", "ab\xC3", {false, false, false}, "ab├", "707070"},        // cut at the field's end
      {"utf-8", "\xE6\x97\xA5x", {false, false, false, true}, "日x  ", "70704E70"},
      {"932", "\x82\xA0\x82\xA2", {false, false, false, true}, "あい", "70704E4E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.bytes);
    ASSERT_TRUE(codepage::select(c.page, error));
    console::startHeadless(80, 25);
    // A vector of bool has no bool array to point to, so the flags are copied; the longest case
    // needs six.
    bool marked[8];
    for (size_t i = 0; i < c.marked.size(); ++i) marked[i] = c.marked[i];
    // The flags go by byte, and a mark on either byte of a character colours all its cells: byte 2
    // begins ε, so the second cell gets 4E; byte 3 ends い, so both its cells do. Cells left over
    // within the field's byte count become blanks.
    console::layoutText(c.bytes, marked, 0x70, 0x4E, console::cells());
    EXPECT_EQ(rowText(1).substr(0, c.shown.size()), c.shown);
    EXPECT_EQ(console::rowAttrs(1).substr(0, 2 * c.bytes.size()), c.attrs);
    EXPECT_EQ(cellAt(static_cast<int>(c.bytes.size()) + 1, 1).glyph, 0u);  // nothing past the field
    console::gotoXY(1, 2);
    console::writeData(c.bytes, 8);  // right-aligned by the cells it takes
    // ηελ is six bytes but three cells, so width 8 leaves five blanks.
    EXPECT_EQ(rowText(2).substr(0, 8 - codepage::textCells(c.bytes)), std::string(8 - codepage::textCells(c.bytes), ' '));
  }
  ASSERT_TRUE(codepage::select("437", error));
}

// A wide character never stands half on the right edge: writeData moves it to
// the next row, and a covered half shows as a blank.
TEST_F(ConsoleTest, WideCharactersStayWhole) {
  std::string error;
  ASSERT_TRUE(codepage::select("utf-8", error));
  console::setWindow(1, 1, 5, 3);
  // One cell is left after abcd and the character needs two, so column 5 stays blank and it starts
  // row 2.
  console::writeData("abcd\xE6\x97\xA5");
  EXPECT_EQ(rowText(1).substr(0, 5), "abcd ");
  EXPECT_EQ(rowText(2).substr(0, 5), "日  ");
  console::cells()[80 + 1] = console::Cell{'x', 0x07};  // covers the right half
  EXPECT_EQ(rowText(2).substr(0, 5), " x   ");
  console::Cell run[4];
  // Two such characters need four cells and three are allowed, so only the first is stored and the
  // count is 2.
  EXPECT_EQ(console::textToCells("\xE6\x97\xA5\xE6\x97\xA5", 0x07, run, 3), 2);
  ASSERT_TRUE(codepage::select("437", error));
}

}  // namespace
