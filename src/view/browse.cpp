#include "view/browse.h"

#include <algorithm>

#include "state/state.h"
#include "platform/console.h"
#include "table/header.h"
#include "table/pages.h"
#include "view/frame.h"

namespace view {
namespace {

// What one page draw marks: the buffer ranges of the two hit texts.
struct Marks {
  int64_t from1 = 0, to1 = 0;  // text 1: buffer indexes [from1, to1)
  int64_t from2 = 0, to2 = 0;  // text 2
};

constexpr uint8_t bar = 179;  // the separator after each field

void drawStatusLine(int32_t n) {
  writeStatusLine(numberText(n, 9) + "   of " + numberText(table::recordsHeld(), 7) + "      +" +
                  numberText(state::view().firstColumn, 3));
}

Marks findMarks(int64_t pageStart) {
  const state::SearchSpec& s = state::search();
  Marks m;
  const int64_t p1 = s.hit1Offset - pageStart;
  if (s.pattern1.empty() || p1 <= 0 || p1 >= static_cast<int64_t>(table::bufferFill())) return m;
  m.from1 = p1;
  m.to1 = p1 + static_cast<int64_t>(s.pattern1.size());
  if (!s.pattern2.empty()) {
    m.from2 = s.hit2Offset - pageStart;
    m.to2 = m.from2 + static_cast<int64_t>(s.pattern2.size());
  }
  return m;
}

// One grid row from column 1 of screen row `row`: the bytes from buffer index
// `source` on, a bar after each stop, `width` cells in all.
void drawBrowseRow(size_t source, int width, int row, const Marks& m) {
  const state::ColourScheme& c = state::colours();
  const unsigned char* buf = table::recordBuffer();
  const size_t size = table::recordBufferSize();
  const std::vector<int32_t>& stops = table::columnStops();
  console::Cell* out = console::cells() + static_cast<size_t>(row - 1) * state::screen().screenColumns;
  size_t k = 0;
  int budget = width;
  for (int j = 0; j < budget;) {
    const size_t index = source + static_cast<size_t>(j);
    const int64_t at = static_cast<int64_t>(index);
    const bool hit = (at >= m.from1 && at < m.to1) || (at >= m.from2 && at < m.to2);
    *out++ = console::Cell{index < size ? buf[index] : static_cast<uint8_t>(' '),
                           hit ? c.hitAttr : c.dataAttr};
    ++j;
    if (j >= budget) break;
    if (k < stops.size() && j - 1 >= stops[k]) {
      *out++ = console::Cell{bar, c.dataAttr};
      --budget;
      ++k;
    }
  }
}

}  // namespace

void drawBrowsePage(int32_t n) {
  drawStatusLine(n);
  const table::TableInfo& t = table::tableInfo();
  const int rows = table::pageRecords(true);
  table::readPage(n, rows);  // blanks where the file holds no record bytes
  const Marks marks = findMarks((static_cast<int64_t>(n) - 1) * t.recordLength);
  const int width = static_cast<int>(
      std::min<int64_t>(state::screen().screenColumns,
                        static_cast<int64_t>(t.recordLength) + t.fieldCount - 1));
  const size_t firstColumn = static_cast<size_t>(state::view().firstColumn);
  for (int i = 0; i < rows; ++i)
    drawBrowseRow(static_cast<size_t>(i) * t.recordLength + firstColumn, width, 3 + i, marks);
}

}  // namespace view
