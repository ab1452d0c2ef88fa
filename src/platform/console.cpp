#include "platform/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/codepage.h"
#include "platform/terminal.h"

namespace console {
namespace {

constexpr uint8_t startAttr = 0x07;  // attribute of a fresh grid
constexpr int underrunLimit = 1000;  // empty-queue reads before a test is stopped
constexpr int idleMarker = -2;       // in the key queue: no key typed yet (pushIdle)

// The console's state: the grid that stands for video memory and everything
// around it.
struct Console {
  bool terminal = false;          // shown on the real terminal (else headless)
  int termColumns = 80;           // size of the (pretend) terminal
  std::deque<std::pair<int, int>> pendingSizes;
  std::deque<CellPoint> pendingClicks;  // headless: the cells of the clicks queued, in order
  CellPoint click;                      // the cell of the last click read  // headless: the sizes of the resizes queued, in order
  int termRows = 25;
  bool termColour = true;         // the terminal has colours
  int startMode = 3;              // text mode noted at start
  int mode = 3;                   // text mode in force
  int columns = 80;               // grid width
  int rows = 25;                  // grid height
  std::vector<Cell> grid;         // columns * rows cells, row-major
  WindowBounds window{0, 0, 79, 24};  // active window, 0-based inclusive
  int curCol = 0;                 // cursor, absolute 0-based
  int curRow = 0;
  uint8_t attr = startAttr;       // text attribute
  uint16_t shape = normalCursorShape;  // cursor shape in force
  int bells = 0;                  // bells rung
  std::deque<int> keys;           // headless key queue
  int underruns = 0;              // headless reads that found the queue empty
  int64_t keysRead = 0;           // keys readKey returned
  bool recordReads = false;       // headless: keep a view at each key read
  std::vector<KeyReadView> readViews;  // the views kept, oldest first
  ResizeHandler onResize = nullptr;    // lays the screens out again after a resize
  ScreenBefore before;            // the screen as laid out before the latest resize
  bool showingTooSmall = false;   // the grid holds the "terminal too small" line
};

Console C;

int modeFor(bool colour, int rows) { return (colour ? 3 : 7) + (rows > 25 ? 256 : 0); }

void sizeGrid(int columns, int rows) {
  C.columns = std::clamp(columns, 1, 255);
  C.rows = std::clamp(rows, 1, 255);
  C.grid.assign(static_cast<size_t>(C.columns) * C.rows, Cell{' ', startAttr});
  C.window = WindowBounds{0, 0, static_cast<uint8_t>(C.columns - 1),
                          static_cast<uint8_t>(C.rows - 1)};
  C.curCol = 0;
  C.curRow = 0;
}

void reset(int columns, int rows, bool colour) {
  C = Console{};
  C.termColumns = std::clamp(columns, 1, 255);
  C.termRows = std::clamp(rows, 1, 255);
  C.termColour = colour;
  C.startMode = C.mode = modeFor(colour, C.termRows);
  sizeGrid(C.termColumns, C.termRows);
}

Cell& cell(int col, int row) { return C.grid[static_cast<size_t>(row) * C.columns + col]; }

// Fills columns from..to (inclusive) of one screen row with blanks in the text attribute.
void blankRow(int row, int from, int to) {
  for (int c = from; c <= to; ++c) cell(c, row) = Cell{' ', C.attr};
}

// Moves the window's rows top+1..bottom up one; the bottom row becomes blank.
void scrollUp() {
  const WindowBounds& w = C.window;
  for (int r = w.top; r < w.bottom; ++r)
    for (int c = w.left; c <= w.right; ++c) cell(c, r) = cell(c, r + 1);
  blankRow(w.bottom, w.left, w.right);
}

void lineFeed() {
  if (C.curRow >= C.window.bottom)
    scrollUp();
  else
    ++C.curRow;
}

// Puts one cell at the cursor and advances, wrapping at the right edge.
void putCell(const Cell& c) {
  cell(C.curCol, C.curRow) = c;
  if (C.curCol >= C.window.right) {
    C.curCol = C.window.left;
    lineFeed();
  } else {
    ++C.curCol;
  }
}

// One byte of the program's own text as its code page 437 glyph.
void putGlyph(uint8_t ch) { putCell(Cell{ch, C.attr}); }

// One byte of the program's own text: 7, 8, 10 and 13 act.
void putControlled(uint8_t ch) {
  switch (ch) {
    case 7:
      ++C.bells;
      if (C.terminal) terminal::beep();
      break;
    case 8:
      if (C.curCol > C.window.left) --C.curCol;
      break;
    case 10:
      lineFeed();
      break;
    case 13:
      C.curCol = C.window.left;
      break;
    default:
      putGlyph(ch);
  }
}

void padTo(size_t length, int width) {
  for (int i = static_cast<int>(length); i < width; ++i) putGlyph(' ');
}

}  // namespace

// ---- Start-up ----------------------------------------------------------------

void startHeadless(int columns, int rows, bool colour) { reset(columns, rows, colour); }

bool startTerminal(std::string& error) {
  terminal::TerminalInfo info{};
  if (!terminal::start(info, error)) return false;
  if (info.columns < minColumns || info.rows < minRows) {
    terminal::stop();
    error = "the terminal has " + std::to_string(info.columns) + " x " + std::to_string(info.rows) +
            " cells; at least " + std::to_string(minColumns) + " x " + std::to_string(minRows) +
            " are needed";
    return false;
  }
  reset(info.columns, info.rows, info.colour);
  C.terminal = true;
  return true;
}

void stop() {
  if (C.terminal) terminal::stop();
}

bool onTerminal() { return C.terminal; }
int startMode() { return C.startMode; }
int textMode() { return C.mode; }

void setTextMode(int mode) {
  const int base = mode & 0xFF;
  if ((mode & ~0x1FF) != 0 || (base != 2 && base != 3 && base != 7)) return;
  const int rows = (mode & 0x100) ? 50 : 25;
  C.mode = mode;
  sizeGrid(std::min(80, C.termColumns), std::min(rows, C.termRows));
}

bool monochrome() { return (C.mode & 0xFF) == 7 || !C.termColour; }

// ---- Grid and window -----------------------------------------------------------

int screenColumns() { return C.columns; }
int screenRows() { return C.rows; }
Cell* cells() { return C.grid.data(); }
WindowBounds& windowBounds() { return C.window; }

void setWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > C.columns || y2 > C.rows) return;
  C.window = WindowBounds{static_cast<uint8_t>(x1 - 1), static_cast<uint8_t>(y1 - 1),
                          static_cast<uint8_t>(x2 - 1), static_cast<uint8_t>(y2 - 1)};
  C.curCol = C.window.left;
  C.curRow = C.window.top;
}

