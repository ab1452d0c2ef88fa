#include "view/browse.h"

#include <algorithm>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "table/table.h"
#include "view/frame.h"
#include "view/gridmarks.h"
#include "view/valuegrid.h"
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
void runCells(const table::Table& tb, size_t rowStart, size_t first, size_t count, const Marks& m, console::Cell* out) {
  const state::ColourScheme& c = state::colours();
  const unsigned char* buf = tb.recordBuffer();
  const size_t size = tb.recordBufferSize();
  auto byteAt = [&](size_t index) { return index < size ? buf[index] : static_cast<unsigned char>(' '); };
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
  // A wide character cut by either end of the run shows as a blank.
  if (count > 0 && out[0].glyph == console::rightHalf) out[0].glyph = ' ';
  if (count > 0 && codepage::isWide(out[count - 1].glyph)) out[count - 1].glyph = ' ';
}

// The cells of the record positions `positions`, each run of consecutive ones as above.
void rowCells(const table::Table& tb, size_t rowStart, const std::vector<int32_t>& positions, const Marks& m,
              std::vector<console::Cell>& out) {
  out.resize(positions.size());
  for (size_t j = 0; j < positions.size();) {
    size_t end = j + 1;
    while (end < positions.size() && positions[end] == positions[end - 1] + 1) ++end;
    runCells(tb, rowStart, static_cast<size_t>(positions[j]), end - j, m, out.data() + j);
    j = end;
  }
}

// What a row shows, the same for every row of a page and for the names above
// them: the record positions (1 is field 1's first byte), each in the row cell
// cellOf gives, with a bar after each field's last byte (one for fields that end
// together, as a field of width 0 ends with the field before it); `cells` in all.
// As stored, the positions run on from firstColumn; with a field held (f) its
// bytes come first, and a held or hidden (-) field's bytes are left out after.
struct RowPlacing {
  std::vector<int32_t> positions;  // the record positions shown, in row order
  std::vector<int> cellOf;         // cellOf[j]: the row cell, from 0, of positions[j]
  int cells = 0;                   // cells the row takes, bars included
};

// The field that holds record position p, 0 for the deletion flag or a byte
// after the last field.
int fieldAt(const table::Table& tb, int32_t p) {
  int lo = 1, hi = tb.tableInfo().fieldCount;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (tb.fieldEnd(mid) < p)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return lo <= tb.tableInfo().fieldCount && p >= 1 ? lo : 0;
}

// fieldAt for positions that mostly rise one by one, as a row's do: the field
// found last is the start of the next look.
struct FieldWalk {
  const table::Table& tb;
  int f = 1;  // the field found last
  int at(int32_t p) {
    const int count = tb.tableInfo().fieldCount;
    if (p < 1) return 0;
    if (f > count || (f > 1 && tb.fieldEnd(f - 1) >= p)) f = fieldAt(tb, p);
    while (f <= count && tb.fieldEnd(f) < p) ++f;
    return f <= count ? f : 0;
  }
  bool endsField(int32_t p) {
    const int k = at(p);
    return k > 0 && tb.fieldEnd(k) == p;
  }
};

// True when a field is held or hidden: the stored layout no longer shows its bytes in turn.
bool columnsChanged(const table::Table& tb) {
  const GridColumns& g = view::viewState().grid;
  if (g.heldField > 0 && g.heldField <= tb.tableInfo().fieldCount) return true;
  for (uint8_t h : g.hidden)
    if (h) return true;
  return false;
}

// True when record position p is left out of the scrolling part of a row.
bool leftOut(const table::Table& tb, int32_t p) {
  const int f = fieldAt(tb, p);
  if (f == 0) return false;
  const GridColumns& g = view::viewState().grid;
  return f == g.heldField || !fieldShows(tb, f);
}

// True when a bar follows record position p: it is the last byte of a field.
bool endsField(const table::Table& tb, int32_t p) {
  const int f = fieldAt(tb, p);
  return f > 0 && tb.fieldEnd(f) == p;
}

// The positions a row may show, at most `most` of them.
void rowPositions(const table::Table& tb, size_t most, std::vector<int32_t>& out) {
  out.clear();
  const int32_t first = view::viewState().firstColumn;
  if (!columnsChanged(tb)) {
    for (size_t j = 0; j < most; ++j) out.push_back(first + static_cast<int32_t>(j));
    return;
  }
  const GridColumns& g = view::viewState().grid;
  if (g.heldField > 0 && g.heldField <= tb.tableInfo().fieldCount && fieldShows(tb, g.heldField))
    for (int32_t p = tb.fieldEnd(g.heldField - 1) + 1; p <= tb.fieldEnd(g.heldField) && out.size() < most; ++p)
      out.push_back(p);
  for (int32_t p = first; p < tb.tableInfo().recordLength && out.size() < most; ++p)
    if (!leftOut(tb, p)) out.push_back(p);
}

void placeRow(const table::Table& tb, int width, RowPlacing& p) {
  rowPositions(tb, static_cast<size_t>(std::max(width, 0)), p.positions);
  p.cellOf.clear();
  int cell = 0;
  size_t j = 0;
  FieldWalk fields{tb};
  for (int budget = width; j < p.positions.size() && static_cast<int>(j) < budget;) {
    p.cellOf.push_back(cell++);
    ++j;
    if (static_cast<int>(j) >= budget) break;
    if (fields.endsField(p.positions[j - 1])) {
      ++cell;  // the bar
      --budget;
    }
  }
  p.positions.resize(p.cellOf.size());
  p.cells = cell;
}

