#include "app/sqlexport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/batch.h"
#include "app/batchrun.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "platform/sqlitedb.h"
#include "print/export_sql.h"
#include "print/export_typed.h"
#include "table/table.h"

namespace sqlexport {
namespace {

// This module keeps no state: each run is made from its options.

constexpr int64_t rowsPerTransaction = 100000;  // SQLite: rows committed at a time
constexpr int64_t rowsPerInsert = 500;          // SQL text: rows in one INSERT
constexpr size_t batchRecords = 16384;          // SQLite: records gathered before their values are made
constexpr int64_t chunkRecords = 1024;          // records whose values one thread makes at a time

void report(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "virelo: %s: %s\n", files::messageText(what).c_str(), files::messageText(why).c_str());
}


// The outcome of one table: 0 written, 1 nothing written, 2 failed.
struct Result {
  int status = 1;
  bool memoLost = false;
};

// One table into the open database.
Result toSqlite(sqlitedb::Db& db, const cmdline::Options& o, const std::string& path, const std::string& name,
                pool::Pool* workers) {
  Result result;
  const batch::FindRequest r = batchrun::requestFor(o, path, false);
  table::Table tb;
  if (!batch::openRequest(tb, r)) {
    result.status = 2;
    return result;
  }
  typed::Layout layout = typed::layoutOf(tb, o.deleted);
  std::string err;
  bool exists = false;
  if (!sqlitedb::tableExists(db, name, &exists, &err)) {
    report(db.path, err);
    result.status = 2;
    return result;
  }
  if (exists && !o.replace) {
    report(db.path, "a table \"" + name + "\" is there already (--replace replaces it)");
    result.status = 2;
    return result;
  }
  std::string create = sqltext::createTable(name, layout, sqltext::Dialect::sqlite);
  if (exists) create = "DROP TABLE " + sqltext::identifier(name) + ";\n" + create;
  std::string insert = "INSERT INTO " + sqltext::identifier(name) + " VALUES (";
  for (size_t i = 0; i < layout.columns.size(); ++i) insert += i ? ",?" : "?";
  insert += ")";
  sqlitedb::Statement st;
  if (!sqlitedb::exec(db, "BEGIN;\n" + create, &err) || !sqlitedb::prepare(db, insert, st, &err)) {
    report(db.path, err);
    sqlitedb::exec(db, "ROLLBACK;", nullptr);
    result.status = 2;
    return result;
  }
  // Records are gathered a batch at a time; their values are made on the pool's
  // threads, a chunk each, and then inserted in order on this one.
  const size_t length = tb.tableInfo().recordLength;
  std::vector<unsigned char> batchBytes;
  std::vector<size_t> sizes;
  std::vector<std::vector<typed::Value>> rows(batchRecords);
  std::vector<int64_t> unread((batchRecords + chunkRecords - 1) / chunkRecords, 0);
  int64_t memosUnread = 0;
  int64_t inTransaction = 0;
  bool ok = true;
  const auto insertBatch = [&]() {
    const int64_t count = static_cast<int64_t>(sizes.size());
    const int64_t chunks = (count + chunkRecords - 1) / chunkRecords;
    const auto makeChunk = [&](int64_t c) {
      const int64_t end = std::min<int64_t>(count, (c + 1) * chunkRecords);
      for (int64_t k = c * chunkRecords; k < end; ++k)
        typed::recordValues(layout, batchBytes.data() + static_cast<size_t>(k) * length, sizes[static_cast<size_t>(k)],
                            rows[static_cast<size_t>(k)], unread[static_cast<size_t>(c)]);
    };
    if (workers != nullptr && chunks > 1)
      pool::forEach(*workers, workers->size + 1, chunks, makeChunk);
    else
      for (int64_t c = 0; c < chunks; ++c) makeChunk(c);
    for (int64_t k = 0; ok && k < count; ++k) {
      const std::vector<typed::Value>& values = rows[static_cast<size_t>(k)];
      for (size_t i = 0; i < values.size(); ++i) {
        const typed::Value& v = values[i];
        const int p = static_cast<int>(i) + 1;
        switch (v.kind) {
          case typed::Kind::null: sqlitedb::bindNull(st, p); break;
          case typed::Kind::integer: sqlitedb::bindInteger(st, p, v.integer); break;
          case typed::Kind::real: sqlitedb::bindReal(st, p, v.real); break;
          case typed::Kind::text: sqlitedb::bindText(st, p, v.bytes.data(), v.bytes.size()); break;
          case typed::Kind::bytes: sqlitedb::bindBytes(st, p, v.bytes.data(), v.bytes.size()); break;
        }
      }
      ok = sqlitedb::step(db, st, &err);
      if (ok && ++inTransaction == rowsPerTransaction) {
        ok = sqlitedb::exec(db, "COMMIT; BEGIN;", &err);
        inTransaction = 0;
      }
    }
    batchBytes.clear();
    sizes.clear();
  };
  const bool keepDeleted = o.deleted && !o.skipDeleted;
  const int64_t taken = batch::walkRecords(tb, r, keepDeleted, workers, [&](const unsigned char* record, size_t size) {
    const size_t at = batchBytes.size();
    batchBytes.resize(at + length, ' ');
    std::memcpy(batchBytes.data() + at, record, std::min(size, length));
    sizes.push_back(std::min(size, length));
    if (sizes.size() == batchRecords) insertBatch();
    return ok;
  });
  if (ok && !sizes.empty()) insertBatch();
  for (const int64_t n : unread) memosUnread += n;
  sqlitedb::finalize(st);
  if (ok) ok = sqlitedb::exec(db, "COMMIT;", &err);
  if (!ok) {
    report(db.path, err);
    sqlitedb::exec(db, "ROLLBACK;", nullptr);
    result.status = 2;
    return result;
  }
  result.memoLost = batch::warnUnreadMemos(tb, memosUnread);
  table::closeTable(tb);
  result.status = taken > 0 ? 0 : 1;
  return result;
}

// One table as SQL text on standard output.
Result toSqlText(const cmdline::Options& o, const std::string& path, const std::string& name, pool::Pool* workers) {
  Result result;
  const sqltext::Dialect dialect =
      o.dialect == cmdline::Dialect::postgres ? sqltext::Dialect::postgres : sqltext::Dialect::sqlite;
  const batch::FindRequest r = batchrun::requestFor(o, path, false);
  table::Table tb;
  if (!batch::openRequest(tb, r)) {
    result.status = 2;
    return result;
  }
  typed::Layout layout = typed::layoutOf(tb, o.deleted);
  int err = 0;
  std::string out = "BEGIN;\n";
  if (o.replace) out += "DROP TABLE IF EXISTS " + sqltext::identifier(name) + ";\n";
  out += sqltext::createTable(name, layout, dialect);
  const std::string insert = "INSERT INTO " + sqltext::identifier(name) + " VALUES\n";
  std::vector<typed::Value> values;
  int64_t memosUnread = 0;
  int64_t inInsert = 0;
  bool ok = true;
  const bool keepDeleted = o.deleted && !o.skipDeleted;
  const int64_t taken = batch::walkRecords(tb, r, keepDeleted, workers, [&](const unsigned char* record, size_t size) {
    typed::recordValues(layout, record, size, values, memosUnread);
    out += inInsert == 0 ? insert : std::string(",\n");
    sqltext::appendRow(out, values, layout, dialect);
    if (++inInsert == rowsPerInsert) {
      out += ";\n";
      inInsert = 0;
    }
    if (out.size() >= (size_t{256} << 10)) {
      ok = files::writeOutput(stdout, out, err);
      out.clear();
    }
    return ok;
  });
  if (inInsert > 0) out += ";\n";
  out += "COMMIT;\n";
  if (ok) ok = files::writeOutput(stdout, out, err);
  result.memoLost = batch::warnUnreadMemos(tb, memosUnread);
  table::closeTable(tb);
  result.status = files::outputStatus(taken > 0 ? 0 : 1, ok ? 0 : err);
  return result;
}

}  // namespace