uint8_t textAttr() { return C.attr; }
void setTextAttr(uint8_t a) { C.attr = a; }

// ---- Cursor ----------------------------------------------------------------------

void gotoXY(int x, int y) {
  const int col = C.window.left + x - 1;
  const int row = C.window.top + y - 1;
  if (x < 1 || y < 1 || col > C.window.right || row > C.window.bottom) return;
  C.curCol = col;
  C.curRow = row;
}

int whereX() { return C.curCol - C.window.left + 1; }
int whereY() { return C.curRow - C.window.top + 1; }
int cursorScreenColumn() { return C.curCol; }
int cursorScreenRow() { return C.curRow; }
uint16_t cursorShape() { return C.shape; }
void setCursorShape(uint16_t s) { C.shape = s; }

// ---- Output ------------------------------------------------------------------------

void clearWindow() {
  for (int r = C.window.top; r <= C.window.bottom; ++r) blankRow(r, C.window.left, C.window.right);
  C.curCol = C.window.left;
  C.curRow = C.window.top;
}

void clearToEndOfLine() { blankRow(C.curRow, C.curCol, C.window.right); }

void insertLine() {
  const WindowBounds& w = C.window;
  for (int r = w.bottom; r > C.curRow; --r)
    for (int c = w.left; c <= w.right; ++c) cell(c, r) = cell(c, r - 1);
  blankRow(C.curRow, w.left, w.right);
}

