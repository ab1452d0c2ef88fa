// "Order by": the list of the orders a table can be shown in (natural order, each
// tag of its index files) and what choosing one does, and the seek of `k` in an
// index order.
#pragma once

#include <string>
#include <vector>

#include "table/table.h"

namespace view {

// One entry of the "Order by" list.
struct OrderChoice {
  std::string line;      // what the list shows
  int indexFile = -1;    // an index tag: its file in t.indexes (-1: natural order)
  int indexTag = -1;     // and its tag
};

// The entries of the list for `tb`: "Natural order", then every readable tag.
std::vector<OrderChoice> orderChoices(const table::Table& tb);

// Shows `choices` in a list titled "Order by", the entry `selected` under the
// bar; Up, Down, PgUp, PgDn, Home, End and the wheel move, Enter or a click on
// a line chooses, Esc leaves. The index chosen, or -1 for Esc.
int chooseOrder(const std::vector<OrderChoice>& choices, int selected);

// Puts order `c` in force in the view: the natural order, or the order of the
// index tag (its first row shown). False, with the one damage message in err and
// the view as it was, when the tag is damaged.
bool useOrderChoice(const table::Table& tb, const OrderChoice& c, std::string* err);

// `o`: the list, then the order chosen; a damaged tag's message in a box.
void orderByDialog(const table::Table& tb);

// `k` in an index order: asks for a key (typed for the key's type) and goes to
// the first row whose key is at or after it. Outside an index order it says so.
void seekDialog(const table::Table& tb);

}  // namespace view
