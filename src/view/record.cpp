#include "view/record.h"

#include <algorithm>

#include "state/state.h"
#include "platform/console.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/table.h"
#include "view/frame.h"
#include "view/viewstate.h"

namespace view {
namespace {

constexpr int nameWidth = 10;   // the name column
constexpr int valueColumn = 12; // first column of the values

// The record view's own state.
struct RecordView {
  int firstField = 1;  // first field shown when the fields do not fit
};

RecordView R;

int dataTop() { return 3; }
int dataBottom() { return state::screen().screenRows - 2; }
int dataRows() { return std::max(0, dataBottom() - dataTop() + 1); }
int valueWidth() { return std::max(1, state::screen().screenColumns - (valueColumn - 1)); }

// The last field shown when the view starts at `first`.
int lastFieldFrom(const table::Table& tb, int first) {
  int used = 0;
  int f = first;
  const int count = tb.tableInfo().fieldCount;
  while (f <= count && used + fieldRows(tb, f) <= dataRows()) used += fieldRows(tb, f++);
  return std::max(first, f - 1);
}

// The largest first field that still fills the data area to its end.
int lastFirstField(const table::Table& tb) {
  const int count = tb.tableInfo().fieldCount;
  int used = 0;
  int f = count;
  while (f >= 1 && used + fieldRows(tb, f) <= dataRows()) used += fieldRows(tb, f--);
  return std::clamp(f + 1, 1, std::max(1, count));
}

void setFirstField(const table::Table& tb, int f) { R.firstField = recordFieldsFit(tb) ? 1 : std::clamp(f, 1, lastFirstField(tb)); }

void drawStatusLine(const table::Table& tb, int32_t n, int first, int last) {
  const table::TableInfo& t = tb.tableInfo();
  std::string lead = numberText(n, 9) + "   of " + numberText(table::rowCountShown(view::viewState().order, tb.recordsHeld(), n), 7);
  if (table::isDeleted(tb.recordBuffer()[0])) lead += " DELETED";
  if (!recordFieldsFit(tb)) {
    // Which fields are shown; the short form where the long one leaves no room.
    const std::string range = " fields " + std::to_string(first) + "-" + std::to_string(last);
    const std::string of = " of " + std::to_string(t.fieldCount);
    const size_t room = static_cast<size_t>(std::max(0, state::screen().screenColumns - 2));
    const bool fits = lead.size() + range.size() + of.size() <= room;
    lead += range + (fits ? of : "/" + std::to_string(t.fieldCount));
  }
  writeStatusLine(lead, tb.path);
}

bool inRange(int64_t offset, int64_t from, size_t length) {
  return offset >= from && offset < from + static_cast<int64_t>(length);
}

// The value of field f at record position pos, written at the cursor in the
// value window: bytes as stored as the code page lays them out (hit bytes in
// hitAttr), any other value as text cut before the last cell of its rows (the
// last would scroll).
void writeValue(const table::Table& tb, int f, size_t pos, int64_t recordStart) {
  const state::ColourScheme& c = state::colours();
  const view::SearchSettings& s = view::searchSettings();
  const table::FieldDesc& d = tb.field(f);
  const size_t limit = static_cast<size_t>(fieldRows(tb, f) * valueWidth() - 1);
  console::setTextAttr(c.dataAttr);
  if (memo::isMemoField(d.fieldType, tb.tableInfo().version)) {
    // A memo's text from its start (a binary one's size).
    console::writeData(memo::shownValue(table::memoOfField(tb, f), d.fieldType, limit));
    return;
  }
  const values::FieldValue v = table::recordValue(tb, f);
  if (!v.asStored) {
    console::writeData(std::string_view(v.text).substr(0, limit));
    return;
  }
  const std::string bytes = table::fieldBytes(tb, f);
  bool marked[256];
  for (size_t k = pos; k < pos + d.fieldWidth; ++k) {
    const int64_t offset = recordStart + static_cast<int64_t>(k);
    marked[k - pos] = inRange(offset, s.hit1Offset, view::hit1Bytes(s)) ||
                      inRange(offset, s.hit2Offset, view::hit2Bytes(s));
  }
  console::writeField(bytes, marked, c.dataAttr, c.hitAttr);
}

}  // namespace

int fieldRows(const table::Table& tb, int f) { return tb.field(f).fieldWidth / valueWidth() + 1; }

bool recordFieldsFit(const table::Table& tb) {
  int used = 0;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f) {
    used += fieldRows(tb, f);
    if (used > dataRows()) return false;
  }
  return true;
}

int firstField() { return R.firstField; }
void moveFirstField(const table::Table& tb, int delta) { setFirstField(tb, R.firstField + delta); }

void moveFirstFieldByScreens(const table::Table& tb, int screens) {
  int f = R.firstField;
  for (int i = 0; i < screens; ++i) f = lastFieldFrom(tb, f) + 1;
  for (int i = 0; i > screens; --i) {
    // Back by as many fields as fill a screen ending just before f.
    int used = 0;
    while (f > 1 && used + fieldRows(tb, f - 1) <= dataRows()) used += fieldRows(tb, --f);
  }
  setFirstField(tb, f);
}

void resetFirstField() { R.firstField = 1; }

void revealHitField(const table::Table& tb, int32_t n) {
  const view::SearchSettings& s = view::searchSettings();
  const int64_t recordStart = (table::recordOf(view::viewState().order, n) - 1) * tb.tableInfo().recordLength;
  const int64_t pos = s.hit1Offset - recordStart;
  if (s.pattern1.empty() || recordFieldsFit(tb) || pos < 1) return;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f) {
    if (pos <= tb.fieldEnd(f)) {
      if (f < R.firstField || f > lastFieldFrom(tb, R.firstField)) setFirstField(tb, f);
      return;
    }
  }
}

void drawRecordView(table::Table& tb, int32_t n) {
  const table::TableInfo& t = tb.tableInfo();
  const state::ColourScheme& c = state::colours();
  setFirstField(tb, R.firstField);
  const int first = R.firstField;
  const int last = t.fieldCount == 0 ? 0 : lastFieldFrom(tb, first);
  const table::Order& order = view::viewState().order;
  table::readRows(tb, order, n, 1);
  drawStatusLine(tb, n, first, last);  // after the read: it shows the record's deletion mark
  const int64_t recordStart = (table::recordOf(order, n) - 1) * t.recordLength;
  const int columns = state::screen().screenColumns;
  if (dataRows() == 0) return;
  console::setWindow(1, dataTop(), columns, dataBottom());
  console::setTextAttr(c.normalAttr);
  console::clearWindow();
  int row = dataTop();
  for (int f = first; f >= 1 && f <= last; ++f) {
    console::setWindow(1, dataTop(), columns, dataBottom());
    console::setTextAttr(c.normalAttr);
    console::gotoXY(1, row - dataTop() + 1);
    console::writeData(tb.field(f).fieldName, nameWidth);
    // The value gets a window of its own rows, so a wide value wraps beside its name.
    const int rows = fieldRows(tb, f);
    console::setWindow(valueColumn, row, columns, std::min(row + rows - 1, dataBottom()));
    writeValue(tb, f, static_cast<size_t>(tb.fieldEnd(f - 1)) + 1, recordStart);
    row += rows;
  }
  console::setWindow(1, 1, columns, state::screen().screenRows);
  console::setTextAttr(c.normalAttr);
}

}  // namespace view
