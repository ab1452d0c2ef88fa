// The rows the viewer shows, sorted and filtered: "Order by" (o) with the
// index orders and the fields, "Filter" (w) with a condition, and the start of
// a table in the order and filter of the command line. A job that takes long
// shows a bar, and Esc there leaves the view as it was. The sort and filter in
// force are kept here for the table being viewed; the order they make is the
// view's (view::viewState().order).
#pragma once

#include <string>
#include <vector>

#include "table/table.h"
#include "view/orderlist.h"

namespace view {

// The entries "Order by" lists after the index orders: every field that can be
// sorted by, its name and type word, jumped to by its name.
std::vector<OrderChoice> fieldChoices(const table::Table& tb);

// `o`: Natural order, the index orders and the fields; a field asks for
// ascending or descending, then its sort shows (from its first row). A filter
// in force stays on: the new order shows its rows. Esc anywhere keeps the
// order in force. REQUIRES: the table is open.
void orderByDialog(const table::Table& tb);

// `w`: a condition typed on one line (table/filter.h, exact case when the
// search is). Only the rows it keeps show, in the order in force; the status
// line counts them against the records held. An empty line takes the filter
// off. A condition that does not read is a box with its message, then the
// line again with the cursor where it points; a condition that keeps no row
// says so. In both the view stays as it was. REQUIRES: the table is open.
void filterDialog(const table::Table& tb);

// The sort (--sort, as batch reads it) and the filter (--where, UTF-8) of the
// command line put in force on a table that opens, in the order in force (an
// index order stays under a filter). Either may be empty. False with the one
// line that says why in `err` when one does not read, or the filter keeps no
// row; the view then stays as it was. REQUIRES: the table is open.
bool startArranged(const table::Table& tb, const std::string& sort, const std::string& where, std::string* err);

// Reads --sort and --where against the table's fields as startArranged would,
// running nothing. False with the one line in `err` when one does not read.
bool checkArranged(const table::Table& tb, const std::string& sort, const std::string& where, std::string* err);

// Forgets the sort and filter in force: a table opens in its natural order
// (or --order's), then startArranged.
void forgetArrangement();

// The records the filter in force keeps, ascending; nullptr when no filter is on.
const std::vector<uint32_t>* filterRows();

}  // namespace view
