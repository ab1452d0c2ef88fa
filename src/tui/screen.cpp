#include "tui/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"

namespace tui {
namespace {

// The active window as it lies on the grid: its left column and top row, and how
// many columns and rows of it exist. A window inverted by a frame on a one-cell
// window has none, and no part of a window is ever taken from outside the grid.
struct Extent {
  int left;    // 0-based screen column of the window's left edge
  int top;     // 0-based screen row of the window's top edge
  int width;   // columns, 0 when there are none
  int height;  // rows, 0 when there are none
};

Extent windowExtent() {
  const console::WindowBounds& w = console::windowBounds();
  const int right = std::min<int>(w.right, console::screenColumns() - 1);
  const int bottom = std::min<int>(w.bottom, console::screenRows() - 1);
  return Extent{w.left, w.top, std::max(0, right - w.left + 1), std::max(0, bottom - w.top + 1)};
}

// The grid cell at 0-based screen column and row.
console::Cell* cellAt(int column, int row) {
  return console::cells() + static_cast<size_t>(row) * console::screenColumns() + column;
}

// Where a run of `count` cells from window position (x, y) lands: its first cell,
// and through `fit` the number of cells that lie inside the window (0: nothing is
// written). Positions are 1-based, so 0 lies outside; nothing wraps to the next
// row.
console::Cell* placeRun(int x, int y, int count, int& fit) {
  fit = 0;
  if (x < 1 || y < 1 || count <= 0) return nullptr;
  const Extent e = windowExtent();
  const int column = e.left + x - 1;
  const int row = e.top + y - 1;
  if (column >= e.left + e.width || row >= e.top + e.height) return nullptr;
  fit = std::min(count, e.left + e.width - column);
  return cellAt(column, row);
}

}  // namespace

void writeTextAt(int x, int y, std::string_view text, uint8_t attr) {
  int fit = 0;
  console::Cell* dst = placeRun(x, y, static_cast<int>(std::min<size_t>(text.size(), 255)), fit);
  for (int i = 0; i < fit; ++i) dst[i] = console::Cell{static_cast<uint8_t>(text[i]), attr};
}

void writeDataAt(int x, int y, std::string_view text, uint8_t attr) {
  int fit = 0;
  console::Cell* dst = placeRun(x, y, static_cast<int>(std::min<size_t>(text.size(), 255)), fit);
  if (fit == 0) return;
  console::Cell run[255];
  const int n = console::textToCells(text.substr(0, std::min<size_t>(text.size(), 255)), attr, run,
                                     fit);
  std::copy_n(run, n, dst);
}

void writeCharRepeated(int x, int y, int count, uint8_t ch, uint8_t attr) {
  int fit = 0;
  console::Cell* dst = placeRun(x, y, count, fit);
  std::fill_n(dst, fit, console::Cell{ch, attr});
}

uint32_t windowCellBytes() {
  const Extent e = windowExtent();
  return static_cast<uint32_t>(e.width) * static_cast<uint32_t>(e.height) * cellBytes;
}

// The bytes of window row r that lie on the grid as it is now.
size_t insideBytes(const Extent& e, int r) {
  if (e.top + r >= console::screenRows() || e.left >= console::screenColumns()) return 0;
  return static_cast<size_t>(std::min(e.width, console::screenColumns() - e.left)) * cellBytes;
}

void saveWindowCells(uint8_t* buffer) {
  const Extent e = windowExtent();
  const size_t rowBytes = static_cast<size_t>(e.width) * cellBytes;
  for (int r = 0; r < e.height; ++r) {
    const size_t inside = insideBytes(e, r);  // a terminal that shrank holds less of the window
    if (inside > 0) std::memcpy(buffer + r * rowBytes, cellAt(e.left, e.top + r), inside);
  }
}

void restoreWindowCells(const uint8_t* buffer) {
  const Extent e = windowExtent();
  const size_t rowBytes = static_cast<size_t>(e.width) * cellBytes;
  for (int r = 0; r < e.height; ++r) {
    const size_t inside = insideBytes(e, r);
    if (inside > 0) std::memcpy(cellAt(e.left, e.top + r), buffer + r * rowBytes, inside);
  }
}

void drawFrame(std::string_view title, const FrameChars& frame, uint8_t titleAttr,
               uint8_t frameAttr) {
  title = title.substr(0, std::min(title.size(), maxTitleLength));
  console::WindowBounds& b = console::windowBounds();
  const int w = b.right - b.left + 1;
  const int h = b.bottom - b.top + 1;

  writeCharRepeated(1, 1, 1, frame.topLeft, frameAttr);
  writeCharRepeated(2, 1, w - 2, frame.top, frameAttr);
  writeCharRepeated(w, 1, 1, frame.topRight, frameAttr);
  const size_t room = static_cast<size_t>(std::max(0, w - 2));
  if (title.size() > room) title = title.substr(0, room);
  if (!title.empty())
    writeDataAt((w - static_cast<int>(title.size())) / 2 + 1, 1, title, titleAttr);
  for (int i = 2; i <= h - 1; ++i) {
    writeCharRepeated(1, i, 1, frame.left, frameAttr);
    writeCharRepeated(w, i, 1, frame.right, frameAttr);
  }
  writeCharRepeated(1, h, 1, frame.bottomLeft, frameAttr);
  writeCharRepeated(2, h, w - 2, frame.bottom, frameAttr);
  writeCharRepeated(w, h, 1, frame.bottomRight, frameAttr);

  ++b.left;
  ++b.top;
  --b.right;
  --b.bottom;
}

void growWindow() {
  console::WindowBounds& b = console::windowBounds();
  --b.left;
  --b.top;
  ++b.right;
  ++b.bottom;
}

void saveWindowState(WindowState& s) {
  const console::WindowBounds& b = console::windowBounds();
  s.left = b.left;
  s.top = b.top;
  s.right = b.right;
  s.bottom = b.bottom;
  s.cursorX = static_cast<uint8_t>(console::whereX());
  s.cursorY = static_cast<uint8_t>(console::whereY());
  s.attr = console::textAttr();
}

void restoreWindowState(const WindowState& s) {
  // A terminal that shrank since the state was saved holds less of the window.
  const uint8_t right = static_cast<uint8_t>(std::min<int>(s.right, console::screenColumns() - 1));
  const uint8_t bottom = static_cast<uint8_t>(std::min<int>(s.bottom, console::screenRows() - 1));
  console::windowBounds() = console::WindowBounds{std::min(s.left, right), std::min(s.top, bottom), right, bottom};
  console::gotoXY(s.cursorX, s.cursorY);
  console::setTextAttr(s.attr);
}

int clickedWindowRow() {
  const console::CellPoint p = console::lastClick();
  const console::WindowBounds& w = console::windowBounds();
  if (p.column - 1 < w.left || p.column - 1 > w.right || p.row - 1 < w.top || p.row - 1 > w.bottom) return 0;
  return p.row - w.top;
}

}  // namespace tui
