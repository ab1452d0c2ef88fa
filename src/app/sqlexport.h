// The export into SQL: an SQLite database (--export=sqlite -o OUT.db) or SQL
// statements (--export=sql), one table per FILE.
#pragma once

#include <string>
#include <vector>

#include "app/cmdline.h"
#include "platform/pool.h"

namespace sqlexport {

// The SQL table name for the table at `path`: its file name without the
// extension ("data/cust.dbf" is "cust").
std::string tableNameFor(const std::string& path);

// Writes the records each table of `tables` gives (the records --export
// chooses, deleted ones with --deleted and a first column _deleted) as one SQL
// table per table, named --table NAME (one table only) or after the file: into
// the SQLite database options.output (created when it is not there; a table of
// that name already in it is an error unless --replace, which drops it first),
// rows in chunks of about 4 MiB of records, a transaction each; or as SQL text
// on standard output, CREATE TABLE and INSERTs of 500 rows in one transaction,
// in options.dialect (the INSERTs of a table without memo fields formatted in
// pieces on `workers`, written in order). A table that does not open, or cannot
// be added, is one line on stderr and the others go on. The SQLite rows are
// made on `workers` (the program's pool; nullptr: on this thread) a chunk at a
// time; runs of small tables are worked on at once, each a job of the pool
// (sqltables), in the same order and with the same outcome. Returns 2 when any
// table failed (or with --strict a memo could not be read), else 0 when a
// record was written, else 1.
int run(const cmdline::Options& options, const std::vector<std::string>& tables, pool::Pool* workers);

}  // namespace sqlexport