void newLine() {
  C.curCol = C.window.left;
  lineFeed();
}

void writeText(std::string_view text, int width) {
  padTo(text.size(), width);
  for (char ch : text) putControlled(static_cast<uint8_t>(ch));
}

namespace {

// The cells of character `c` of outside text, whose first byte is `lead`: one,
// or two for a wide character (its right half marked). Returns how many.
int charCells(const codepage::TextChar& c, uint8_t lead, uint8_t attr, Cell* out) {
  out[0] = Cell{lead, attr, c.glyph};
  if (c.cells != 2) return 1;
  out[1] = Cell{lead, attr, rightHalf};
  return 2;
}

}  // namespace

void writeData(std::string_view text, int width) {
  padTo(static_cast<size_t>(codepage::textCells(text)), width);
  for (size_t pos = 0; pos < text.size();) {
    const codepage::TextChar c = codepage::nextChar(text, pos);
    if (c.cells == 2 && C.curCol >= C.window.right) putGlyph(' ');  // no half character at the edge
    Cell cells[2];
    const int n = charCells(c, static_cast<uint8_t>(text[pos]), C.attr, cells);
    for (int k = 0; k < n; ++k) putCell(cells[k]);
    pos += c.length;
  }
}

Cell textCell(uint8_t byte, uint8_t attr) { return Cell{byte, attr, codepage::glyph(byte)}; }

void layoutText(std::string_view bytes, const bool* marked, uint8_t plain, uint8_t mark, Cell* out) {
  size_t cells = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    const codepage::TextChar c = codepage::nextChar(bytes, pos);
    bool hit = false;
    for (size_t i = pos; marked != nullptr && i < pos + c.length; ++i) hit = hit || marked[i];
    cells += static_cast<size_t>(charCells(c, static_cast<uint8_t>(bytes[pos]), hit ? mark : plain, out + cells));
    pos += c.length;
  }
  for (; cells < bytes.size(); ++cells) out[cells] = Cell{' ', plain, ' '};
}

void writeField(std::string_view bytes, const bool* marked, uint8_t plain, uint8_t mark) {
  std::vector<Cell> laid(bytes.size());
  layoutText(bytes, marked, plain, mark, laid.data());
  for (size_t i = 0; i < laid.size(); ++i) {
    // A wide character that would stand on the right edge goes to the next row,
    // its place kept by a blank.
    if (i + 1 < laid.size() && laid[i + 1].glyph == rightHalf && C.curCol >= C.window.right) {
      putCell(Cell{' ', plain, ' '});
    }
    putCell(laid[i]);
  }
}

int textToCells(std::string_view text, uint8_t attr, Cell* out, int room) {
  int cells = 0;
  for (size_t pos = 0; pos < text.size();) {
    const codepage::TextChar c = codepage::nextChar(text, pos);
    if (cells + c.cells > room) break;
    cells += charCells(c, static_cast<uint8_t>(text[pos]), attr, out + cells);
    pos += c.length;
  }
  return cells;
}

char32_t shownGlyph(const Cell& c) { return c.glyph != 0 ? c.glyph : codepage::ownGlyph(c.ch); }

void writeChar(uint8_t ch) { putControlled(ch); }

void writeNumber(int64_t n, int width) { writeText(std::to_string(n), width); }

int bellCount() { return C.bells; }

// ---- Keyboard ------------------------------------------------------------------------

