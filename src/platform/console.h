// The text console: an in-memory grid of character cells that plays the part of
// video memory, with an active window, a cursor, a text attribute, a cursor shape
// and the keyboard.
//
// Everything the program draws goes into this grid; nothing here knows about the
// real terminal except the calls that hand the grid to the presenter
// (platform/terminal) before a blocking key read. In headless mode (the tests)
// keys come from a queue the test fills and the grid is read back directly.
//
// Coordinates: screen positions are (column, row) from (1,1); window-relative
// positions are 1-based from the window's top-left cell. The window bounds are
// stored 0-based and inclusive, as the direct-access layer reads and writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The glyph of a cell that holds the right half of the wide character in the
// cell to its left.
constexpr char32_t rightHalf = 0x110000;

// One screen cell: a byte, its attribute (background in the high nibble,
// foreground in the low nibble, bit 7 blink) and what it shows.
//
// The program's own drawing (frames, separators, bars, arrows, marks and its
// texts) is a code page 437 byte with glyph 0, and always shows that byte's code
// page 437 glyph, whatever the table's code page. Text from outside (table
// bytes, field names, file names, typed text) carries the character it shows in
// the table's code page (codepage::nextChar): one cell a character, two for a
// wide one (the second holding rightHalf). Cell{ch, attr} is the program's own.
struct Cell {
  uint8_t ch;          // the byte: code page 437 (own drawing) or the text's byte (a character's first)
  uint8_t attr;        // attribute byte
  char32_t glyph = 0;  // 0: the code page 437 glyph of ch; else the character shown, or rightHalf
};

// The character a cell shows: its glyph, or the code page 437 glyph of its byte
// (rightHalf for the second cell of a wide character).
char32_t shownGlyph(const Cell& c);

// The active window, 0-based screen columns and rows, both corners inclusive.
struct WindowBounds {
  uint8_t left;    // leftmost column
  uint8_t top;     // top row
  uint8_t right;   // rightmost column
  uint8_t bottom;  // bottom row
};

// Keys. A key read is one value: a character, its byte in the active code page
// (1..255), or a named key, the keys that are no character, whose codes lie above
// 255 so that no character can be taken for one. F1 ... F10 follow one another.
constexpr int keyF1 = 0x101, keyF2 = 0x102, keyF3 = 0x103, keyF4 = 0x104, keyF5 = 0x105,
              keyF6 = 0x106, keyF7 = 0x107, keyF8 = 0x108, keyF9 = 0x109, keyF10 = 0x10A;
constexpr int keyUp = 0x111, keyDown = 0x112, keyLeft = 0x113, keyRight = 0x114, keyHome = 0x115,
              keyEnd = 0x116, keyPgUp = 0x117, keyPgDn = 0x118, keyIns = 0x119, keyDel = 0x11A,
              keyCtrlLeft = 0x11B, keyCtrlRight = 0x11C, keyCtrlPgUp = 0x11D, keyCtrlPgDn = 0x11E,
              keyShiftTab = 0x11F, keyAltD = 0x120;
// The terminal changed its size: the grid has the new size (screenColumns,
// screenRows, at least minColumns x minRows) and every screen is to be laid out
// again; what the grid held stays where it fits.
constexpr int keyResize = 0x121;
// The mouse (when the terminal reports it): the wheel turned up or down, the
// left button pressed on the cell lastClick() gives.
constexpr int keyWheelUp = 0x122, keyWheelDown = 0x123, keyClick = 0x124;

// A screen cell, columns and rows from 1.
struct CellPoint {
  int column = 0;
  int row = 0;
};

// Where the last keyClick read was, always a cell of the grid.
CellPoint lastClick();

// Whether startTerminal asks the terminal for its mouse (true unless set false
// before; --no-mouse leaves the terminal's own selection alone).
void setMouseWanted(bool wanted);

// Headless: queues keyClick on the cell (column, row), as a terminal reports a
// press of the left button there.
void pushClick(int column, int row);

// True for a named key, false for a character.
constexpr bool isNamedKey(int key) { return key > 0xFF; }

// Characters with a meaning of their own.
constexpr int keyBackspace = 8, keyTab = 9, keyEnter = 13, keyEsc = 27;

// Cursor shapes: first scan line in the high byte, last in the low byte.
constexpr uint16_t hiddenCursorShape = 0x2607;
constexpr uint16_t insertCursorShape = 0x0407;
constexpr uint16_t normalCursorShape = 0x0607;

// ---- Start-up -------------------------------------------------------------

