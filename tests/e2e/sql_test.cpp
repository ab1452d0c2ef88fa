// Data into databases: --export=sqlite read back through the SQLite library
// (column types, counts, NULLs), --export=sql loaded into sqlite3 and into a
// PostgreSQL server started for the test.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/dbf.h"

namespace {

using testdbf::FieldSpec;

// Three records, one deleted, with blanks, *-filled numbers and a zero date.
std::string plainTable(const std::string& name) {
  // DRAINAGE910 has 11 characters and fills the whole name area of a field descriptor, leaving no
  // room for a closing zero byte.
  const std::vector<FieldSpec> fields = {
      {"NAME", 'C', 8}, {"QTY", 'N', 5}, {"PRICE", 'N', 7, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}, {"DRAINAGE910", 'C', 2}};
  // The third record has a value that cannot be read in QTY, PRICE, DAY and OK, which the exports
  // turn into NULL; its blank NAME and DRAINAGE910 become empty strings instead. The second is
  // deleted and appears only with --deleted.
  return testdbf::writeFile(
      name, testdbf::makeTable(fields,
                               {std::string("O'Neil  ") + "    7" + "  12.50" + "20240229" + "T" + "x1",
                                std::string("gone    ") + "   -1" + "   -.50" + "19991231" + "F" + "x2",
                                std::string("        ") + "*****" + "       " + "00000000" + "?" + "  "},
                               {false, true, false}));
}

// The rows of a query, each "a|b|c", NULL as "NULL", each with its type
// ("text", "integer", ...) after a colon.
std::vector<std::string> query(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* st = nullptr;
  // A statement that does not compile comes back as a single row with SQLite's message, so the
  // failed comparison shows the reason.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {sqlite3_errmsg(db)};
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) row += "|";
      // The type is read before sqlite3_column_text, which may convert the value; the type is
      // undefined after that.
      const int type = sqlite3_column_type(st, i);
      // For NULL the text pointer is null and cannot be appended to a string.
      if (type == SQLITE_NULL) {
        row += "NULL";
        continue;
      }
      // Indexed by SQLite's type codes, 1 integer to 4 blob. NULL is 5 and has been dealt with
      // above, so the index stays inside the array.
      const char* names[] = {"", "integer", "real", "text", "blob"};
      row += reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      row += std::string(":") + names[type];
    }
    rows.push_back(row);
  }
  // sqlite3_close refuses to close a connection that still has an open statement.
  sqlite3_finalize(st);
  return rows;
}