std::string tableNameFor(const std::string& path) {
  const files::SplitPath parts = files::splitPath(path);
  return parts.name.empty() ? parts.ext : parts.name;
}

int run(const cmdline::Options& o, const std::vector<std::string>& tables, pool::Pool* workers) {
  if (!o.tableName.empty() && tables.size() != 1) {
    std::fprintf(stderr, "virelo: --table names the table of one FILE\n");
    return 2;
  }
  const bool toDb = o.exportTarget == cmdline::ExportTarget::sqlite;
  sqlitedb::Db db;
  std::string err;
  if (toDb && !sqlitedb::open(db, o.output, &err)) {
    report(o.output, err);
    return 2;
  }
  bool failed = false, any = false;
  for (const std::string& path : tables) {
    const int openErr = files::openError(path);
    if (openErr != 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "virelo: %s: %s (error %d)\n", files::messageText(path).c_str(), std::strerror(openErr),
                   openErr);
      failed = true;
      continue;
    }
    const std::string name = o.tableName.empty() ? tableNameFor(path) : o.tableName;
    const Result r = toDb ? toSqlite(db, o, path, name, workers) : toSqlText(o, path, name, workers);
    progress::tableDone();
    if (r.status == 2 || (r.memoLost && o.strict)) failed = true;
    if (r.status == 0) any = true;
  }
  sqlitedb::close(db);
  return failed ? 2 : any ? 0 : 1;
}

}  // namespace sqlexport
