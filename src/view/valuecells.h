// The values layout's text of one field of one row: what the value means, laid
// out for a column that fits it (numbers right-aligned, dates YYYY-MM-DD, memo
// fields as the first line of their text, binary fields decoded, .NULL. for
// nulls), with the record position each byte of it comes from so that a search
// hit can be marked on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace view {

// How a column of the values layout is laid out.
enum class ValueKind : uint8_t {
  text,     // left-aligned text
  number,   // right-aligned, trailing zeros after the point dropped to what the column needs
  date,     // YYYY-MM-DD, 10 cells
  logical,  // one cell
};

// One field's shown value.
struct ShownValue {
  std::string text;             // text in the table's code page (ASCII for what the program writes)
  std::vector<int32_t> source;  // source[i]: the record position text[i] comes from; empty when
                                // the text stands for the field as a whole (decoded values)
};

// The kind of field f's column. REQUIRES: 1 <= f <= fieldCount.
ValueKind valueKind(const table::Table& tb, int f);

// The least width of a column of `kind`: 10 for a date, 1 for a logical, else 0.
int kindWidth(ValueKind kind);

// Field f of the record whose deletion flag is at `record` (`size` bytes from
// there are the record's; bytes past them read as blanks) as the values layout
// shows it, in at most about `maxCells` cells: trailing blanks cut (and leading
// ones of numbers), a memo's first line read from the memo file ("[MEMO?]" when
// it cannot be read, "[MEMO]" when the table has no memo file). Never trusts a
// length in the record or the memo file past what it reads.
// REQUIRES: 1 <= f <= fieldCount.
void shownValueOf(const table::Table& tb, const unsigned char* record, size_t size, int f,
                  size_t maxCells, ShownValue& out);

// The decimals a plain decimal number ("-12.500", "+0.114000") needs once its
// trailing zeros after the point are dropped (2 and 3 here); -1 for a text that
// is no such number (no point, exponents, letters, blanks).
int neededDecimals(std::string_view text);

// Cuts a plain decimal number with more than `decimals` decimals down to that
// many (the point goes too at 0), its sources with it. Cuts only zeros when
// `decimals` is at least what the number needs.
void cutDecimals(ShownValue& v, int decimals);

}  // namespace view
