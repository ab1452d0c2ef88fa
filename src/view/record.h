// The record view: one record at a time, field names right-aligned in a column
// of 10 on the left, values from column 12, one field after the other, a value
// wider than its window row wrapping onto further rows beside an empty name.
//
// When the fields' rows do not fit between the separators the view starts at a
// first field, which the keys move; the status line then says which fields are
// shown.
#pragma once

#include <cstdint>

#include "table/table.h"

#include <cstdint>

namespace view {

// Draws the status line and record n between the separators: reads the record
// afresh, shows C, N, F, L and V values byte by byte (hit bytes in hitAttr), memos
// as the start of their text (table/memo's shownValue: "[MEMO]" without a memo
// file), every other value as table::recordValue gives it (dates YYYY/MM/DD,
// binary values decoded, ".NULL."), cut to the field's rows. Every byte is shown
// as its glyph. On return the window is the whole screen and the text attribute is
// normalAttr. REQUIRES: the table is open.
void drawRecordView(table::Table& tb, int32_t n);

// Screen rows field f takes in the record view: width div (screenColumns - 11) + 1.
int fieldRows(const table::Table& tb, int f);

// True when every field's rows fit between the separators.
bool recordFieldsFit(const table::Table& tb);

// The first field shown (1 while all fit).
int firstField();

// Moves the first field by `delta` fields, or by `screens` screens of fields,
// kept so that the last screen is full. Does nothing while all fields fit.
void moveFirstField(const table::Table& tb, int delta);
void moveFirstFieldByScreens(const table::Table& tb, int screens);

// Sets the first field back to field 1 (a new table, Home, End).
void resetFirstField();

// Moves the first field, if needed, so that the field holding text 1's hit in
// record n is shown.
void revealHitField(const table::Table& tb, int32_t n);

}  // namespace view