TEST(SqlExport, SqliteTablesTypedWithNullsAndCounts) {
  const std::string a = plainTable("sql-a.dbf");
  const std::string typed = testdbf::writeFile("sql-typed.dbf", testdbf::everyTypeTable(0x30).image);
  const std::string db = testdbf::freshPath("out") + ".db";
  e2e::RunResult r = e2e::runProgram({"--export=sqlite", "-o", db, a, typed});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  sqlite3* h = nullptr;
  // Read-only, so a database the program failed to create is an error here and is not created
  // empty by the test.
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Two rows of the three: the deleted one is left out. The blank text is ":text", an empty
  // string, and not NULL.
  EXPECT_EQ(query(h, "SELECT * FROM \"sql-a\""),
            (std::vector<std::string>{"O'Neil:text|7:integer|12.5:real|2024-02-29:text|1:integer|x1:text",
                                      ":text|NULL|NULL|NULL|NULL|:text"}));
  EXPECT_EQ(query(h, "SELECT name, type FROM pragma_table_info('sql-a')"),
            (std::vector<std::string>{"NAME:text|TEXT:text", "QTY:text|INTEGER:text", "PRICE:text|REAL:text",
                                      "DAY:text|TEXT:text", "OK:text|INTEGER:text", "DRAINAGE910:text|TEXT:text"}));
  // WHEN is an SQL keyword and needs its quotes, so the inner query gives it another name. hex()
  // makes text of RAW, whose first byte is zero and would otherwise end the string in query().
  EXPECT_EQ(query(h, "SELECT NAME, QTY, PRICE, DAY, OK, COUNT, PRICE, COST, WHEN_, LABEL, hex(RAW), MAYBE FROM "
                     "(SELECT *, \"WHEN\" AS WHEN_ FROM \"sql-typed\")"),
            (std::vector<std::string>{"Smith:text|12.5:real|1.5:real|2016-10-26:text|1:integer|12345:integer|"
                                      "1.5:real|12345.6789:real|2016-10-26T12:34:56:text|abc12:text|00FF1B:text|NULL"}));
  sqlite3_close(h);

  // The database gets more tables; a name already there is an error unless --replace.
  r = e2e::runProgram({"--export=sqlite", "-o", db, "--deleted", "--table", "again", a});
  EXPECT_EQ(r.status, 0) << r.err;
  // Both paths fail, and both get their line in the order of the arguments: the clash does not
  // keep the next path from being tried.
  r = e2e::runProgram({"--export=sqlite", "-o", db, a, testdbf::tempDir() + "/sql-none.dbf"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "virelo: " + db + ": a table \"sql-a\" is there already (--replace replaces it)\nvirelo: " +
                       testdbf::tempDir() + "/sql-none.dbf: No such file or directory (error 2)\n");
  // The search ignores case and finds only O'Neil. One row afterwards shows that the old table of
  // two was replaced and not added to.
  r = e2e::runProgram({"--export=sqlite", "-o", db, "--replace", "--find", "neil", a});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(query(h, "SELECT count(*) FROM \"sql-a\""), std::vector<std::string>{"1:integer"});
  EXPECT_EQ(query(h, "SELECT _deleted, count(*) FROM again GROUP BY 1"),
            (std::vector<std::string>{"0:integer|2:integer", "1:integer|1:integer"}));
  // sql-a, sql-typed and again: the failed run has left no table behind.
  EXPECT_EQ(query(h, "SELECT count(*) FROM sqlite_master"), std::vector<std::string>{"3:integer"});
  sqlite3_close(h);
}

TEST(SqlExport, SqlTextLoadsIntoSqlite3) {
  const std::string a = plainTable("sqltext-a.dbf");
  const e2e::RunResult r = e2e::runProgram({"--export=sql", "--table", "t", a});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string db = testdbf::freshPath("sqltext") + ".db";
  const std::string sql = testdbf::writeFile("sqltext.sql", r.out);
  // sqlite3 runs its arguments in order, first the load and then the query. With -bail it stops at
  // the first error, so a bad statement gives a status other than 0.
  const e2e::RunResult load =
      e2e::runCommand({"sqlite3", "-bail", db, ".read " + sql, "SELECT QTY, typeof(QTY), PRICE, DAY, NAME FROM t"});
  EXPECT_EQ(load.status, 0) << load.err;
  // sqlite3 prints NULL as nothing, so the second row is an empty QTY, its type "null", then
  // PRICE, DAY and the blank NAME, all empty.
  EXPECT_EQ(load.out, "7|integer|12.5|2024-02-29|O'Neil\n|null|||\n");

  // A table of many INSERTs, formatted in pieces on the pool's threads: the
  // same text for any number of threads, every row loaded.
  std::vector<std::string> rows;
  long long sum = 0;
  for (int i = 0; i < 45123; ++i) {
    // The name is padded to its 8 bytes: for i = 42 that is "n42" and five spaces, then N = 1000 +
    // 42 % 7 = 1000.
    rows.push_back("n" + std::to_string(i % 1000) + std::string(7 - std::to_string(i % 1000).size(), ' ') +
                   std::to_string(1000 + i % 7));
    sum += 1000 + i % 7;
  }
  const std::string many = testdbf::writeFile("sqltext-many.dbf", testdbf::makeTable({{"NAME", 'C', 8}, {"N", 'N', 4}}, rows));
  const e2e::RunResult one = e2e::runProgram({"--export=sql", "--threads=1", "--table", "m", many});
  const e2e::RunResult eight = e2e::runProgram({"--export=sql", "--threads=8", "--table", "m", many});
  EXPECT_EQ(one.status, 0);
  // EXPECT_TRUE on the comparison keeps a failure from printing two texts of 45123 rows each.
  EXPECT_TRUE(one.out == eight.out);
  // Loaded into the database that already holds t, so each load here needs a table name of its
  // own. The sum shows that the values arrived, not just the number of rows.
  const e2e::RunResult loadMany = e2e::runCommand(
      {"sqlite3", "-bail", db, ".read " + testdbf::writeFile("sqltext-m.sql", eight.out), "SELECT count(*), sum(N) FROM m"});
  EXPECT_EQ(loadMany.out, "45123|" + std::to_string(sum) + "\n") << loadMany.err;

  // --where and --sort choose and order the rows as for the other formats.
  const e2e::RunResult chosen = e2e::runProgram({"--export=sql", "--table", "w", "--where", "QTY > 0", a});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  const e2e::RunResult loadChosen = e2e::runCommand(
      {"sqlite3", "-bail", db, ".read " + testdbf::writeFile("sqltext-w.sql", chosen.out), "SELECT NAME FROM w"});
  EXPECT_EQ(loadChosen.out, "O'Neil\n");
}

// Many tables into one database, and as SQL text, at once on the pool: the
// same tables, rows and lines on stderr as each table gives alone, for any
// number of threads; a table that does not open, is no table, or whose name
// is there already (without --replace) is one line in its place.
TEST(SqlExport, ManyTablesAtOnceAsOneAfterAnother) {
  // Made before the tables are written into it; -p accepts a directory that is there already.
  e2e::runCommand({"mkdir", "-p", testdbf::tempDir() + "/sqlmany"});
  std::vector<std::string> rows;
  for (int i = 0; i < 1234; ++i) rows.push_back("r" + std::to_string(i % 97) + std::string(7 - std::to_string(i % 97).size(), ' ') + "   7");
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 8}, {"N", 'N', 4}};
  // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
  // the "e" would become part of it.
  std::string western = testdbf::makeTable({{"M\xDCLLER", 'C', 8}, {"N", 'N', 4}}, {"M\xFCller   12", "Stra\xDF" "e    3"});
  western[29] = 0x57;  // Windows 1252
  // Its only record is deleted, so this table has a row to give only when --deleted is among the
  // options.
  std::string cyrillic = testdbf::makeTable(fields, {"\x8F\xE0\xA8\xA2\xA5\xE2  1"}, {true});
  cyrillic[29] = 0x26;  // 866
  // The record refers to block 1 of a memo file, but the test writes no such file next to the
  // table.
  std::string memoTable = testdbf::makeTable({{"ID", 'N', 2}, {"NOTES", 'M', 10}}, {" 1         1"});
  memoTable[0] = static_cast<char>(0x83);
  const std::string dir = testdbf::tempDir() + "/sqlmany/";
  // Good tables mixed with failures: none.dbf does not exist, text.dbf is no table, clash.dbf
  // meets a table made beforehand, and the second western.dbf meets the table of the first. In
  // long.dbf the first 411 of the 1234 rows (1234 / 3) are flagged as deleted.
  const std::vector<std::string> paths = {
      testdbf::writeFile("sqlmany/long.dbf", testdbf::makeTable(fields, rows, std::vector<bool>(rows.size() / 3, true))),
      testdbf::writeFile("sqlmany/western.dbf", western),
      dir + "none.dbf",
      testdbf::writeFile("sqlmany/cyrillic.dbf", cyrillic),
      testdbf::writeFile("sqlmany/text.dbf", "not a table, just text\n"),
      testdbf::writeFile("sqlmany/clash.dbf", western),
      testdbf::writeFile("sqlmany/memo.dbf", memoTable),
      testdbf::writeFile("sqlmany/typed.dbf", testdbf::everyTypeTable(0x30).image),
      testdbf::writeFile("sqlmany/empty.dbf", testdbf::makeTable(fields, {})),
      dir + "western.dbf",
  };
  const std::string db = dir + "out.db";
  // Every record; with deleted ones; the rows a condition keeps, sorted (a
  // table without the field is its one line); the hits of a search.
  const std::vector<std::vector<std::string>> choices = {
      {"--first=1"}, {"--deleted"}, {"--where", "N > 2", "--sort", "N:desc"}, {"--find", "e"}};
  for (const std::vector<std::string>& choice : choices) {
    // Alone: each table in a run of its own, into the database as it is then.
    e2e::runCommand({"rm", "-f", db});
    // Every round starts from a new database holding just this table, so that clash.dbf fails in
    // the same way each time.
    e2e::runCommand({"sqlite3", db, "CREATE TABLE clash (x)"});
    // What the joint runs must give, put together from the single runs in the order of the paths.
    // The SQL text is not written into the database, so its messages are collected apart from
    // those of the SQLite export.
    std::string text, err, sqlErr;
    for (const std::string& path : paths) {
      std::vector<std::string> args = {"--export=sqlite", "-o", db, path};
      // The options go right after the export option and stay clear of -o and its value.
      args.insert(args.begin() + 1, choice.begin(), choice.end());
      err += e2e::runProgram(args).err;
      args = {"--export=sql", path};
      args.insert(args.begin() + 1, choice.begin(), choice.end());
      const e2e::RunResult one = e2e::runProgram(args);
      text += one.out;
      sqlErr += one.err;
    }
    // The dump holds the table definitions as well as the rows, so one comparison covers both.
    const std::string dump = e2e::runCommand({"sqlite3", db, ".dump"}).out;
    // True for --first=1 and --deleted, the choices of one word. The fixed text proves the change
    // from Windows 1252 to UTF-8, which comparing two runs of the program with each other could
    // not.
    if (choice.size() == 1) {
      EXPECT_NE(dump.find("'Stra\xC3\x9F" "e',3);"), std::string::npos) << dump;
    }
    for (const char* threads : {"--threads=1", "--threads=3", "--threads=8"}) {
      SCOPED_TRACE(choice[0] + " " + threads);
      e2e::runCommand({"rm", "-f", db});
      e2e::runCommand({"sqlite3", db, "CREATE TABLE clash (x)"});
      std::vector<std::string> args = {"--export=sqlite", threads, "-o", db};
      args.insert(args.begin() + 1, choice.begin(), choice.end());
      args.insert(args.end(), paths.begin(), paths.end());
      const e2e::RunResult all = e2e::runProgram(args);
      // Status 2 because some paths fail, though the other tables are exported all the same.
      EXPECT_EQ(all.status, 2);
      EXPECT_EQ(all.err, err);
      EXPECT_TRUE(e2e::runCommand({"sqlite3", db, ".dump"}).out == dump);
      args = {"--export=sql", threads};
      args.insert(args.begin() + 1, choice.begin(), choice.end());
      args.insert(args.end(), paths.begin(), paths.end());
      const e2e::RunResult sql = e2e::runProgram(args);
      EXPECT_EQ(sql.status, 2);
      EXPECT_TRUE(sql.out == text);
      EXPECT_EQ(sql.err, sqlErr);
    }
  }
}

