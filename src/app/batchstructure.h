// --structure over any number of tables: each table's structure (the Help
// screen's lines, or one JSON object) made as a job of the worker pool in the
// table's own code page, written in the order the tables were given.
#pragma once

#include <string>
#include <vector>

#include "platform/pool.h"

namespace batchstructure {

// One table's structure as --structure writes it.
struct Structure {
  std::string out;     // for standard output
  std::string errors;  // its line for standard error when it failed
  bool failed = false; // the table does not open, or (lines) is no table
};

// The structure of the table at `path`. Lines: the Help screen's lines, each
// ended by "\n", in the table's bytes; to a `terminal` as UTF-8 glyphs of the
// table's code page, the path as the screen shows it. With `json`: one JSON
// object on one line: file, version, last_update, records (as stored),
// records_held, header_length, record_length, code_page and code_page_source,
// memo_file (null for none), index_files (the .cdx and .mdx beside it) and
// fields (name, type, width, decimals each; names decoded from the table's
// code page). A table that does not open is its one line ("virelo: PATH:
// REASON (error N)"), and so is a file that is no table, for the lines.
// Safe on any thread, for any number of tables at once, while no other thread
// changes the command-line page; reads neither the active code page nor the
// view's state. A table that cannot be read after it opened is fatal (status 2).
Structure structureOf(const std::string& path, bool json, bool terminal);

// Writes the structures of `paths` to standard output in their order (each
// table's error line on standard error in its place, after the output before
// it), made on as many threads of `workers` as a search uses (this thread
// alone when nullptr). Each table's output goes by files::writeOutput and
// files::outputStatus. Returns 2 when any table failed or a write failed,
// else 0.
int printStructures(const std::vector<std::string>& paths, bool json, pool::Pool* workers);

}  // namespace batchstructure