namespace {

// The grid follows the terminal's new size, keeping the cells that fit.
void followTerminalSize(int columns, int rows) {
  const std::vector<Cell> old = C.grid;
  const int oldColumns = C.columns, oldRows = C.rows;
  const WindowBounds window = C.window;
  sizeGrid(columns, rows);
  // A popup's window stays where it was, as far as the grid goes; the whole
  // screen stays the whole screen.
  const bool whole = window.left == 0 && window.top == 0 && window.right == oldColumns - 1 && window.bottom == oldRows - 1;
  if (!whole) C.window = WindowBounds{static_cast<uint8_t>(std::min<int>(window.left, C.columns - 1)),
                          static_cast<uint8_t>(std::min<int>(window.top, C.rows - 1)),
                          static_cast<uint8_t>(std::min<int>(window.right, C.columns - 1)),
                          static_cast<uint8_t>(std::min<int>(window.bottom, C.rows - 1))};
  for (int r = 0; r < std::min(rows, oldRows); ++r)
    for (int c = 0; c < std::min(columns, oldColumns); ++c)
      cell(c, r) = old[static_cast<size_t>(r) * oldColumns + c];
  C.curCol = std::min(C.curCol, C.columns - 1);
  C.curRow = std::min(C.curRow, C.rows - 1);
}

// The one line a terminal below the smallest size shows.
void showTooSmall() {
  for (Cell& c : C.grid) c = Cell{' ', startAttr};
  const char* text = "terminal too small";
  for (int k = 0; text[k] != 0 && k < C.columns; ++k) cell(k, 0) = Cell{static_cast<uint8_t>(text[k]), startAttr};
}

bool tooSmall() { return C.termColumns < minColumns || C.termRows < minRows; }

// One key from the terminal or the queue, a resize of the terminal as it comes.
int readKeyOnce() {
  int key;
  while (!C.terminal && !C.keys.empty() && C.keys.front() == idleMarker) C.keys.pop_front();
  if (C.terminal) {
    key = terminal::readKey();
  } else if (!C.keys.empty()) {
    if (C.recordReads)
      C.readViews.push_back(
          KeyReadView{C.grid, C.curCol + 1, C.curRow + 1, C.shape, C.attr});
    key = C.keys.front();
    C.keys.pop_front();
  } else {
    ++C.underruns;
    std::fprintf(stderr, "headless console: a key was read with none queued\n");
    if (C.underruns >= underrunLimit) std::abort();
    key = keyEsc;
  }
  ++C.keysRead;
  return key;
}

}  // namespace

CellPoint lastClick() { return C.click; }

void setMouseWanted(bool wanted) { terminal::setMouseWanted(wanted); }

void pushClick(int column, int row) {
  C.pendingClicks.push_back(CellPoint{column, row});
  C.keys.push_back(keyClick);
}

void setResizeHandler(ResizeHandler handler) { C.onResize = handler; }

const ScreenBefore& screenBeforeResize() { return C.before; }

void resizeHeadless(int columns, int rows) {
  C.pendingSizes.emplace_back(std::clamp(columns, 1, 255), std::clamp(rows, 1, 255));
  C.keys.push_back(keyResize);
}

int readKey() {
  for (;;) {
    const int key = readKeyOnce();
    if (key == keyClick) {
      if (C.terminal) {
        terminal::lastClick(C.click.column, C.click.row);
      } else if (!C.pendingClicks.empty()) {
        C.click = C.pendingClicks.front();
        C.pendingClicks.pop_front();
      }
      // A report outside the grid (a terminal that shrank under it) is no click.
      if (C.click.column < 1 || C.click.row < 1 || C.click.column > C.columns || C.click.row > C.rows) continue;
    }
    if (key != keyResize) {
      if (!tooSmall()) return key;
      continue;  // below the smallest size every key waits for the terminal to grow
    }
    if (C.terminal) {
      terminal::size(C.termColumns, C.termRows);
    } else if (!C.pendingSizes.empty()) {
      C.termColumns = C.pendingSizes.front().first;
      C.termRows = C.pendingSizes.front().second;
      C.pendingSizes.pop_front();
    }
    if (!C.showingTooSmall) C.before = ScreenBefore{C.grid, C.columns, C.rows, C.window, C.curCol, C.curRow};
    followTerminalSize(C.termColumns, C.termRows);
    C.showingTooSmall = tooSmall();
    if (!C.showingTooSmall) {
      if (C.onResize != nullptr) C.onResize();
      return keyResize;
    }
    showTooSmall();
    if (!C.terminal && C.keys.empty()) return keyEsc;  // a test that never grows it again
  }
}

