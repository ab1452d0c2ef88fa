#include "view/browse.h"

#include <algorithm>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "table/table.h"
#include "view/frame.h"
#include "view/gridmarks.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace view {
namespace {

constexpr uint8_t bar = 179;         // the separator after each field
constexpr uint8_t deletedBar = '*';  // the separator in the row of a deleted record

void drawStatusLine(const table::Table& tb, int32_t n) {
  const int64_t rows = table::rowCountShown(view::viewState().order, tb.recordsHeld(), int64_t{n} + pageRecords(true));
  writeStatusLine(numberText(n, 9) + "   of " + numberText(rows, 7) + "      +" +
                  numberText(view::viewState().firstColumn, 3), tb.path);
}

// The cells of `count` record positions from `first` on, of the record whose
// deletion flag is at buffer index `rowStart`. Each byte is a cell of text in the
// table's code page; in a multi-byte page each field is decoded as a whole, so a
// character and its hit mark take the cells of its field. A byte outside the
// buffer is a blank.
void rowCells(const table::Table& tb, size_t rowStart, size_t first, size_t count, const Marks& m, std::vector<console::Cell>& out) {
  const state::ColourScheme& c = state::colours();
  const unsigned char* buf = tb.recordBuffer();
  const size_t size = tb.recordBufferSize();
  auto byteAt = [&](size_t index) { return index < size ? buf[index] : static_cast<unsigned char>(' '); };
  out.resize(count);
  for (size_t j = 0; j < count; ++j) {
    const size_t index = rowStart + first + j;
    out[j] = console::textCell(byteAt(index), marked(static_cast<int64_t>(index), m) ? c.hitAttr : c.dataAttr);
  }
  if (!codepage::multiByte()) return;
  std::string bytes;
  bool hits[256];
  std::vector<console::Cell> laid;
  const int fields = tb.tableInfo().fieldCount;
  for (int f = 1; f <= fields; ++f) {
    const size_t from = static_cast<size_t>(tb.fieldEnd(f - 1)) + 1;
    const size_t to = static_cast<size_t>(tb.fieldEnd(f)) + 1;  // one past the field's last byte
    if (to <= first) continue;
    if (from >= first + count) break;
    bytes.clear();
    for (size_t k = from; k < to; ++k) {
      bytes += static_cast<char>(byteAt(rowStart + k));
      hits[k - from] = marked(static_cast<int64_t>(rowStart + k), m);
    }
    laid.resize(bytes.size());
    console::layoutText(bytes, hits, c.dataAttr, c.hitAttr, laid.data());
    for (size_t k = std::max(from, first); k < std::min(to, first + count); ++k) out[k - first] = laid[k - from];
  }
  // A wide character cut by either end of the row shows as a blank.
  if (count > 0 && out[0].glyph == console::rightHalf) out[0].glyph = ' ';
  if (count > 0 && codepage::isWide(out[count - 1].glyph)) out[count - 1].glyph = ' ';
}

// Where the cells of a row go: the row cell of each record position from
// firstColumn on, with a bar after each stop (one for stops that coincide, as a
// field of width 0 has the stop of the field before it), `width` cells in all.
// It is the same for every row of a page and for the names above them.
struct RowPlacing {
  std::vector<int> cellOf;  // cellOf[j]: the row cell, from 0, of position firstColumn + j
  int cells = 0;            // cells the row takes, bars included
};

void placeRow(int width, RowPlacing& p) {
  const std::vector<int32_t>& stops = view::viewState().columnStops;
  p.cellOf.clear();
  size_t k = 0;
  int cell = 0;
  for (int j = 0, budget = width; j < budget;) {
    p.cellOf.push_back(cell++);
    ++j;
    if (j >= budget) break;
    if (k < stops.size() && j - 1 >= stops[k]) {
      ++cell;  // the bar
      --budget;
      const int32_t passed = stops[k];
      while (k < stops.size() && stops[k] == passed) ++k;
    }
  }
  p.cells = cell;
}

// One grid row from column 1 of screen row `row`: the record whose deletion flag
// is at buffer index `rowStart`, from its byte position `first` on, `width`
// cells placed by `p`, each bar '*' when the record is deleted.
void drawBrowseRow(const table::Table& tb, size_t rowStart, size_t first, int width, const RowPlacing& p, int row, const Marks& m) {
  const state::ColourScheme& c = state::colours();
  const uint8_t separator = table::isDeleted(tb.recordBuffer()[rowStart]) ? deletedBar : bar;
  static std::vector<console::Cell> cells;
  rowCells(tb, rowStart, first, static_cast<size_t>(std::max(width, 0)), m, cells);
  console::Cell* out = console::cells() + static_cast<size_t>(row - 1) * state::screen().screenColumns;
  const size_t positions = p.cellOf.size();
  for (size_t j = 0; j < positions; ++j) {
    const int at = p.cellOf[j];
    out[at] = cells[j];
    const int next = j + 1 < positions ? p.cellOf[j + 1] : p.cells;
    if (next > at + 1) out[at + 1] = console::Cell{separator, c.dataAttr};
  }
  // A wide character whose right half a bar or the row's end took shows as a blank.
  if (p.cells > 0 && codepage::isWide(out[p.cells - 1].glyph)) out[p.cells - 1].glyph = ' ';
}

// Cells a browse row has: all field bytes and a bar after each field, within the screen.
int rowWidth(const table::Table& tb) {
  const table::TableInfo& t = tb.tableInfo();
  return static_cast<int>(std::min<int64_t>(
      state::screen().screenColumns, static_cast<int64_t>(t.recordLength) + table::fieldsWithCells(tb) - 1));
}

// True when record byte `pos` is drawn in a row that starts at byte `first`: the
// bytes before it and the bars after the fields that end before it (one a field
// with cells) leave it a cell of the row.
bool shownFrom(const table::Table& tb, int64_t pos, int64_t first) {
  if (pos < first) return false;
  int64_t cell = pos - first;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f) {
    const int64_t end = tb.fieldEnd(f);
    if (end >= pos) break;
    if (end >= first && tb.field(f).fieldWidth > 0) ++cell;
  }
  return cell < rowWidth(tb);
}

