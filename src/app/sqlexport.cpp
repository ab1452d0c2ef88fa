#include "app/sqlexport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/batch.h"
#include "app/batchrun.h"
#include "app/sqltables.h"
#include "app/sqlitefeed.h"
#include "platform/files.h"
#include "platform/pool.h"
#include "platform/progress.h"
#include "platform/sqlitedb.h"
#include "print/export_sql.h"
#include "print/export_typed.h"
#include "search/workers.h"
#include "table/table.h"

namespace sqlexport {
namespace {

// This module keeps no state: each run is made from its options.

constexpr int64_t rowsPerInsert = 500;  // SQL text: rows in one INSERT
constexpr size_t blockBytes = size_t{256} << 10;  // SQL text: records formatted as one piece, about
constexpr size_t batchBytes = size_t{16} << 20;   // SQL text: records gathered before their pieces are formatted

// Records of a table gathered to be made into SQL text on a thread of the
// pool, a whole number of INSERTs, and that text.
struct TextBlock {
  std::vector<unsigned char> bytes;  // the records, the record length each
  std::vector<size_t> sizes;         // each record's own size
  std::vector<typed::Value> values;  // one row's values, kept for their room
  std::string text;                  // the rows' INSERTs
  int64_t memosUnread = 0;           // memo values made null
};

// The INSERTs of block b's rows: `insert` before each run of rowsPerInsert,
// ";" after it. Safe on any thread for a block of its own.
void formatBlock(TextBlock& b, const typed::Layout& layout, sqltext::Dialect dialect, const std::string& insert,
                 size_t length) {
  b.text.clear();
  for (size_t k = 0; k < b.sizes.size(); ++k) {
    typed::recordValues(layout, b.bytes.data() + k * length, b.sizes[k], b.values, b.memosUnread);
    b.text += k % rowsPerInsert == 0 ? insert : std::string(",\n");
    sqltext::appendRow(b.text, b.values, layout, dialect);
    if ((k + 1) % rowsPerInsert == 0) b.text += ";\n";
  }
}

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
  batch::TableSearch search;
  table::Table& tb = search.table;
  if (!batch::openRequest(search, r)) {
    result.status = 2;
    return result;
  }
  typed::Layout layout = typed::layoutOf(tb, o.deleted, search.page);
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
  const std::string create = sqltext::createTable(name, layout, sqltext::Dialect::sqlite);
  const std::string quoted = sqltext::identifier(name);
  std::string setup = "BEGIN;\n";
  if (exists) setup += "DROP TABLE " + quoted + ";\n";
  if (!sqlitedb::exec(db, setup + create + "COMMIT;", &err)) {
    report(db.path, err);
    sqlitedb::exec(db, "ROLLBACK;", nullptr);
    result.status = 2;
    return result;
  }
  // The rows are made on the pool's threads, a chunk each, and moved into the
  // table in order on this one.
  sqlitefeed::Feed feed;
  sqlitefeed::start(feed, db, layout, quoted, create, 0, workers, workers != nullptr ? search::searchThreads() - 1 : 0);
  const bool keepDeleted = o.deleted && !o.skipDeleted;
  const int64_t taken = batch::walkRecords(search, r, keepDeleted, workers, [&](const unsigned char* record, size_t size) {
    return sqlitefeed::add(feed, record, size);
  });
  int64_t memosUnread = 0;
  if (!sqlitefeed::finish(feed, &memosUnread, &err)) {
    report(db.path, err);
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
  batch::TableSearch search;
  table::Table& tb = search.table;
  if (!batch::openRequest(search, r)) {
    result.status = 2;
    return result;
  }
  typed::Layout layout = typed::layoutOf(tb, o.deleted, search.page);
  int err = 0;
  std::string out = "BEGIN;\n";
  if (o.replace) out += "DROP TABLE IF EXISTS " + sqltext::identifier(name) + ";\n";
  out += sqltext::createTable(name, layout, dialect);
  const std::string insert = "INSERT INTO " + sqltext::identifier(name) + " VALUES\n";
  int64_t memosUnread = 0;
  bool ok = true;
  const bool keepDeleted = o.deleted && !o.skipDeleted;
  // The records are gathered in blocks of whole INSERTs, formatted on the
  // pool's threads a batch of blocks at a time and written in order. A table
  // with memo fields is formatted block by block on this thread: its text may
  // be far larger than its records.
  const size_t length = std::max<size_t>(1, tb.tableInfo().recordLength);
  const size_t perBlock = std::max<size_t>(1, blockBytes / length / rowsPerInsert) * rowsPerInsert;
  const int threads = workers != nullptr && !tb.hasMemoFields() ? search::searchThreads() : 1;
  std::vector<TextBlock> blocks(threads > 1 ? std::clamp<size_t>(batchBytes / (perBlock * length), 1, 64) : 1);
  size_t filled = 0;  // blocks full
  int64_t rows = 0;
  const auto writeBlocks = [&] {
    const size_t count = filled + (filled < blocks.size() && !blocks[filled].sizes.empty() ? 1 : 0);
    const auto make = [&](int64_t i) { formatBlock(blocks[static_cast<size_t>(i)], layout, dialect, insert, length); };
    if (threads > 1 && count > 1)
      pool::forEach(*workers, threads, static_cast<int64_t>(count), make);
    else
      for (size_t i = 0; i < count; ++i) make(static_cast<int64_t>(i));
    for (size_t i = 0; i < count; ++i) {
      TextBlock& b = blocks[i];
      out += b.text;
      memosUnread += b.memosUnread;
      b.memosUnread = 0;
      b.bytes.clear();
      b.sizes.clear();
      if (ok && out.size() >= blockBytes) {
        ok = files::writeOutput(stdout, out, err);
        out.clear();
      }
    }
    filled = 0;
  };
  const int64_t taken = batch::walkRecords(search, r, keepDeleted, workers, [&](const unsigned char* record, size_t size) {
    TextBlock& b = blocks[filled];
    const size_t at = b.bytes.size();
    b.bytes.resize(at + length, ' ');
    std::memcpy(b.bytes.data() + at, record, std::min(size, length));
    b.sizes.push_back(std::min(size, length));
    ++rows;
    if (b.sizes.size() == perBlock && ++filled == blocks.size()) writeBlocks();
    return ok;
  });
  if (ok) writeBlocks();
  if (rows % rowsPerInsert != 0) out += ";\n";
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
  const bool together = sqltables::parallelExport(o) && tables.size() > 1 && workers != nullptr;
  for (size_t i = 0; i < tables.size(); ++i) {
    const std::string& path = tables[i];
    if (together && sqltables::smallTable(path)) {
      // A run of small tables: worked on at once, each a job of the pool.
      size_t end = i + 1;
      while (end < tables.size() && sqltables::smallTable(tables[end])) ++end;
      std::vector<int> statuses;
      const int writeStatus =
          sqltables::exportTables(o, tables, i, end, toDb ? &db : nullptr, rowsPerInsert, workers, statuses);
      for (const int status : statuses) {
        if (status == 2) failed = true;
        if (status == 0) any = true;
      }
      if (writeStatus != 0) {
        sqlitedb::close(db);
        return writeStatus;
      }
      i = end - 1;
      continue;
    }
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
