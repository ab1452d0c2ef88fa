// The batch modes over many tables: --structure, --find and --export with any
// number of FILE arguments (tables, directories, masks; tablelist::expand).
#pragma once

#include "app/batch.h"
#include "app/cmdline.h"
#include "platform/pool.h"

namespace batchrun {

// The request of the options' search, range, order, sort and filter for the
// table at `path`; `prefix`: its --find lines start with the path and ":".
batch::FindRequest requestFor(const cmdline::Options& options, const std::string& path, bool prefix);

// Runs the batch mode of `options` (action structure, find or exportData) over
// every table its FILEs name, output in the order given: the structures, and
// runs of small tables of --find and the text exports, at once on `workers`
// (batchstructure, batchtables), a larger table alone with the pool on it. A
// table that cannot be opened is one line on stderr ("virelo: PATH: REASON
// (error N)") and the others go on. With more than one table (or
// --with-filename) the lines of --find start with the table's name and ":",
// -c gives NAME:COUNT, and JSON Lines get a first key "_file". Returns 2 when
// any table failed (or an output error), else 0 when a record was written or
// found (for --structure: 0), else 1; --strict makes a memo that could not be
// read a failure. `workers` is the program's worker pool (the export's walk
// runs on it).
int run(const cmdline::Options& options, pool::Pool* workers);

}  // namespace batchrun
