// The export's values: a record's fields, by their type, as the exported text
// of each column, written into lines held in memory. The values part is
// export_values.cpp; see export_format.h for the export's parts. Nothing outside
// src/print includes this file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "table/table.h"

namespace exporter::detail {

// Lines being made: the output held and the record being written. The export
// has one; each worker of a parallel walk has its own.
struct Lines {
  std::string out;                     // output held; its size is its capacity
  size_t used = 0;                     // bytes of `out` in use
  std::vector<unsigned char> scratch;  // the record being written, padded with blanks around it
  std::vector<unsigned char> piece;    // a text made here or a piece of memo text, padded
  bool held = false;                   // a worker's: nothing goes out from here, memo text included
  bool overflowed = false;             // held grew past the worker's bound: the writer makes it again
};

// Makes room in L for `bytes` more past what it holds, plus slack.
void ensureRoom(Lines& L, size_t bytes);

// Makes the columns of the table whose header was read last (table::tableInfo
// and table::field), the deleted column first when withDeleted, and sets
// `header` to the header line. REQUIRES: setRules.
void prepareColumns(const table::Table& tb, bool withDeleted, std::string& header);

// The most bytes one record's line can take (memo text aside, which makes room
// for itself). REQUIRES: prepareColumns.
size_t lineBound();

// Memo values since prepareColumns that could not be read (no memo file, or a
// memo that is not there as its field says) and were written empty.
int64_t memosUnread();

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
