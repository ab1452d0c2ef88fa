// Many tables worked on at once: a run of tables, each table's job (its
// export, its search) on a thread of the worker pool, the output written in
// the order the tables were given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "platform/pool.h"
#include "print/export.h"

namespace batchtables {

// One table's work in a run: given the table's path, it writes the table's
// output through `out` (in order, in pieces; `out` refusing them ends the
// work) and its lines for standard error into `errors`, and returns the
// table's status (0 written or found, 1 nothing, 2 failed). It runs on a
// thread of the pool or on the writing thread, alongside other tables' work:
// it calls no function of the pool, changes no state of the process (the
// code page and fold in force, the fatal status) and touches no terminal.
using TableWork = std::function<int(const std::string& path, const exporter::Sink& out, std::string& errors)>;

// True when the export of `options` can work on its tables at once with
// plainExport: a text format (csv, tsv, jsonl) with no search text, sort,
// condition, index order or field (whose name each table must have).
bool parallelExport(const cmdline::Options& options);

// The work of the plain export of `options` (parallelExport): a table's header
// line, its records (deleted ones with --deleted; --first and --last; the
// _file key when `prefix`), in the table's own code page, and the memo warning
// in its lines.
TableWork plainExport(const cmdline::Options& options, bool prefix);

// Tables of at most this many bytes are worked on as jobs of their own, several
// at once; a larger one is worked on alone, with the pool on it.
constexpr long long smallTableBytes = 64ll << 20;

// True when the file at `path` is small enough for a job of its own (or does
// not open).
bool smallTable(const std::string& path);

// Runs `work` on each of the tables paths[first .. last) (each at most
// smallTableBytes), each a job on a thread of `workers` (or of this thread,
// when no thread has taken it yet), and writes their output to standard
// output in the order of paths, each table's lines for standard error after
// its output. A table that does not open is its one line ("virelo: PATH:
// REASON (error N)", status 2) without its work. Jobs may run ahead of the
// writing by a bounded amount of output each. Adds each table's status to
// `statuses`. A write that fails ends the run with its status as
// files::outputStatus gives it (returned; 0 otherwise).
int runTables(const std::vector<std::string>& paths, size_t first, size_t last, const TableWork& work,
              pool::Pool* workers, std::vector<int>& statuses);

}  // namespace batchtables
