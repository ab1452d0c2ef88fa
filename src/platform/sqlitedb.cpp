#include "platform/sqlitedb.h"

#include <sqlite3.h>
#include <unistd.h>

namespace sqlitedb {
namespace {

// This module keeps no state: every database is a value passed in.

bool failed(Db& db, std::string* err) {
  if (err != nullptr) *err = db.handle != nullptr ? sqlite3_errmsg(db.handle) : "cannot open the database";
  return false;
}

}  // namespace

bool open(Db& db, const std::string& path, std::string* err) {
  close(db);
  // No count of the library's memory: its counter takes a lock on every
  // allocation. Only takes effect before the library's first use; else nothing.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  db.path = path;
  // A new file needs no rollback journal: a load that fails leaves a file to throw away.
  const bool fresh = ::access(path.c_str(), F_OK) != 0;
  // URIs are on (shared databases in memory are attached by one), so a path
  // that would read as one is made plainly a path.
  const std::string file = path.rfind("file:", 0) == 0 ? "./" + path : path;
  const int rc = sqlite3_open_v2(file.c_str(), &db.handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                                 nullptr);
  if (rc != SQLITE_OK) {
    failed(db, err);
    close(db);
    return false;
  }
  // A database that is not one shows here, on its first read.
  std::string setup =
      "PRAGMA synchronous=OFF; PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY; PRAGMA main.locking_mode=EXCLUSIVE; ";
  setup += fresh ? "PRAGMA page_size=65536; PRAGMA journal_mode=OFF;" : "PRAGMA journal_mode=MEMORY;";
  return exec(db, setup, err);
}

std::string sharedUri(const std::string& name) { return "file:" + name + "?vfs=memdb"; }

bool openShared(Db& db, const std::string& name, std::string* err) {
  close(db);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  db.path = name;
  const int rc = sqlite3_open_v2(sharedUri(name).c_str(), &db.handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                                 nullptr);
  if (rc != SQLITE_OK) {
    failed(db, err);
    close(db);
    return false;
  }
  return exec(db, "PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", err);
}

void close(Db& db) {
  if (db.handle != nullptr) sqlite3_close(db.handle);
  db.handle = nullptr;
}

bool exec(Db& db, const std::string& sql, std::string* err) {
  char* message = nullptr;
  if (sqlite3_exec(db.handle, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (err != nullptr) *err = message != nullptr ? message : sqlite3_errmsg(db.handle);
  sqlite3_free(message);
  return false;
}

bool tableExists(Db& db, const std::string& name, bool* exists, std::string* err) {
  Statement st;
  if (!prepare(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE", st,
               err))
    return false;
  bindText(st, 1, name.data(), name.size());
  const int rc = sqlite3_step(st.stmt);
  *exists = rc == SQLITE_ROW;
  finalize(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(db, err);
  return true;
}

bool prepare(Db& db, const std::string& sql, Statement& st, std::string* err) {
  finalize(st);
  if (sqlite3_prepare_v2(db.handle, sql.c_str(), static_cast<int>(sql.size()), &st.stmt, nullptr) != SQLITE_OK)
    return failed(db, err);
  return true;
}

void bindNull(Statement& st, int i) { sqlite3_bind_null(st.stmt, i); }
void bindInteger(Statement& st, int i, int64_t v) { sqlite3_bind_int64(st.stmt, i, v); }
void bindReal(Statement& st, int i, double v) { sqlite3_bind_double(st.stmt, i, v); }
void bindText(Statement& st, int i, const char* text, size_t n) {
  sqlite3_bind_text64(st.stmt, i, text, n, SQLITE_STATIC, SQLITE_UTF8);
}
void bindBytes(Statement& st, int i, const void* bytes, size_t n) {
  sqlite3_bind_blob64(st.stmt, i, bytes, n, SQLITE_STATIC);
}

bool step(Db& db, Statement& st, std::string* err) {
  const int rc = sqlite3_step(st.stmt);
  sqlite3_reset(st.stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return failed(db, err);
  return true;
}

void finalize(Statement& st) {
  if (st.stmt != nullptr) sqlite3_finalize(st.stmt);
  st.stmt = nullptr;
}

}  // namespace sqlitedb