// One grid row from column 1 of screen row `row`: the record whose deletion flag
// is at buffer index `rowStart`, its positions placed by `p`, each bar '*' when
// the record is deleted.
void drawBrowseRow(const table::Table& tb, size_t rowStart, const RowPlacing& p, int row, const Marks& m) {
  const state::ColourScheme& c = state::colours();
  const uint8_t separator = table::isDeleted(tb.recordBuffer()[rowStart]) ? deletedBar : bar;
  static std::vector<console::Cell> cells;
  rowCells(tb, rowStart, p.positions, m, cells);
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

// Cells a browse row has: all field bytes and a bar after each field, within
// the screen; with fields held or hidden, those of the fields shown.
int rowWidth(const table::Table& tb) {
  const table::TableInfo& t = tb.tableInfo();
  int64_t cells = static_cast<int64_t>(t.recordLength) + table::fieldsWithCells(tb) - 1;
  if (columnsChanged(tb)) {
    cells = std::max<int64_t>(0, t.recordLength - 1 - tb.fieldEnd(t.fieldCount));  // bytes after the last field
    for (int f = 1; f <= t.fieldCount; ++f)
      if (fieldShows(tb, f)) cells += tb.field(f).fieldWidth + 1;
  }
  return static_cast<int>(std::min<int64_t>(state::screen().screenColumns, cells));
}

// True when record byte `pos` is drawn in a row whose scrolling part starts at
// byte `first`: the bytes before it and the bars after the fields that end
// before it (one a field with cells) leave it a cell of the row.
bool shownFrom(const table::Table& tb, int64_t pos, int64_t first) {
  if (columnsChanged(tb)) {
    const int32_t kept = view::viewState().firstColumn;
    view::viewState().firstColumn = static_cast<int32_t>(first);
    RowPlacing p;
    placeRow(tb, rowWidth(tb), p);
    view::viewState().firstColumn = kept;
    return std::find(p.positions.begin(), p.positions.end(), pos) != p.positions.end();
  }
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
// line. A field whose first byte the row does not show shows no name. The
// cells follow the rows' placing `p`.
void drawColumnNames(const table::Table& tb, const RowPlacing& p) {
  const int columns = state::screen().screenColumns;
  if (state::screen().screenRows < 2 || columns < 2) return;
  const uint8_t attr = state::colours().normalAttr;
  console::Cell* line = console::cells() + columns;
  const int lineCells = columns - 1;
  for (int c = 0; c < lineCells; ++c) line[c] = console::Cell{separatorChar, attr};

  const std::vector<int>& cellOf = p.cellOf;
  static std::vector<console::Cell> name;
  FieldWalk fields{tb};
  for (size_t j = 0; j < p.positions.size(); ++j) {
    const int f = fields.at(p.positions[j]);
    if (f == 0 || tb.fieldEnd(f - 1) + 1 != p.positions[j]) continue;  // not a field's first byte
    const table::FieldDesc& d = tb.field(f);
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
  static RowPlacing placing;
  placeRow(tb, rowWidth(tb), placing);
  drawColumnNames(tb, placing);
  for (int i = 0; i < rows; ++i) drawBrowseRow(tb, static_cast<size_t>(i) * t.recordLength, placing, 3 + i, marks);
}

int pageRecords(bool browse) { return browse ? std::max(state::screen().screenRows - 4, 0) : 1; }

void computeColumnStops(const table::Table& tb) {
  view::viewState().columnStops = table::columnStopsFor(tb, view::viewState().firstColumn);
}

void computeMaxFirstColumn(const table::Table& tb) {
  if (!columnsChanged(tb)) {
    view::viewState().maxFirstColumn = table::maxFirstColumnFor(tb, state::screen().screenColumns);
    return;
  }
  // The first byte from which the bytes shown to the record's end fill the
  // screen beside the held field.
  const GridColumns& g = view::viewState().grid;
  int room = state::screen().screenColumns;
  if (g.heldField > 0 && g.heldField <= tb.tableInfo().fieldCount && fieldShows(tb, g.heldField))
    room -= tb.field(g.heldField).fieldWidth + 1;
  int cells = 0;
  int32_t m = 1;
  for (int32_t p = tb.tableInfo().recordLength - 1; p >= 1; --p) {
    if (leftOut(tb, p)) continue;
    cells += endsField(tb, p) ? 2 : 1;
    if (cells > room) break;
    m = p;
  }
  view::viewState().maxFirstColumn = m;
}

void scrollStored(const table::Table& tb, int bytes) {
  ViewState& v = view::viewState();
  // A column chosen past the right limit stays reachable from the left.
  const auto clamped = [&](int64_t c) {
    return static_cast<int32_t>(std::clamp<int64_t>(c, 1, std::max(v.maxFirstColumn, v.firstColumn)));
  };
  v.firstColumn = clamped(static_cast<int64_t>(v.firstColumn) + bytes);
  if (columnsChanged(tb)) {
    // Over the bytes of the fields left out, in the direction of the move.
    const int32_t last = tb.tableInfo().recordLength - 1;
    int32_t c = v.firstColumn;
    while (c >= 1 && c <= last && leftOut(tb, c)) c += bytes < 0 ? -1 : 1;
    if (c < 1)
      for (c = 1; c < last && leftOut(tb, c);) ++c;
    v.firstColumn = clamped(c);
  }
  computeColumnStops(tb);
}

int storedLeftField(const table::Table& tb) {
  const GridColumns& g = view::viewState().grid;
  const int32_t first = view::viewState().firstColumn;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f)
    if (tb.fieldEnd(f) >= first && f != g.heldField && fieldShows(tb, f)) return f;
  for (int f = tb.tableInfo().fieldCount; f >= 1; --f)
    if (f != g.heldField && fieldShows(tb, f)) return f;  // past the last field: the last one shown
  return 1;
}

}  // namespace view