// Runs a command as the user that owns the PostgreSQL server: as root through
// runuser as nobody, else as this user.
e2e::RunResult asServerUser(std::vector<std::string> argv, int timeoutMs = 60000) {
  // initdb and the server refuse to run as root. argv is a copy, so the caller's command stays as
  // it was.
  if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "nobody", "--"});
  return e2e::runCommand(argv, false, timeoutMs);
}

TEST(SqlExport, SqlTextLoadsIntoPostgreSQL) {
  // sort -V orders by version number, 9.6 before 15, so the last line is the newest server
  // installed.
  const e2e::RunResult found = e2e::runCommand({"sh", "-c", "ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1"});
  // Drops the newline at the end; with no output there is nothing to cut, and the empty string
  // leads to the skip below.
  const std::string bin = found.out.empty() ? "" : found.out.substr(0, found.out.size() - 1);
  if (bin.empty() || ::access((bin + "/initdb").c_str(), X_OK) != 0)
    GTEST_SKIP() << "no PostgreSQL server (Debian's postgresql package): the SQL export is not loaded into one";
  // The server's socket is placed here too, and the path of a Unix socket may have only about a
  // hundred bytes, so the name is kept short.
  std::string dir = "/tmp/virelo-pg-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  ::chmod(dir.c_str(), 0777);
  const std::string data = dir + "/data";
  const std::string a = plainTable("pg-a.dbf");
  const std::string typed = testdbf::writeFile("pg-typed.dbf", testdbf::everyTypeTable(0x30).image);
  const e2e::RunResult r = e2e::runProgram({"--export=sql", "--dialect=postgres", "-o", dir + "/load.sql", a, typed});
  ASSERT_EQ(r.status, 0) << r.err;
  ::chmod((dir + "/load.sql").c_str(), 0644);
  // The superuser's name must be the one psql connects with below. --no-sync saves the flush to
  // disk, which a cluster deleted at the end does not need.
  e2e::RunResult step = asServerUser({bin + "/initdb", "-D", data, "-A", "trust", "-U", "virelo", "--no-sync"});
  if (step.status != 0) {
    // GTEST_SKIP leaves the test at once, so the directory has to be removed before it.
    e2e::runCommand({"rm", "-rf", dir});
    GTEST_SKIP() << "initdb could not run here: " << step.err.substr(0, step.err.find('\n'));
  }
  // -w waits until the server takes connections; without it psql could come too early. The empty
  // listen_addresses turns TCP off, so the run needs no free port, and -k puts the socket into the
  // test's directory.
  step = asServerUser({bin + "/pg_ctl", "-D", data, "-l", dir + "/log", "-w", "-o",
                       "-k " + dir + " -c listen_addresses= -c fsync=off", "start"});
  ASSERT_EQ(step.status, 0) << step.err << testdbf::readFile(dir + "/log");
  // A directory after -h makes psql use the socket in it. Without ON_ERROR_STOP psql would go on
  // after a failed statement and still end with 0.
  const e2e::RunResult load = asServerUser({bin + "/psql", "-X", "-q", "-h", dir, "-U", "virelo", "-d", "postgres",
                                            "-v", "ON_ERROR_STOP=1", "-f", dir + "/load.sql"});
  // -A and -t leave bare values with bars between them, without headings or row counts. pg_typeof
  // gives the column's type even where the value is NULL.
  const e2e::RunResult check = asServerUser(
      {bin + "/psql", "-X", "-A", "-t", "-h", dir, "-U", "virelo", "-d", "postgres", "-c",
       "SELECT \"QTY\", \"PRICE\", \"DAY\", \"NAME\", pg_typeof(\"QTY\") FROM \"pg-a\";"
       "SELECT \"PRICE\", \"COST\", \"WHEN\", \"RAW\" = '\\x00ff1b'::bytea, pg_typeof(\"COST\") FROM \"pg-typed\";"});
  // The server is stopped and the directory removed before the results are checked, so a failed
  // check leaves neither behind. An immediate stop skips the orderly shutdown, which is no loss
  // for data about to be deleted.
  asServerUser({bin + "/pg_ctl", "-D", data, "-m", "immediate", "stop"});
  e2e::runCommand({"rm", "-rf", dir});
  EXPECT_EQ(load.status, 0) << load.err;
  // In the second row QTY, PRICE and DAY are NULL and NAME is empty, which gives four bars before
  // the type. The "t" says that RAW holds exactly the bytes 00 FF 1B.
  EXPECT_EQ(check.out, "7|12.5|2024-02-29|O'Neil|bigint\n||||bigint\n1.5|12345.6789|2016-10-26T12:34:56|t|numeric\n");
}

}  // namespace
