// Many tables exported at once: the CSV, TSV and JSON Lines export of a run of
// tables, each table's job on a thread of the worker pool, the output written
// in the order the tables were given.
#pragma once

#include <string>
#include <vector>

#include "app/cmdline.h"
#include "platform/pool.h"

namespace batchtables {

// True when the export of `options` can work on its tables at once: a text
// format (csv, tsv, jsonl) with no search text, sort, condition or index order
// (those go through the viewer's search, one table at a time).
bool parallelExport(const cmdline::Options& options);

// Tables of at most this many bytes are exported as jobs of their own, several
// at once; a larger one is exported alone, its blocks formatted on the pool.
constexpr long long smallTableBytes = 64ll << 20;

// True when the file at `path` is small enough for a job of its own (or does
// not open).
bool smallTable(const std::string& path);

// Exports the tables paths[first .. last) (each at most smallTableBytes) as
// the batch export does one table (its header line, its records, deleted ones
// with --deleted; --first and --last; the _file key when `prefix`), each table
// a job on a thread of `workers` (or of this thread, when no thread has taken
// it yet), and writes their output to standard output in the order of paths,
// each table's lines on standard error (one that cannot be opened or is no
// table, memo warnings) after its output. Jobs may run ahead of the writing by
// a bounded amount of output each. Adds each table's status (0 written, 1 none,
// 2 failed; 2 with --strict for memos that could not be read) to `statuses`.
// A write that fails ends the run with its status as files::outputStatus
// gives it (returned; 0 otherwise).
int exportTables(const cmdline::Options& options, const std::vector<std::string>& paths, size_t first, size_t last,
                 bool prefix, pool::Pool* workers, std::vector<int>& statuses);

}  // namespace batchtables