// Row 2, the separator above the rows: the line, with each field's name in
// normalAttr above the field's first cell, cut to the field's width and to the
// line. A field whose first byte lies left of firstColumn shows no name. The
// cells follow the rows' placing `p`.
void drawColumnNames(const table::Table& tb, const RowPlacing& p) {
  const int columns = state::screen().screenColumns;
  if (state::screen().screenRows < 2 || columns < 2) return;
  const uint8_t attr = state::colours().normalAttr;
  console::Cell* line = console::cells() + columns;
  const int lineCells = columns - 1;
  for (int c = 0; c < lineCells; ++c) line[c] = console::Cell{separatorChar, attr};

  const std::vector<int>& cellOf = p.cellOf;
  const int32_t firstColumn = view::viewState().firstColumn;
  static std::vector<console::Cell> name;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f) {
    const table::FieldDesc& d = tb.field(f);
    const int32_t start = tb.fieldEnd(f - 1) + 1;
    if (d.fieldWidth == 0 || start < firstColumn) continue;
    const size_t j = static_cast<size_t>(start - firstColumn);
    if (j >= cellOf.size()) break;
    const int col = cellOf[j];
    const int room = std::min({static_cast<int>(d.fieldWidth), static_cast<int>(cellOf.size() - j),
                               lineCells - col});
    if (room <= 0) continue;
    name.resize(static_cast<size_t>(room));
    const int used = console::textToCells(d.fieldName, attr, name.data(), room);
    std::copy(name.begin(), name.begin() + used, line + col);
  }
}

}  // namespace

void revealHitColumn(const table::Table& tb, int32_t n) {
  const view::SearchSettings& s = view::searchSettings();
  const table::TableInfo& t = tb.tableInfo();
  const int64_t pos = s.hit1Offset - (table::recordOf(view::viewState().order, n) - 1) * t.recordLength;
  view::ViewState& v = view::viewState();
  if (s.pattern1.empty() || pos < 1 || pos >= t.recordLength || shownFrom(tb, pos, v.firstColumn)) return;
  int64_t fieldStart = pos;  // a byte past the last field starts a "field" of its own
  for (int f = 1; f <= t.fieldCount; ++f) {
    if (tb.fieldEnd(f) >= pos) {
      fieldStart = tb.fieldEnd(f - 1) + 1;
      break;
    }
  }
  const int64_t first = shownFrom(tb, pos, fieldStart) ? fieldStart : pos;
  v.firstColumn = static_cast<int32_t>(std::clamp<int64_t>(first, 1, view::viewState().maxFirstColumn));
  view::computeColumnStops(tb);
}

void drawBrowsePage(table::Table& tb, int32_t n) {
  drawStatusLine(tb, n);
  const table::TableInfo& t = tb.tableInfo();
  const int rows = view::pageRecords(true);
  const table::Order& order = view::viewState().order;
  table::readRows(tb, order, n, rows);  // blanks where the file holds no record bytes
  const Marks marks = findMarks(tb, markedPageStart(order, n, rows, t.recordLength));
  const int width = rowWidth(tb);
  static RowPlacing placing;
  placeRow(width, placing);
  drawColumnNames(tb, placing);
  const size_t firstColumn = static_cast<size_t>(view::viewState().firstColumn);
  for (int i = 0; i < rows; ++i)
    drawBrowseRow(tb, static_cast<size_t>(i) * t.recordLength, firstColumn, width, placing, 3 + i, marks);
}

int pageRecords(bool browse) { return browse ? std::max(state::screen().screenRows - 4, 0) : 1; }

void computeColumnStops(const table::Table& tb) {
  view::viewState().columnStops = table::columnStopsFor(tb, view::viewState().firstColumn);
}

void computeMaxFirstColumn(const table::Table& tb) {
  view::viewState().maxFirstColumn = table::maxFirstColumnFor(tb, state::screen().screenColumns);
}

}  // namespace view
