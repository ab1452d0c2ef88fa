#include "view/valuegrid.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "state/state.h"
#include "view/frame.h"
#include "view/browse.h"
#include "view/gridmarks.h"
#include "view/valuecells.h"
#include "view/viewstate.h"

namespace view {
namespace {

constexpr uint8_t bar = 179;         // the separator after each column
constexpr uint8_t deletedBar = '*';  // the separator in the row of a deleted record

// The values of one column over the rows of a page, kept from draw to draw.
struct ColumnValues {
  std::vector<ShownValue> rows;    // rows[i]: the value in page row i
  std::unique_ptr<bool[]> hits;    // per text byte: marked
  size_t hitRoom = 0;              // bools hits holds
  std::vector<console::Cell> laid; // one value laid out
};

GridColumns& grid(const table::Table& tb) {
  GridColumns& g = viewState().grid;
  const size_t fields = static_cast<size_t>(tb.tableInfo().fieldCount);
  if (g.widths.size() != fields) resetGridColumns(g, static_cast<int>(fields));
  return g;
}

int nameCells(const table::Table& tb, int f) { return codepage::textCells(tb.field(f).fieldName); }

// The width a column takes before any value is measured.
int knownWidth(const table::Table& tb, const GridColumns& g, int f) {
  const int w = g.widths[static_cast<size_t>(f - 1)];
  if (w > 0) return w;
  return std::max({1, nameCells(tb, f), kindWidth(valueKind(tb, f))});
}

// The fields that scroll, in order: every field that shows but the held one.
std::vector<int> scrollingFields(const table::Table& tb, const GridColumns& g) {
  std::vector<int> out;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f)
    if (f != g.heldField && fieldShows(tb, f)) out.push_back(f);
  return out;
}

// Index in `list` of the first field at or after `f` (the last one past them all).
size_t indexFrom(const std::vector<int>& list, int f) {
  const auto at = std::lower_bound(list.begin(), list.end(), f);
  if (at == list.end()) return list.empty() ? 0 : list.size() - 1;
  return static_cast<size_t>(at - list.begin());
}

void drawStatusLine(const table::Table& tb, int32_t n, int32_t leftField) {
  const int64_t rows = table::rowCountShown(viewState().order, tb.recordsHeld(), int64_t{n} + pageRecords(true));
  writeStatusLine(numberText(n, 9) + "   of " + numberText(rows, 7) + "      +" + numberText(leftField, 3), tb.path);
}

// Measures field f's column over the first `shown` rows of the page (rows of
// `length` bytes in the buffer) and grows its width and decimals.
int measure(const table::Table& tb, GridColumns& g, int f, int shown, size_t length, size_t maxCells, ColumnValues& cv) {
  const unsigned char* buf = tb.recordBuffer();
  const size_t size = tb.recordBufferSize();
  if (cv.rows.size() < static_cast<size_t>(shown)) cv.rows.resize(static_cast<size_t>(shown));
  const ValueKind kind = valueKind(tb, f);
  int16_t& decimals = g.decimals[static_cast<size_t>(f - 1)];
  for (int i = 0; i < shown; ++i) {
    const size_t start = static_cast<size_t>(i) * length;
    const size_t room = start < size ? std::min(length, size - start) : 0;
    shownValueOf(tb, room > 0 ? buf + start : nullptr, room, f, maxCells, cv.rows[static_cast<size_t>(i)]);
    if (kind == ValueKind::number)
      decimals = static_cast<int16_t>(std::max<int>(decimals, neededDecimals(cv.rows[static_cast<size_t>(i)].text)));
  }
  int widest = std::max(nameCells(tb, f), kindWidth(kind));
  for (int i = 0; i < shown; ++i) {
    ShownValue& v = cv.rows[static_cast<size_t>(i)];
    if (kind == ValueKind::number && decimals >= 0) cutDecimals(v, decimals);
    widest = std::max(widest, codepage::textCells(v.text));
  }
  int32_t& w = g.widths[static_cast<size_t>(f - 1)];
  w = std::max({w, widest, 1});
  w = std::min<int32_t>(w, std::max(1, state::screen().screenColumns - 1));
  return w;
}

// Writes value `v` of page row `i` (buffer index `rowStart` of its record) into
// `out`, `room` cells of a column `width` wide, numbers to the right.
void drawValue(const table::Table& tb, int f, const ShownValue& v, bool right, size_t rowStart, int width, int room,
               const Marks& m, ColumnValues& cv, console::Cell* out) {
  const state::ColourScheme& c = state::colours();
  for (int k = 0; k < room; ++k) out[k] = console::Cell{' ', c.dataAttr};
  if (v.text.empty()) return;
  if (cv.hitRoom < v.text.size()) {
    cv.hitRoom = v.text.size() * 2;
    cv.hits.reset(new bool[cv.hitRoom]);
  }
  bool whole = false;  // a decoded value is marked whole when its field holds a hit byte
  if (v.source.empty()) {
    const int64_t from = static_cast<int64_t>(rowStart) + tb.fieldEnd(f - 1) + 1;
    for (int64_t at = from; at <= static_cast<int64_t>(rowStart) + tb.fieldEnd(f) && !whole; ++at) whole = marked(at, m);
  }
  for (size_t k = 0; k < v.text.size(); ++k)
    cv.hits[k] = v.source.empty() ? whole : marked(static_cast<int64_t>(rowStart) + v.source[k], m);
  cv.laid.resize(v.text.size());
  console::layoutText(v.text, cv.hits.get(), c.dataAttr, c.hitAttr, cv.laid.data());
  const int cells = std::min(codepage::textCells(v.text), width);
  const int at = right ? width - cells : 0;
  for (int k = 0; k < cells && at + k < room; ++k) out[at + k] = cv.laid[static_cast<size_t>(k)];
  // A wide character cut by the column's end shows as a blank.
  const int last = std::min(at + cells, room) - 1;
  if (last >= 0 && codepage::isWide(console::shownGlyph(out[last])) ) out[last].glyph = ' ';
}

}  // namespace

