// The grid's own keys, letters all, upper case as lower: v switches between the
// stored layout and the values layout, c chooses the leftmost column from the
// field list, - hides the column at the grid's left edge, + shows every column
// again, f holds the first column in place while the others scroll (again: lets
// it go).
#pragma once

#include "table/table.h"

namespace view {

// True for the keys above.
bool isGridKey(int key);

// Acts on one of them; the caller draws the view again. v also goes to the grid
// from the record view. c in the stored layout makes the chosen field's first
// byte the first byte shown (past the right limit of scrolling when it lies
// there), in the values layout the chosen field the leftmost column; either way
// a hidden field chosen shows again. -, + and f act on the columns of the layout
// in force: - hides the held field, else the one at the left edge (the last
// column shown stays); f holds the field at the left edge, and the stored layout
// then scrolls on from the field after it.
// REQUIRES: the table is open; isGridKey(key).
void gridKey(table::Table& tb, int key);

}  // namespace view
