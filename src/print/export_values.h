// The export's values: a record's fields, by their type, as the exported text
// of each column, written into lines held in memory. The values part is
// export_values.cpp; see export_format.h for the export's parts. Nothing outside
// src/print includes this file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "print/export_format.h"
#include "table/fieldtypes.h"
#include "table/table.h"

namespace exporter::detail {

// How a column's bytes become its value: the deleted column's, or the export
// kind of its field's type (fieldtypes::ExportKind).
enum class Kind : uint8_t {
  deleted,  // the record's deletion flag as true/false
  text,     // the bytes as text
  number,   // a number in its plain form
  date,     // YYYY-MM-DD
  logical,  // true or false
  memo,     // the memo's text, whole
  decoded,  // the text the record view shows for it
};

// One column of the output.
struct Column {
  Kind kind = Kind::text;  // how its value is made
  size_t offset = 0;       // first byte of the field in the record
  size_t width = 0;        // bytes of the field
  table::FieldDesc desc;   // the field's descriptor
  bool numeric = false;    // a decoded value is a number (I, +, B, O, Y)
  bool memoBlock = false;  // the field holds a block number of the memo file
  fieldtypes::Decoder exportDecode = nullptr;  // the exported value, when not the shown one
  std::string prefix;      // written before the value: separator, or the JSON key
  char shortPrefix[16] = {};  // the prefix again, padded, when it is at most 16 bytes
};

// The columns of one export (set by prepareColumns).
struct Values {
  const table::Table* table = nullptr;  // the table being exported (prepareColumns)
  std::vector<Column> columns;       // in output order
  Format format = Format::csv;       // what is written
  size_t recordReach = 0;            // one past the last record byte a field reads
  size_t lineBound = 0;              // the most bytes one record's line can take
  uint8_t version = 0;               // the table's version byte
  size_t nullFlagsOffset = 0;        // record position of the _NullFlags field's bytes
  size_t nullFlagsWidth = 0;         // their count, 0 when the table has none
  std::atomic<int64_t> memosUnread{0};  // memo values that could not be read (written empty)
};


struct JobState;

// Lines being made: the output held and the record being written. The export
// has one; each worker of a parallel walk has its own.
struct Lines {
  std::string out;                     // output held; its size is its capacity
  size_t used = 0;                     // bytes of `out` in use
  std::vector<unsigned char> scratch;  // the record being written, padded with blanks around it
  std::vector<unsigned char> piece;    // a text made here or a piece of memo text, padded
  bool held = false;                   // a worker's: nothing goes out from here, memo text included
  bool overflowed = false;             // held grew past the worker's bound: the writer makes it again
  JobState* job = nullptr;             // the export the lines are made for
  const Rules* rules = nullptr;        // its format rules
  Values* values = nullptr;            // its columns
};

// Makes room in L for `bytes` more past what it holds, plus slack.
void ensureRoom(Lines& L, size_t bytes);

// Makes the columns of the table whose header was read last (table::tableInfo
// and table::field) into V, the deleted column first when withDeleted, and sets
// `header` to the header line. REQUIRES: setRules(R).
void prepareColumns(Values& V, const Rules& R, const table::Table& tb, bool withDeleted, std::string& header);

// The most bytes one record's line can take (memo text aside, which makes room
// for itself). REQUIRES: prepareColumns.
size_t lineBound(const Values& V);

// Memo values since prepareColumns that could not be read (no memo file, or a
// memo that is not there as its field says) and were written empty.
int64_t memosUnread(const Values& V);

// Appends the line of the record (`size` bytes from the deletion flag on; a
// field byte past `size` reads as a blank) to L's output. Never reads outside
// record[0 .. size). A memo's text may flush L inside the line (flushFullBlock).
// REQUIRES: prepareColumns.
void appendLine(Lines& L, const unsigned char* record, size_t size);

// ---- Output (export.cpp) ----

// When lines go to a stream and L holds a block or more, writes it out (a
// failure is kept as the export's write error) and empties L; otherwise nothing.
void flushFullBlock(Lines& L);

}  // namespace exporter::detail
