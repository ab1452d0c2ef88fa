// The grid's values layout (v): one row a record as in the stored layout, each
// column a field's value laid out to fit (view/valuecells), as wide as the
// field's name, its kind (a date 10, a logical 1) and the widest value shown so
// far need, at most the screen; a bar after each column; the field's full name
// above it on row 2. Widths and the decimals of numbers grow, never shrink,
// while the table is open (GridColumns). Hidden fields and fields of width 0
// take no column; a held field stands first, then the fields from leftField on.
#pragma once

#include <cstdint>

#include "table/table.h"

namespace view {

// Draws the status line and the page whose top row is row n of the view's order:
// reads the page (table::readRows, one read in the natural order), measures and
// draws the columns that fit the screen, marks the bytes of the last search hit
// in hitAttr (a decoded value as a whole when a hit byte is in its field) and
// blanks the rest of the data rows. Reads the memo file for each memo column
// shown, never the table again.
// REQUIRES: the table is open (table::openTable).
void drawValuesPage(table::Table& tb, int32_t n);

// Moves the leftmost scrolling column by `delta` shown fields (Left, Right), or
// by a screen of columns to either side when `byScreens` (Ctrl-Left, Ctrl-Right),
// within the fields that can show.
void scrollValues(const table::Table& tb, int delta, bool byScreens);

// After a search hit in row n (the top row): when the field holding text 1's
// first byte shows no column on the screen (nor is hidden), it becomes the
// leftmost scrolling column.
void revealHitValue(const table::Table& tb, int32_t n);

// True when field f can take a column: it has bytes and is not hidden.
bool fieldShows(const table::Table& tb, int f);

}  // namespace view