// Starts the console without a terminal, for tests: a pretend terminal of
// columns x rows (at most 255 each) with or without colours. Resets every piece
// of console state: grid blank in attribute 0x07, window the whole screen, cursor
// at (1,1), text attribute 0x07, normal cursor shape, empty key queue.
// The text mode in force is 3 (colour) or 7 (no colours), plus 256 above 25 rows.
void startHeadless(int columns, int rows, bool colour = true);

// The smallest terminal the screens and dialogs fit on.
constexpr int minColumns = 40;
constexpr int minRows = 12;

// Starts the console on the real terminal (platform/terminal), sized as the
// terminal is. Returns false, with a one-line reason in `error`, when standard
// input or output is no terminal, the terminal cannot be used or it is smaller
// than minColumns x minRows; the terminal is given back as it was then.
bool startTerminal(std::string& error);

// What readKey calls when the grid has taken the terminal's new size (at least
// minColumns x minRows) and before it returns keyResize: the screens open are laid
// out again there. Null (the start) calls nothing.
using ResizeHandler = void (*)();
void setResizeHandler(ResizeHandler handler);

// The screen as it was laid out before the terminal last changed size (before
// any "terminal too small" line): its cells, row-major with a stride of
// `columns`, the window and the cursor (absolute, 0-based) in force then.
struct ScreenBefore {
  std::vector<Cell> grid;
  int columns = 0;
  int rows = 0;
  WindowBounds window{0, 0, 0, 0};
  int cursorColumn = 0;
  int cursorRow = 0;
};
const ScreenBefore& screenBeforeResize();

// Headless: the pretend terminal takes a size of columns x rows, as a real one
// does when the user resizes it, and keyResize is queued; readKey then sizes the
// grid to it (showing "terminal too small" and waiting while it is below
// minColumns x minRows, as on a real terminal).
void resizeHeadless(int columns, int rows);

// Gives the terminal back exactly as it was found. Safe to call more than once
// and in headless mode (then it does nothing).
void stop();

// True when the grid is shown on a real terminal.
bool onTerminal();

// The text mode noted at start (3 or 7, plus 256 above 25 rows).
int startMode();

// The text mode in force.
int textMode();

// Sets a text mode: 2 and 3 are 80 x 25 in colour, 7 is 80 x 25 monochrome, and
// 2, 3 or 7 plus 256 is 80 x 50; each is cut to the terminal's own size. Every
// other number is ignored. The grid is cleared, the window becomes the whole
// screen and the cursor goes to (1,1).
void setTextMode(int mode);

// True while the mode in force is a monochrome one (7 or 263).
bool monochrome();

// ---- Grid and window --------------------------------------------------------

int screenColumns();  // width of the grid, 1..255
int screenRows();     // height of the grid, 1..255

// The cells, row-major with a stride of screenColumns(). Read and written
// directly by the browse view and the direct-access layer.
Cell* cells();

// The active window, read and written directly (the popup layer shrinks and grows
// it one cell at a time). Writers keep it inside the screen.
WindowBounds& windowBounds();

// Sets the window to the inclusive screen rectangle (x1, y1)-(x2, y2), 1-based,
// and moves the cursor to its (1,1). A rectangle with x1 > x2, y1 > y2, a
// coordinate below 1 or beyond the screen is ignored.
void setWindow(int x1, int y1, int x2, int y2);

uint8_t textAttr();           // the attribute text output writes with
void setTextAttr(uint8_t a);  // changes it

// ---- Cursor -----------------------------------------------------------------

// Moves the cursor to window-relative (x, y); a position outside the window is
// ignored.
void gotoXY(int x, int y);
int whereX();  // cursor column, window-relative, from 1
int whereY();  // cursor row, window-relative, from 1

// The cursor's absolute screen cell, 0-based (for the presenter).
int cursorScreenColumn();
int cursorScreenRow();

uint16_t cursorShape();           // the shape in force
void setCursorShape(uint16_t s);  // 0x2607 hides the cursor

// ---- Output -----------------------------------------------------------------

// Clears the window with blanks in the text attribute; cursor to (1,1).
void clearWindow();

// Clears from the cursor to the window's right edge; the cursor stays.
void clearToEndOfLine();

// Inserts a blank line at the cursor row: that row and the rows below move down
// one, the window's bottom row is lost. The cursor stays.
void insertLine();

// Column 1 of the next row; on the window's bottom row the window scrolls up one.
void newLine();

// Writes the program's own text at the cursor, right-aligned in `width` (0: none;
// a longer text is written whole). The cursor advances and wraps at the window's
// right edge (scrolling on the bottom row). Control codes act: 7 rings, 8 steps
// back (not past column 1), 13 goes to column 1, 10 to the next row.
void writeText(std::string_view text, int width = 0);

