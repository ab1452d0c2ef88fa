// The hit marks of a grid page: which bytes of the page's rows in the record
// buffer belong to the last search hit. Both layouts of the grid mark with them.
#pragma once

#include <cstdint>

#include "table/order.h"
#include "table/table.h"

namespace view {

// What one page draw marks: the buffer ranges of the two hit texts.
struct Marks {
  int64_t from1 = 0, to1 = 0;  // text 1: buffer indexes [from1, to1)
  int64_t from2 = 0, to2 = 0;  // text 2
};

// The record-area offset the marks of page `n` (its `rows` rows) count from: in
// the natural order the offset of record n; in a list order such that the hit's
// record lands in its row of the page (past the page's bytes when it is on none).
int64_t markedPageStart(const table::Order& order, int32_t n, int rows, int64_t recordLength);

// The marks of the page read into the buffer whose first byte is record-area
// offset `pageStart`: none when there is no text 1 or its hit is not inside the
// bytes read.
Marks findMarks(const table::Table& tb, int64_t pageStart);

// True when buffer index `at` is a byte of a hit.
inline bool marked(int64_t at, const Marks& m) {
  return (at >= m.from1 && at < m.to1) || (at >= m.from2 && at < m.to2);
}

}  // namespace view
