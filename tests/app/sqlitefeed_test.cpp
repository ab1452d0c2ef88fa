/*
 * Feeds fixed-width records built in memory through sqlitefeed into a new SQLite database, then
 * reads the database back over a separate read-only connection. The rows come back as text lines,
 * so a run with any chunk size or thread count can be compared with one expected list. A failure
 * comes back as a single line in the same kind of list.
 */
#include "app/sqlitefeed.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "print/export_sql.h"
#include "support/dbf.h"
#include "table/table.h"

namespace {

// A table of NAME C(6) and QTY N(4), built in memory.
void useFields(table::Table& tb) {
  // The lengths must agree with the fields: 11 is the deletion flag plus 6 plus 4, and 97 is 32
  // for the header, 32 for each of two fields and 1 for the terminator.
  table::FieldDesc f[2];
  f[0].fieldName = "NAME";
  f[0].fieldType = 'C';
  f[0].fieldWidth = 6;
  f[1].fieldName = "QTY";
  f[1].fieldType = 'N';
  f[1].fieldWidth = 4;
  table::TableInfo info;
  info.version = 0x03;
  info.recordCount = 1;
  info.headerLength = 97;
  info.recordLength = 11;
  table::setHeader(tb, info, f, 2);
}

// The leading blank marks the record as not deleted. Record 7 is " n7       21", 11 bytes; the
// widths hold while i * 3 has at most four digits.
std::string record(int i) {
  char r[16];
  std::snprintf(r, sizeof r, " n%-5d%4d", i, i * 3);
  return r;
}

// typeof(QTY) is in the line because the text of 21 alone would not tell a stored integer from a
// stored string.
std::vector<std::string> rowsOf(const std::string& path) {
  sqlite3* h = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {sqlite3_errmsg(h)};
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT rowid, NAME, typeof(QTY), QTY FROM t ORDER BY rowid", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.push_back(std::to_string(sqlite3_column_int64(st, 0)) + "|" +
                   reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + "|" +
                   reinterpret_cast<const char*>(sqlite3_column_text(st, 2)) + "|" +
                   reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
  sqlite3_finalize(st);
  sqlite3_close(h);
  return rows;
}

// Feeds `count` records in chunks of `chunk` on `threads` pool threads into a
// new database; returns its rows, or the error.
std::vector<std::string> feedRows(int count, size_t chunk, pool::Pool* workers, int threads, bool missingTable) {
  table::Table tb;
  useFields(tb);
  const typed::Layout layout = typed::layoutOf(tb, false);
  const std::string path = testdbf::freshPath("feed") + ".db";
  sqlitedb::Db db;
  std::string err;
  const std::string create = sqltext::createTable("t", layout, sqltext::Dialect::sqlite);
  if (!sqlitedb::open(db, path, &err) || (!missingTable && !sqlitedb::exec(db, create, &err))) return {err};
  sqlitefeed::Feed feed;
  sqlitefeed::start(feed, db, layout, "\"t\"", create, chunk, workers, threads);
  bool going = true;
  for (int i = 1; i <= count && going; ++i) {
    const std::string r = record(i);
    going = sqlitefeed::add(feed, reinterpret_cast<const unsigned char*>(r.data()), r.size());
  }
  // Starts at -1 so that the check for 0 shows finish set it.
  int64_t unread = -1;
  const bool ok = sqlitefeed::finish(feed, &unread, &err);
  sqlitedb::close(db);
  if (!ok) return {"failed: " + err};
  EXPECT_EQ(unread, 0);
  std::vector<std::string> rows = rowsOf(path);
  ::unlink(path.c_str());
  return rows;
}

// 50 records leave a short last chunk at 3 and 7, fill one exactly at 50 and never fill one at 64.
TEST(SqliteFeed, RowsInOrderWhateverTheChunksAndThreads) {
  std::vector<std::string> want;
  for (int i = 1; i <= 50; ++i)
    want.push_back(std::to_string(i) + "|n" + std::to_string(i) + "|integer|" + std::to_string(i * 3));
  pool::Pool workers(4);
  EXPECT_EQ(feedRows(50, 0, nullptr, 0, false), want);
  for (const size_t chunk : {size_t{1}, size_t{3}, size_t{7}, size_t{50}, size_t{64}}) {
    EXPECT_EQ(feedRows(50, chunk, nullptr, 0, false), want) << chunk;
    EXPECT_EQ(feedRows(50, chunk, &workers, 4, false), want) << chunk;
  }
  EXPECT_EQ(feedRows(0, 3, &workers, 4, false), std::vector<std::string>{});
}

TEST(SqliteFeed, AFailedMoveStopsTheFeedWithTheLibrarysMessage) {
  pool::Pool workers(3);
  for (pool::Pool* p : {static_cast<pool::Pool*>(nullptr), &workers}) {
    const std::vector<std::string> rows = feedRows(40, 4, p, 3, true);
    ASSERT_EQ(rows.size(), 1u);
    // The "failed: " prefix shows the error came out of finish, since open and create errors
    // return bare.
    EXPECT_EQ(rows[0], "failed: no such table: main.t");
  }
}

}  // namespace
