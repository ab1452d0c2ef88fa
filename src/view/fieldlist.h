// The field list of `c`: every field of the table by name and type, to choose
// the grid's leftmost column.
#pragma once

#include "table/table.h"

namespace view {

// Opens the list over the view with the bar on field `current`. Up, Down, PgUp,
// PgDn, Home and End move the bar; typed characters jump to the next field
// whose name starts with what was typed so far (case-blind; Backspace takes the
// last back); Enter returns the field under the bar, Esc returns 0. The popup is
// closed on return, the cells under it restored.
int chooseFieldFromList(const table::Table& tb, int current);

}  // namespace view
