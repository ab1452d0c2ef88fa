/*
 * Carries out the keys that change the grid's columns: switching layout, choosing the leftmost
 * field, hiding, showing and holding. gridKey first makes the column state match the table, then
 * lets one helper change the shared ViewState, and last recomputes the sideways limit and column
 * stops from the result. The stored layout is positioned by byte through firstColumn, the values
 * layout by field through leftField, so the helpers branch on g.values.
 */
#include "view/gridkeys.h"

#include <algorithm>

#include "view/browse.h"
#include "view/fieldlist.h"
#include "view/frame.h"
#include "view/valuegrid.h"
#include "view/viewstate.h"

namespace view {
namespace {

int lower(int key) { return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key; }

void chooseColumn(table::Table& tb) {
  ViewState& v = viewState();
  GridColumns& g = v.grid;
  const int current = g.values ? g.leftField : storedLeftField(tb);
  const int f = chooseFieldFromList(tb, current);
  if (f <= 0) return;
  if (g.values) {
    // A hidden field is shown again when chosen; a held one already stands at the left edge, so
    // the scroll position stays.
    if (static_cast<size_t>(f) <= g.hidden.size()) g.hidden[static_cast<size_t>(f - 1)] = 0;
    if (f == g.heldField) return;
    g.leftField = f;
    return;
  }
  if (static_cast<size_t>(f) <= g.hidden.size()) g.hidden[static_cast<size_t>(f - 1)] = 0;
  if (f == g.heldField) return;
  // If field f - 1 ends at byte 10, the row starts at byte 11.
  v.firstColumn = std::max<int32_t>(1, tb.fieldEnd(f - 1) + 1);
}

// The first column shown: the held one, else the leftmost of the layout in force.
void hideLeftColumn(const table::Table& tb) {
  GridColumns& g = viewState().grid;
  int shows = 0;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f) shows += fieldShows(tb, f) ? 1 : 0;
  if (shows <= 1) return;  // the last column stays
  const int left = g.values ? g.leftField : storedLeftField(tb);
  int f = g.heldField > 0 && fieldShows(tb, g.heldField) ? g.heldField : left;
  if (f < 1 || f > tb.tableInfo().fieldCount || !fieldShows(tb, f)) return;
  g.hidden[static_cast<size_t>(f - 1)] = 1;
  // Releases the hold, so heldField never names the field just hidden.
  if (f == g.heldField) g.heldField = 0;
}

void holdFirstColumn(const table::Table& tb) {
  ViewState& v = viewState();
  GridColumns& g = v.grid;
  if (g.heldField > 0) {
    g.heldField = 0;
    return;
  }
  const int f = g.values ? g.leftField : storedLeftField(tb);
  if (!fieldShows(tb, f)) return;
  g.heldField = f;  // the next field shown becomes the leftmost scrolling one
  // After the last field the next byte would lie past the record: with recordLength 50 and
  // fieldEnd 49, 50 is clamped to 49.
  if (!g.values) v.firstColumn = std::clamp<int32_t>(tb.fieldEnd(f) + 1, 1, std::max(1, tb.tableInfo().recordLength - 1));
}

}  // namespace

bool isGridKey(int key) {
  const int k = lower(key);
  return k == 'v' || k == 'c' || k == '-' || k == '+' || k == 'f';
}

void gridKey(table::Table& tb, int key) {
  ViewState& v = viewState();
  GridColumns& g = v.grid;
  // hideLeftColumn indexes hidden without a size check, so the per-field vectors must fit this
  // table first.
  if (g.widths.size() != static_cast<size_t>(tb.tableInfo().fieldCount)) resetGridColumns(g, tb.tableInfo().fieldCount);
  switch (lower(key)) {
    case 'v':
      // From the record view v always enters the values layout; only within browse does it toggle.
      g.values = v.browseMode ? !g.values : true;
      v.browseMode = true;
      drawViewFrame();
      break;
    case 'c':
      chooseColumn(tb);
      break;
    case '-':
      hideLeftColumn(tb);
      break;
    case '+':
      for (uint8_t& h : g.hidden) h = 0;
      break;
    case 'f':
      holdFirstColumn(tb);
      break;
    default:
      break;
  }
  // The stored layout's right limit and stops for the columns as they are now.
  computeMaxFirstColumn(tb);
  computeColumnStops(tb);
}

}  // namespace view