bool fieldShows(const table::Table& tb, int f) {
  const GridColumns& g = viewState().grid;
  const size_t k = static_cast<size_t>(f - 1);
  return tb.field(f).fieldWidth > 0 && !(k < g.hidden.size() && g.hidden[k]);
}

void drawValuesPage(table::Table& tb, int32_t n) {
  GridColumns& g = grid(tb);
  const table::TableInfo& t = tb.tableInfo();
  const std::vector<int> scrolling = scrollingFields(tb, g);
  if (!scrolling.empty()) g.leftField = scrolling[indexFrom(scrolling, g.leftField)];
  drawStatusLine(tb, n, g.leftField);

  const int columns = state::screen().screenColumns;
  const int rows = pageRecords(true);
  const table::Order& order = viewState().order;
  table::readRows(tb, order, n, rows);
  const Marks marks = findMarks(tb, markedPageStart(order, n, rows, t.recordLength));
  const int64_t left = table::rowsUpTo(order, tb.recordsHeld(), int64_t{n} + rows - 1) - n + 1;
  const int shown = static_cast<int>(std::clamp<int64_t>(left, 0, rows));
  const state::ColourScheme& c = state::colours();
  const size_t length = t.recordLength;
  console::Cell* screen = console::cells();
  if (state::screen().screenRows < 2 || columns < 2) return;

  // Row 2 is the separator line, the data rows blank, before the columns go in.
  console::Cell* line = screen + columns;
  for (int k = 0; k < columns - 1; ++k) line[k] = console::Cell{separatorChar, c.normalAttr};
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < columns; ++k) screen[static_cast<size_t>(2 + i) * columns + k] = console::Cell{' ', c.normalAttr};

  std::vector<int> columnFields;
  if (g.heldField > 0 && g.heldField <= t.fieldCount && fieldShows(tb, g.heldField)) columnFields.push_back(g.heldField);
  if (!scrolling.empty()) columnFields.insert(columnFields.end(), scrolling.begin() + static_cast<ptrdiff_t>(indexFrom(scrolling, g.leftField)), scrolling.end());

  static ColumnValues cv;
  static std::vector<console::Cell> name;
  int x = 0;
  g.lastShown = 0;
  for (const int f : columnFields) {
    if (x >= columns) break;
    const int w = measure(tb, g, f, shown, length, static_cast<size_t>(columns), cv);
    const int room = std::min(w, columns - x);
    // The name, cut to the column and the separator line.
    const int nameRoom = std::min(room, columns - 1 - x);
    if (nameRoom > 0) {
      name.resize(static_cast<size_t>(nameRoom));
      const int used = console::textToCells(tb.field(f).fieldName, c.normalAttr, name.data(), nameRoom);
      std::copy(name.begin(), name.begin() + used, line + x);
    }
    const bool right = valueKind(tb, f) == ValueKind::number;
    for (int i = 0; i < rows; ++i) {
      console::Cell* out = screen + static_cast<size_t>(2 + i) * columns + x;
      const size_t rowStart = static_cast<size_t>(i) * length;
      if (i < shown) {
        drawValue(tb, f, cv.rows[static_cast<size_t>(i)], right, rowStart, w, room, marks, cv, out);
      } else {
        for (int k = 0; k < room; ++k) out[k] = console::Cell{' ', c.dataAttr};
      }
      if (x + w < columns) {
        const bool deleted = i < shown && rowStart < tb.recordBufferSize() && table::isDeleted(tb.recordBuffer()[rowStart]);
        out[w] = console::Cell{deleted ? deletedBar : bar, c.dataAttr};
      }
    }
    if (x + w <= columns) g.lastShown = f;
    x += w + 1;
  }
}