int64_t keysRead() { return C.keysRead; }

bool keyWaiting() {
  if (C.terminal) return terminal::keyWaiting();
  return !C.keys.empty() && C.keys.front() != idleMarker;
}

std::string readLine(int maxLength) {
  std::string line;
  for (;;) {
    const int key = readKey();
    if (isNamedKey(key)) continue;  // named keys have no place in a line
    if (key == keyEnter) break;
    if (key == keyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        putControlled(8);
        putGlyph(' ');
        putControlled(8);
      }
    } else if (key == keyEsc) {
      for (size_t i = 0; i < line.size(); ++i) putControlled(8);
      for (size_t i = 0; i < line.size(); ++i) putGlyph(' ');
      for (size_t i = 0; i < line.size(); ++i) putControlled(8);
      line.clear();
    } else if (static_cast<int>(line.size()) < maxLength) {
      line.push_back(static_cast<char>(key));
      putCell(textCell(static_cast<uint8_t>(key), C.attr));
    }
  }
  newLine();
  return line;
}

// ---- Headless helpers --------------------------------------------------------------

void pushKey(int key) { C.keys.push_back(key); }
void pushKeys(std::initializer_list<int> keys) {
  for (int k : keys) C.keys.push_back(k);
}
void pushText(std::string_view text) {
  for (char ch : text) C.keys.push_back(static_cast<uint8_t>(ch));
}
void pushIdle() { C.keys.push_back(idleMarker); }
int queuedKeys() { return static_cast<int>(C.keys.size()); }
int keyUnderruns() { return C.underruns; }

void recordKeyReads(bool on) {
  C.recordReads = on;
  if (on) C.readViews.clear();
}

const std::vector<KeyReadView>& keyReadViews() { return C.readViews; }

std::string rowText(int row) {
  std::string out;
  if (row < 1 || row > C.rows) return out;
  // As the presenter draws them: a wide character whose other half is covered
  // shows as a blank, its right half as nothing.
  for (int c = 0; c < C.columns; ++c) {
    const char32_t g = shownGlyph(cell(c, row - 1));
    const bool pairedLeft = c > 0 && cell(c - 1, row - 1).glyph != 0 &&
                            codepage::isWide(cell(c - 1, row - 1).glyph);
    const bool pairedRight = c + 1 < C.columns && cell(c + 1, row - 1).glyph == rightHalf;
    if (g == rightHalf)
      out += pairedLeft ? "" : " ";
    else if (codepage::isWide(g) && cell(c, row - 1).glyph != 0 && !pairedRight)
      out += " ";
    else
      out += codepage::glyphToUtf8(g);
  }
  return out;
}

std::vector<std::string> screenText() {
  std::vector<std::string> out;
  for (int r = 1; r <= C.rows; ++r) out.push_back(rowText(r));
  return out;
}

std::string rowAttrs(int row) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  if (row < 1 || row > C.rows) return out;
  for (int c = 0; c < C.columns; ++c) {
    const uint8_t a = cell(c, row - 1).attr;
    out += hex[a >> 4];
    out += hex[a & 15];
  }
  return out;
}

Cell cellAt(int column, int row) {
  if (column < 1 || row < 1 || column > C.columns || row > C.rows) return Cell{0, 0};
  return cell(column - 1, row - 1);
}

}  // namespace console