// Writes text that comes from outside (record values, names, paths, typed text)
// the same way, as characters of the table's code page (codepage::nextChar),
// right-aligned by the cells it takes. Every byte, 7, 8, 10 and 13 included, is
// shown as a glyph: data never rings, moves the cursor or breaks a layout. A wide
// character that would stand on the window's right edge goes to the next row.
void writeData(std::string_view text, int width = 0);

// Lays out `bytes`, text in the table's code page such as a field's value, in
// exactly bytes.size() cells from `out`: each character in one cell (two for a
// wide one), then blanks for the bytes the characters saved. A character's cells
// take `mark` when one of its bytes i has marked[i] true, else `plain` (marked
// may be null: nothing marked). Blanks after the characters take `plain`.
void layoutText(std::string_view bytes, const bool* marked, uint8_t plain, uint8_t mark, Cell* out);

// Writes a field's bytes at the cursor as layoutText lays them out (exactly
// bytes.size() cells, marked characters in `mark`), advancing and wrapping as
// writeData does; the text attribute is not used.
void writeField(std::string_view bytes, const bool* marked, uint8_t plain, uint8_t mark);

// Lays out outside text as its characters in at most `room` cells from `out`,
// each in `attr`; returns the cells used. A wide character that would not fit
// ends the text there.
int textToCells(std::string_view text, uint8_t attr, Cell* out, int room);

// One byte of outside text as a cell: the byte's glyph in the table's code page.
Cell textCell(uint8_t byte, uint8_t attr);

// One character of the program's own (control codes act, as writeText).
void writeChar(uint8_t ch);

// A whole number right-aligned in `width`.
void writeNumber(int64_t n, int width = 0);

// How often the bell has rung since start (the presenter beeps for each).
int bellCount();

// ---- Keyboard ---------------------------------------------------------------

// Waits for a key: a character (1..255) or a named key (isNamedKey), one read
// each. On the terminal the grid is presented first. In headless mode an empty
// queue is a test fault: it is reported on stderr, counted (keyUnderruns) and
// read as Esc, so no test can hang.
int readKey();

// How many keys readKey has returned since start: a caller that lets another
// part read the keyboard sees from it whether a key was read meanwhile.
int64_t keysRead();

// True when readKey would not wait. On the terminal it presents the grid at most
// every 50 ms, so a long search keeps its popup on screen.
bool keyWaiting();

// Reads a line of at most maxLength characters, echoed at the cursor (as data):
// Backspace removes one character, Esc all of them; Enter ends the line, is not
// kept, and moves the cursor to the next row. Named keys are passed over.
std::string readLine(int maxLength = 255);

// ---- Headless helpers for tests ----------------------------------------------

// Queues keys: characters 1..255, or named keys.
void pushKey(int key);
void pushKeys(std::initializer_list<int> keys);
// Queues each byte of `text` as a character.
void pushText(std::string_view text);
// Queues a pause of the typist: keyWaiting() is false while it is the next entry,
// and the next readKey passes over it. Keys queued after it are typed only once
// the program waits for a key, not while a search polls the keyboard.
void pushIdle();
// Keys still queued.
int queuedKeys();
// Key reads that found the queue empty since start.
int keyUnderruns();

// What the screen showed while a headless key read waited: the grid, the cursor,
// its shape and the text attribute. Tests of modal dialogs look inside them this
// way.
struct KeyReadView {
  std::vector<Cell> grid;  // the cells, row-major, stride screenColumns()
  int column;              // cursor, absolute screen column from 1
  int row;                 // cursor, absolute screen row from 1
  uint16_t shape;          // cursor shape in force
  uint8_t attr;            // text attribute in force
};

// Starts (true) or stops recording a view at each headless key read that takes a
// key from the queue. Starting drops the views recorded so far. Off after startHeadless.
void recordKeyReads(bool on);

// The views recorded, one per key read, oldest first.
const std::vector<KeyReadView>& keyReadViews();

// Row `row` (1-based) of the grid as UTF-8 text: each cell's shownGlyph (a
// blank for byte 0; nothing for the right half of a wide character).
std::string rowText(int row);
// The whole grid as rows of UTF-8 text.
std::vector<std::string> screenText();
// Row `row` of attributes, two hexadecimal digits a cell ("1E1E70...").
std::string rowAttrs(int row);
// The cell at screen (column, row), 1-based.
Cell cellAt(int column, int row);

}  // namespace console
