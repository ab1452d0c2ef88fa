// The export's typed values, for SQL tables: each field of a record as a null,
// an integer, a double, a text (UTF-8) or bytes, by the column type of its
// field type (fieldtypes::SqlType), with the same rules as the text export:
//
//   C, V    text, trailing blanks and NULs cut
//   N       an integer without decimals, a double with them (a number that does
//           not fit, or is no number, stays text); blank and all "*" null
//   F, B, O a double (B in Visual FoxPro tables, O in dBASE 7 ones)
//   I, +    an integer
//   Y       text of the exact decimal (1234.5678) for a NUMERIC column
//   D       text YYYY-MM-DD; blank and 00000000 null; no date: text as stored
//   T, @    text in ISO 8601 (milliseconds when not zero); empty null
//   L       integer 1 or 0; ?, blank and anything else null
//   M       the memo's whole text; no memo an empty text; a memo that cannot be
//           read null (counted)
//   G, P, B (memo block), Q, W, _NullFlags  bytes: a memo's bytes as stored, or
//           the field's own bytes
//   other types  the text the record view shows, empty null
// A Visual FoxPro .NULL. is null. Text is decoded from the layout's code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "table/fieldtypes.h"
#include "table/table.h"

namespace typed {

enum class Kind : uint8_t { null, integer, real, text, bytes };

// One value of a record.
struct Value {
  Kind kind = Kind::null;  // what it holds
  int64_t integer = 0;     // for Kind::integer
  double real = 0;         // for Kind::real
  std::string bytes;       // for Kind::text (UTF-8) and Kind::bytes
};

// One column of the SQL table.
struct Column {
  std::string name;                                 // unique (case-blind), UTF-8
  fieldtypes::SqlType type = fieldtypes::SqlType::text;  // the column's type
  int field = 0;                                    // the field it comes from (0: the deleted column)
  size_t offset = 0;                                // the field's first byte in the record
  size_t width = 0;                                 // its bytes
  int wholeDigits = 0;                              // N: digits before the point it can hold
};

// The columns of one table's export and what they need.
struct Layout {
  const table::Table* table = nullptr;  // the table (its fields and memo file)
  codepage::Page page;                  // the code page its text is decoded from
  std::vector<Column> columns;          // the deleted column first when asked for, then the fields
  size_t reach = 1;                     // record bytes the fields cover, the deletion flag included
};

// The columns of `tb` (its header read, its memo file open when it has one),
// its text in code page `page` (the table's); with withDeleted a first column
// "_deleted" (INTEGER 1 or 0). Names as the text export makes them: decoded
// from that page, FIELDn for an empty one, _2, _3, ... for one an earlier
// column has (case-blind). Safe on any thread, whatever page is active.
Layout layoutOf(const table::Table& tb, bool withDeleted, codepage::Page page);

// layoutOf in the active code page (a table whose page is in force).
Layout layoutOf(const table::Table& tb, bool withDeleted);

// The values of one record (`size` bytes from its deletion flag; bytes past
// it read as blanks) into `values`, one per column (resized to fit); each memo
// value made null because it could not be read adds 1 to `memosUnread`. Never
// reads outside record[0 .. size). Threads may make values of one layout at
// once, each into values and a count of its own.
void recordValues(const Layout& layout, const unsigned char* record, size_t size, std::vector<Value>& values,
                  int64_t& memosUnread);

}  // namespace typed
