// Helpers for the toolkit's screen tests: the grid read back as bytes, snapshots
// to compare byte for byte, and a fill that makes every cell different.
#pragma once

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

inline bool sameBounds(const console::WindowBounds& a, const console::WindowBounds& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace tuitest
