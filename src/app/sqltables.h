// Many tables into SQL at once: the SQLite and SQL text export of a run of
// small tables, each table's job on a thread of the worker pool (in its own
// code page), written in the order the tables were given: the SQL text to
// standard output, the SQLite rows through the one connection to the database.
#pragma once

#include <string>
#include <vector>

#include "app/cmdline.h"
#include "platform/pool.h"
#include "platform/sqlitedb.h"

namespace sqltables {

// True when `options` ask for the SQL export (SQLite or SQL text), which
// works on its small tables at once, with or without a search, sort, condition
// or index order (each table's search a value of its own, on its job's thread).
bool parallelExport(const cmdline::Options& options);

// Tables of at most this many bytes are jobs of their own, several at once (a
// job makes its SQL text or its chunks on its one thread); a larger one is
// exported alone in its turn, its text or chunks made on all the pool's
// threads.
constexpr long long smallTableBytes = 8ll << 20;

// True when the file at `path` is small enough for a job of its own (or does
// not open).
bool smallTable(const std::string& path);

// Exports the tables paths[first .. last) (small ones, as smallTable takes
// them) as the SQL export does one table after another (the records --export
// chooses, in its order; deleted ones with --deleted): into `db` when it is not
// nullptr (the table of each named after its file; one that is there already is
// an error unless --replace, which drops it first; the rows in chunks of about
// 4 MiB of records, a transaction each), else as SQL text on standard output
// (BEGIN, CREATE TABLE, INSERTs of `rowsPerInsert` rows, COMMIT) in
// options.dialect. Each table is a job on a thread of `workers` (or of this
// thread, when no thread has taken it yet): its records read, its values made
// into text or into chunks' databases in memory; jobs run ahead of the writing
// by a bounded amount each (8 MB of text, one chunk). The output, the tables'
// rows and each table's lines on standard error (a table that does not open or
// is no table, a search, sort or condition that does not read, a table that is
// there already, memo warnings) come in the order of paths. Adds each table's
// status (0 written, 1 none, 2 failed; 2 with --strict for memos that could not
// be read) to `statuses`. A write to standard output that fails ends the run
// with its status as files::outputStatus gives it (returned; 0 otherwise); a
// table that cannot be read once its records are read ends the program (status
// 5): in its turn without a search, sort, condition or index order, else at
// once.
int exportTables(const cmdline::Options& options, const std::vector<std::string>& paths, size_t first, size_t last,
                 sqlitedb::Db* db, int64_t rowsPerInsert, pool::Pool* workers, std::vector<int>& statuses);

}  // namespace sqltables