void scrollValues(const table::Table& tb, int delta, bool byScreens) {
  GridColumns& g = grid(tb);
  const std::vector<int> list = scrollingFields(tb, g);
  if (list.empty()) return;
  const int64_t last = static_cast<int64_t>(list.size()) - 1;
  int64_t i = static_cast<int64_t>(indexFrom(list, g.leftField));
  if (!byScreens) {
    i += delta;
  } else if (delta > 0) {
    // The field after the last one shown whole; one on when none was.
    const int64_t next = static_cast<int64_t>(indexFrom(list, g.lastShown + 1));
    i = g.lastShown >= g.leftField && g.lastShown < list[static_cast<size_t>(last)] ? next : i + 1;
  } else {
    // Back by as many columns as fill the screen beside the held one.
    int room = state::screen().screenColumns;
    if (g.heldField > 0 && fieldShows(tb, g.heldField)) room -= knownWidth(tb, g, g.heldField) + 1;
    int used = 0;
    int64_t j = i;
    while (j > 0 && used + knownWidth(tb, g, list[static_cast<size_t>(j - 1)]) + 1 <= room)
      used += knownWidth(tb, g, list[static_cast<size_t>(--j)]) + 1;
    i = j == i ? i - 1 : j;
  }
  g.leftField = list[static_cast<size_t>(std::clamp<int64_t>(i, 0, last))];
}

void revealHitValue(const table::Table& tb, int32_t n) {
  const SearchSettings& s = searchSettings();
  const table::TableInfo& t = tb.tableInfo();
  GridColumns& g = grid(tb);
  const int64_t pos = s.hit1Offset - (table::recordOf(viewState().order, n) - 1) * t.recordLength;
  if (s.pattern1.empty() || pos < 1 || pos >= t.recordLength) return;
  for (int f = 1; f <= t.fieldCount; ++f) {
    if (tb.fieldEnd(f) < pos) continue;
    if (f == g.heldField || !fieldShows(tb, f)) return;
    if (f >= g.leftField && (f <= g.lastShown || g.lastShown == 0)) return;
    g.leftField = f;
    return;
  }
}

void resetGridColumns(GridColumns& g, int fields) {
  const size_t n = static_cast<size_t>(std::max(fields, 0));
  g.hidden.assign(n, 0);
  g.leftField = 1;
  g.heldField = 0;
  g.lastShown = 0;
  g.widths.assign(n, 0);
  g.decimals.assign(n, -1);
}

}  // namespace view
