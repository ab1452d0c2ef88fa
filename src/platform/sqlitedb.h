// An SQLite database written through the SQLite library: open or create it,
// run statements, and insert rows through a prepared statement. Every call
// reports failure as false with the library's message in `err`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitedb {

struct Db {
  sqlite3* handle = nullptr;  // the open database, nullptr when closed
  std::string path;           // the path it was opened by
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;  // the prepared statement, nullptr when none
};

// Opens the database file `path` for writing, creating it when it is not
// there, set up for a bulk load by one thread (no syncs; the rollback journal
// in memory, none for a new file; a lock of its own for the whole load). Any
// path is a file's: one that starts "file:" is not taken as a URI.
bool open(Db& db, const std::string& path, std::string* err);

// Opens (creating it) the database in memory called `name` (starting "/"), which
// every connection of this process that opens or attaches it by that name
// shares, and which lives until its last connection closes. Set up for a bulk
// load: no journal, pages of 64 KiB. A connection is used by one thread at a
// time; different connections may be used by different threads at once.
bool openShared(Db& db, const std::string& name, std::string* err);

// The name to ATTACH a database that openShared opened by `name`.
std::string sharedUri(const std::string& name);

// Closes the database (finalize every statement first). Safe when closed.
void close(Db& db);

// Runs one or more statements that return no rows.
bool exec(Db& db, const std::string& sql, std::string* err);

// Whether a table named `name` (compared as SQLite compares names) is there.
bool tableExists(Db& db, const std::string& name, bool* exists, std::string* err);

// Prepares `sql` (one statement with ? parameters).
bool prepare(Db& db, const std::string& sql, Statement& st, std::string* err);

// Binds parameter i (from 1) of the statement. Text and bytes are not copied:
// they must stay as they are until the statement's step.
void bindNull(Statement& st, int i);
void bindInteger(Statement& st, int i, int64_t v);
void bindReal(Statement& st, int i, double v);
void bindText(Statement& st, int i, const char* text, size_t n);
void bindBytes(Statement& st, int i, const void* bytes, size_t n);

// Runs the bound statement to its end and resets it for the next row.
bool step(Db& db, Statement& st, std::string* err);

// Releases the statement. Safe when none.
void finalize(Statement& st);

}  // namespace sqlitedb
