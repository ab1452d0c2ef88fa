#include "view/gridkeys.h"

#include "view/browse.h"
#include "view/fieldlist.h"
#include "view/frame.h"
#include "view/valuegrid.h"
#include "view/viewstate.h"

namespace view {
namespace {

int lower(int key) { return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key; }

// The field whose bytes the stored layout's first column shows.
int storedLeftField(const table::Table& tb) {
  const int32_t first = viewState().firstColumn;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f)
    if (tb.fieldEnd(f) >= first) return f;
  return 1;
}

void chooseColumn(table::Table& tb) {
  ViewState& v = viewState();
  GridColumns& g = v.grid;
  const int current = g.values ? g.leftField : storedLeftField(tb);
  const int f = chooseFieldFromList(tb, current);
  if (f <= 0) return;
  if (g.values) {
    if (static_cast<size_t>(f) <= g.hidden.size()) g.hidden[static_cast<size_t>(f - 1)] = 0;
    if (f == g.heldField) return;
    g.leftField = f;
    return;
  }
  v.firstColumn = std::max<int32_t>(1, tb.fieldEnd(f - 1) + 1);
  computeColumnStops(tb);
}

// The first column shown in the values layout: the held one, else the leftmost.
void hideLeftColumn(const table::Table& tb) {
  GridColumns& g = viewState().grid;
  int shows = 0;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f) shows += fieldShows(tb, f) ? 1 : 0;
  if (shows <= 1) return;  // the last column stays
  int f = g.heldField > 0 && fieldShows(tb, g.heldField) ? g.heldField : g.leftField;
  if (f < 1 || f > tb.tableInfo().fieldCount || !fieldShows(tb, f)) return;
  g.hidden[static_cast<size_t>(f - 1)] = 1;
  if (f == g.heldField) g.heldField = 0;
}

void holdFirstColumn(const table::Table& tb) {
  GridColumns& g = viewState().grid;
  if (g.heldField > 0) {
    g.heldField = 0;
    return;
  }
  if (!fieldShows(tb, g.leftField)) return;
  g.heldField = g.leftField;  // the next field shown becomes the leftmost scrolling one
}

}  // namespace

bool isGridKey(int key) {
  const int k = lower(key);
  return k == 'v' || k == 'c' || k == '-' || k == '+' || k == 'f';
}

void gridKey(table::Table& tb, int key) {
  ViewState& v = viewState();
  GridColumns& g = v.grid;
  if (g.widths.size() != static_cast<size_t>(tb.tableInfo().fieldCount)) resetGridColumns(g, tb.tableInfo().fieldCount);
  switch (lower(key)) {
    case 'v':
      g.values = v.browseMode ? !g.values : true;
      v.browseMode = true;
      drawViewFrame();
      break;
    case 'c':
      chooseColumn(tb);
      break;
    case '-':
      if (g.values) hideLeftColumn(tb);
      break;
    case '+':
      for (uint8_t& h : g.hidden) h = 0;
      break;
    case 'f':
      if (g.values) holdFirstColumn(tb);
      break;
    default:
      break;
  }
}

}  // namespace view
