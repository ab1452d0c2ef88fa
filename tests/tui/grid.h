// Helpers for the toolkit's screen tests: the grid read back as bytes, snapshots
// to compare byte for byte, and a fill that makes every cell different.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace tuitest {

// Every cell of the grid, row-major.
inline std::vector<console::Cell> snapshot() {
  const console::Cell* c = console::cells();
  return std::vector<console::Cell>(c, c + console::screenColumns() * console::screenRows());
}

inline bool sameCells(const std::vector<console::Cell>& a, const std::vector<console::Cell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr || a[i].glyph != b[i].glyph) return false;
  return true;
}

// The first cell where a and b differ, as "column,row" from 1, or "" when none.
inline std::string firstDifference(const std::vector<console::Cell>& a,
                                   const std::vector<console::Cell>& b) {
  const int cols = console::screenColumns();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr || a[i].glyph != b[i].glyph)
      return std::to_string(i % cols + 1) + "," + std::to_string(i / cols + 1);
  return a.size() == b.size() ? "" : "size";
}

// The character bytes of screen row `row`, columns from..to (all 1-based).
inline std::string chars(int row, int from, int to, const std::vector<console::Cell>& grid) {
  std::string s;
  for (int c = from; c <= to; ++c)
    s += static_cast<char>(grid[(row - 1) * console::screenColumns() + c - 1].ch);
  return s;
}
inline std::string chars(int row, int from, int to) { return chars(row, from, to, snapshot()); }

// The attribute bytes of the same cells.
inline std::string attrs(int row, int from, int to, const std::vector<console::Cell>& grid) {
  std::string s;
  for (int c = from; c <= to; ++c)
    s += static_cast<char>(grid[(row - 1) * console::screenColumns() + c - 1].attr);
  return s;
}
inline std::string attrs(int row, int from, int to) { return attrs(row, from, to, snapshot()); }

// Fills the grid so that neighbouring cells differ in character and attribute.
inline void fillPattern() {
  console::Cell* c = console::cells();
  const int n = console::screenColumns() * console::screenRows();
  for (int i = 0; i < n; ++i)
    c[i] = console::Cell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i * 7 % 256)};
}

// Fills the grid with one character and attribute.
inline void fill(uint8_t ch, uint8_t attr) {
  console::Cell* c = console::cells();
  const int n = console::screenColumns() * console::screenRows();
  for (int i = 0; i < n; ++i) c[i] = console::Cell{ch, attr};
}

// The rectangle of the double-line frame (the top popup's) in `grid`: screen
// columns and rows from 1, inclusive; all 0 when there is none.
struct FrameRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // corners
  bool operator==(const FrameRect&) const = default;
};

inline FrameRect doubleFrame(const std::vector<console::Cell>& grid) {
  const int cols = console::screenColumns();
  const int rows = console::screenRows();
  auto at = [&](int c, int r) { return grid[(r - 1) * cols + c - 1].ch; };
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      if (at(c, r) != 201) continue;  // ╔
      FrameRect f{c, r, c, r};
      while (f.x2 < cols && at(f.x2, r) != 187) ++f.x2;  // ╗
      while (f.y2 < rows && at(f.x2, f.y2) != 188) ++f.y2;  // ╝
      return f;
    }
  return FrameRect{};
}

inline std::ostream& operator<<(std::ostream& o, const FrameRect& f) {
  return o << "(" << f.x1 << "," << f.y1 << ")-(" << f.x2 << "," << f.y2 << ")";
}

inline bool sameBounds(const console::WindowBounds& a, const console::WindowBounds& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace tuitest
