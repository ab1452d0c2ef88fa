// "Order by": the list of the orders a table can be shown in (natural order, each
// tag of its index files) and what choosing one does, and the seek of `k` in an
// index order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "table/table.h"

namespace view {

// One entry of the "Order by" list.
struct OrderChoice {
  std::string line;      // what the list shows
  int indexFile = -1;    // an index tag: its file in t.indexes (-1: natural order)
  int indexTag = -1;     // and its tag
  int field = 0;         // a sort by this field (1..fieldCount; 0: not a field's entry)
  std::string jump;      // what typed letters find it by (a field's name; empty: nothing)

  OrderChoice(std::string text = {}, int file = -1, int tag = -1) : line(std::move(text)), indexFile(file), indexTag(tag) {}
};

// The entries of the list for `tb`: "Natural order", then every readable tag.
std::vector<OrderChoice> orderChoices(const table::Table& tb);

// Shows `choices` in a list titled `title`, the entry `selected` under the
// bar; Up, Down, PgUp, PgDn, Home, End and the wheel move, typed characters
// jump to the next entry whose `jump` starts with what was typed (case-blind),
// Enter or a click on a line chooses, Esc leaves. The index chosen, or -1 for
// Esc.
int chooseOrder(const std::vector<OrderChoice>& choices, int selected, const std::string& title = "Order by");

// Puts order `c` in force in the view: the natural order, or the order of the
// index tag (its first row shown) as a walked order, read as it is shown and
// on a worker of the search's pool (settleViewOrder hands it over). False, with
// the message in err and the view as it was, when the index does not open.
bool useOrderChoice(const table::Table& tb, const OrderChoice& c, std::string* err);

// The hand-over of an index order that is still read (table::settleWalk): once
// its walk has ended (waited for when `wait`), the view's order is its whole
// list and the seek's map of rows is kept. A walk that met a damaged page puts
// the natural order back, on the record shown, and shows the message in a box.
// True when the order changed (the page is to be drawn again); false for an
// order that is read to its end already, or still read without `wait`.
bool settleViewOrder(bool wait);

// While the view's order is still read: settles it once its walk has ended,
// and until then, while no key is typed, lets the walk go on (waiting in slices
// of 50 ms, or reading a piece where no worker reads). True when it settled (the
// page is to be drawn again, now with the whole count); false at once for a
// list or natural order, or when a key is typed before the walk ends.
bool awaitViewOrder();

// `k` in an index order: asks for a key (typed for the key's type) and goes to
// the first row whose key is at or after it. Outside an index order it says so.
void seekDialog(const table::Table& tb);

}  // namespace view
