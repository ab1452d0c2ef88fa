#include "app/sqltables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pool.h"
#include "support/dbf.h"

namespace {

// Every table of the database at `path` and its rows, as text.
std::string contents(const std::string& path) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "no database";
  std::vector<std::string> names;
  std::string out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT name, sql FROM sqlite_master ORDER BY rowid", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    out += reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + std::string("\n");
  }
  sqlite3_finalize(st);
  for (const std::string& name : names) {
    sqlite3_prepare_v2(h, ("SELECT * FROM \"" + name + "\" ORDER BY rowid").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        out += std::to_string(sqlite3_column_type(st, i)) + ":" + (v ? reinterpret_cast<const char*>(v) : "") + "|";
      }
      out += "\n";
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

// Tables of different code pages and sizes (one of several chunks), one that
// does not open and one whose name the database has already go into a
// database at once on the pool, as they go in one after another.
TEST(SqlTables, IntoOneDatabaseAtOnceAsOneAfterAnother) {
  const std::vector<testdbf::FieldSpec> fields = {{"NAME", 'C', 8}, {"N", 'N', 4}};
  std::vector<std::string> rows;
  for (int i = 0; i < 70000; ++i) {
    char row[16];
    std::snprintf(row, sizeof row, "r%-7d%4d", i % 1000, i % 10);
    rows.push_back(row);
  }
  std::string western = testdbf::makeTable({{"M\xDCLLER", 'C', 8}, {"N", 'N', 4}}, {"M\xFCller   12"});
  western[29] = 0x57;  // Windows 1252
  std::string cyrillic = testdbf::makeTable(fields, {"\x8F\xE0\xA8\xA2\xA5\xE2  1", "x          2"});
  cyrillic[29] = 0x26;  // 866
  std::vector<std::string> paths = {testdbf::writeFile("sqltables-long.dbf", testdbf::makeTable(fields, rows)),
                                    testdbf::tempDir() + "/sqltables-none.dbf"};
  for (int i = 0; i < 12; ++i)
    paths.push_back(testdbf::writeFile("sqltables-" + std::to_string(i) + ".dbf", i % 2 ? western : cyrillic));
  paths.push_back(paths[3]);
  // Every record; then the rows a condition keeps in the order of a sort
  // (a table without the field is its one line), then the hits of a search.
  const std::vector<std::vector<std::string>> choices = {
      {}, {"--where", "N > 8", "--sort", "NAME:desc"}, {"--find", "r99", "-e", "--deleted"}};
  for (size_t c = 0; c < choices.size(); ++c) {
    std::string first;
    std::vector<int> firstStatuses;
    for (const int threads : {0, 8}) {
      SCOPED_TRACE(std::to_string(c) + " " + std::to_string(threads));
      const std::string db = testdbf::freshPath("sqltables") + ".db";
      std::vector<std::string> args = {"virelo", "--export=sqlite", "-o", db, "x.dbf"};
      args.insert(args.end(), choices[c].begin(), choices[c].end());
      std::vector<const char*> argv;
      for (const std::string& a : args) argv.push_back(a.c_str());
      cmdline::Options o;
      std::string error;
      ASSERT_TRUE(cmdline::parse(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
      ASSERT_TRUE(sqltables::parallelExport(o));
      sqlitedb::Db target;
      ASSERT_TRUE(sqlitedb::open(target, db, &error)) << error;
      pool::Pool workers(threads);
      std::vector<int> statuses;
      EXPECT_EQ(sqltables::exportTables(o, paths, 0, paths.size(), &target, 500, threads ? &workers : nullptr,
                                        statuses),
                0);
      sqlitedb::close(target);
      const std::string got = contents(db);
      if (first.empty()) {
        first = got;
        firstStatuses = statuses;
      }
      EXPECT_TRUE(got == first);
      EXPECT_EQ(statuses, firstStatuses);
    }
    if (c == 0) {
      std::vector<int> expected = {0, 2};
      expected.resize(paths.size(), 0);
      expected.back() = 2;  // its name is there already
      EXPECT_EQ(firstStatuses, expected);
      // The long table's last row (of its last chunk), then the next table's first.
      EXPECT_NE(first.find("3:r999|1:9|\n3:\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82|1:1|\n"),
                std::string::npos);
      EXPECT_NE(first.find("\"M\xC3\x9CLLER\" TEXT"), std::string::npos);
    } else if (c == 1) {
      EXPECT_EQ(firstStatuses[3], 2);  // no field NAME
      EXPECT_EQ(first.find("|1:8|"), std::string::npos);
      EXPECT_NE(first.find("\n)\n3:r999|1:9|\n"), std::string::npos);  // the long table's rows sorted
    } else {
      EXPECT_EQ(firstStatuses[2], 1);  // no hit
      EXPECT_NE(first.find("1:0|3:r990|1:0|\n1:0|3:r991|1:1|\n"), std::string::npos);
    }
  }
}

}  // namespace
