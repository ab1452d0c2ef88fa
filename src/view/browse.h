// The browse view: the table as a grid, one record a row from screen row 3 down,
// each row the record's bytes from firstColumn on with a bar after every field,
// and a status line on row 1. A field held in place (f) shows first, and its
// bytes and those of hidden fields (-) are left out of the bytes after it.
#pragma once

#include <cstdint>

#include "table/table.h"

namespace view {

// Draws the status line and the page whose top row is record n: reads the page
// afresh (one seek, one read), blanks what lies past the end of the file, names
// the columns on row 2 (each field's name above its first cell, cut to its width,
// on the separator line) and writes rows 3 to screenRows - 2 straight into the
// cells. Bytes of the last
// search hit on the page are shown in hitAttr, every other byte as stored in
// dataAttr. Never reads or writes outside the record buffer.
// REQUIRES: the table is open (table::openTable), ColumnStops computed.
void drawBrowsePage(table::Table& tb, int32_t n);

// After a search hit in record n (the top row): when the first byte of text 1's
// hit is not among the bytes the row shows, scrolls the grid sideways so that it
// is: firstColumn becomes the first byte of the hit's field when the hit shows
// from there, else the hit's first byte, kept within 1 to maxFirstColumn, and
// ColumnStops follow. Nothing changes when the hit shows already, when pattern1
// is empty or when the hit does not start inside record n after its deletion flag.
// REQUIRES: the table is open, maxFirstColumn computed.
void revealHitColumn(const table::Table& tb, int32_t n);

// Records on a page: screenRows - 4 in browse view, 1 in record view.
int pageRecords(bool browse);

// Rebuilds the view's columnStops for its firstColumn (table::columnStopsFor).
void computeColumnStops(const table::Table& tb);

// Sets the view's maxFirstColumn for the screen's columns (table::maxFirstColumnFor);
// with a field held or hidden, the first byte from which the bytes shown to the
// record's end fill the screen beside the held field.
void computeMaxFirstColumn(const table::Table& tb);

// Scrolls the grid sideways by `bytes` record bytes (Left, Right: 1; Ctrl-Left,
// Ctrl-Right: 10), within 1 to maxFirstColumn (or the firstColumn in force, when
// a column chosen past the limit put it there), passing over the bytes of the
// fields held or hidden in the direction of the move; ColumnStops follow.
void scrollStored(const table::Table& tb, int bytes);

// The field at the left edge of the stored layout's scrolling part: the first
// field shown, neither held nor hidden, that ends at or after firstColumn.
int storedLeftField(const table::Table& tb);

}  // namespace view
