// The field types: one row per type letter (two where the table's version
// changes what the letter means) with everything the program does by type: the
// type word, the decoder of the shown value, how the export writes it, whether
// it points into the memo file, whether it is a number. A type is added by
// adding its row to the table in fieldtypes.cpp.
//
// Version-dependent letters: B is an 8-byte double in Visual FoxPro tables
// (0x30, 0x31, 0x32) and a memo block number in every other table; I is
// big-endian with the top bit flipped in dBASE 7 tables (0x04, 0x8C) and
// little-endian elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/header.h"
#include "table/values.h"

namespace fieldtypes {

// The tables a row is for.
enum class Tables : uint8_t {
  all,           // any table (a row for the letter before it wins where it applies)
  visualFoxPro,  // Visual FoxPro tables only
  dbase7,        // dBASE 7 tables only
};

// How the export writes a field's value.
enum class ExportKind : uint8_t {
  text,      // the bytes as text, trailing blanks cut
  number,    // the bytes as a number in its plain form (blank: empty)
  date,      // YYYYMMDD as YYYY-MM-DD (blank: empty; no date: as stored)
  logical,   // true or false (? and blank: empty)
  memoText,  // the memo's text, whole
  shown,     // the value the record view shows (a number as a number when numeric)
};

// The column type a field's values take in an SQL table.
enum class SqlType : uint8_t {
  text,       // TEXT
  integer,    // INTEGER
  real,       // REAL (a double)
  numeric,    // NUMERIC (an exact decimal)
  blob,       // BLOB: the bytes as stored
  logical,    // INTEGER 0 or 1
  byDecimals, // INTEGER without decimals, REAL with them (N)
};

// The shown value of a field from its stored bytes [p, p + n); d is its descriptor.
using Decoder = values::FieldValue (*)(const table::FieldDesc& d, const uint8_t* p, size_t n);

// Everything the program does by type, for one type letter.
struct FieldType {
  uint8_t letter = 0;                       // the type letter as stored; 0 for the unknown row
  Tables tables = Tables::all;              // the tables this row is for
  const char* word = nullptr;               // the type word ("Character"); nullptr: none
  Decoder decode = nullptr;                 // the shown value; nullptr: `label`, else nothing
  const char* label = nullptr;              // the shown value of a block number ("[MEMO]")
  ExportKind exportKind = ExportKind::shown;  // how the export writes it
  bool memo = false;                        // its bytes are a block number of the memo file
  bool numeric = false;                     // its value is a number
  bool decimals = false;                    // its decimals byte means something
  bool inBrowseForm = false;                // the browse form of printing prints it
  Decoder exportDecode = nullptr;           // the exported value where it is not the shown
                                            //   one (nullptr: decode); for `shown` only
  SqlType sqlType = SqlType::text;          // its column type in an SQL table
};

// The row of type letter `letter` in a table of version byte `version`; for a
// letter without one, a row with no word, no decoder, no label, not memo, not
// numeric, exported as shown (an empty value). Constant time.
const FieldType& typeOf(uint8_t letter, uint8_t version);

// The label of the letter's memo block ("[GENERAL]" for G, "[BINARY]" for B),
// "[MEMO]" for a letter that has no memo row.
const char* memoLabel(uint8_t letter);

}  // namespace fieldtypes
