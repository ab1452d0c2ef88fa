/*
 * Turns the last search hit's record-area offsets into buffer ranges, by subtracting a page start
 * such as markedPageStart works out for either order.
 */
#include "view/gridmarks.h"

#include "view/viewstate.h"

namespace view {

Marks findMarks(const table::Table& tb, int64_t pageStart) {
  const view::SearchSettings& s = view::searchSettings();
  Marks m;
  const int64_t p1 = s.hit1Offset - pageStart;
  if (s.pattern1.empty() || p1 <= 0 || p1 >= static_cast<int64_t>(tb.bufferFill())) return m;
  m.from1 = p1;
  m.to1 = p1 + static_cast<int64_t>(view::hit1Bytes(s));
  if (!s.pattern2.empty()) {
    // Reached only once text 1 lies inside the page, so text 2 is never marked alone.
    m.from2 = s.hit2Offset - pageStart;
    m.to2 = m.from2 + static_cast<int64_t>(view::hit2Bytes(s));
  }
  return m;
}

int64_t markedPageStart(const table::Order& order, int32_t n, int rows, int64_t recordLength) {
  if (order.natural()) return (static_cast<int64_t>(n) - 1) * recordLength;
  const int64_t hit = view::searchSettings().hit1Offset;
  const int64_t hitRecord = recordLength > 0 ? hit / recordLength + 1 : 0;
  const int64_t lastRow = table::rowsUpTo(order, 0, int64_t{n} + rows - 1);  // 0: no natural order here
  // With 100-byte records a hit at 250 is in record 3; found at i = 1 it gives start 100, so the
  // hit lands at 150, byte 50 of that row.
  for (int i = 0; i < rows && n + i <= lastRow; ++i)
    if (table::recordOf(order, n + i) == hitRecord) return (hitRecord - 1 - i) * recordLength;
  return hit;  // the hit's offset from itself is 0: nothing is marked
}

}  // namespace view
