// Many tables at once: directories, masks, a table that does not open among
// them; grep's name prefixes, -l and -c; the _file key; -o; the memo warning.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "support/dbf.h"
#include "support/memo.h"

namespace {

using testdbf::FieldSpec;

// A directory with two tables (one named in capitals), a memo file and a text
// file beside them, and a subdirectory with one more table.
std::string tableDir() {
  const std::string dir = testdbf::tempDir() + "/many";
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 10}};
  e2e::runCommand({"mkdir", "-p", dir + "/sub"});
  testdbf::writeFile("many/a.dbf", testdbf::makeTable(fields, {"apple", "pear"}));
  testdbf::writeFile("many/B.DBF", testdbf::makeTable(fields, {"apple", "apple pie", "plum"}));
  testdbf::writeFile("many/B.DBT", std::string(512, '\0'));
  testdbf::writeFile("many/notes.txt", "apple");
  testdbf::writeFile("many/sub/c.dbf", testdbf::makeTable(fields, {"crab apple"}));
  return dir;
}

TEST(ManyTables, FindPrefixesListsAndCountsAsGrepDoes) {
  const std::string dir = tableDir();
  const std::string a = dir + "/a.dbf", b = dir + "/B.DBF", c = dir + "/sub/c.dbf";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--find", "apple", "-c", dir}, 0, a + ":1\n" + b + ":2\n", ""},
      {{"--find", "apple", "-c", "-r", dir}, 0, a + ":1\n" + b + ":2\n" + c + ":1\n", ""},
      {{"--find", "pear", "-l", dir + "/*.dbf"}, 0, a + "\n", ""},
      {{"--find", "plum", dir}, 0, b + ":plum       \n", ""},
      {{"--find", "plum", "--no-filename", dir}, 0, "plum       \n", ""},
      {{"--find", "pear", "-H", a}, 0, a + ":pear       \n", ""},
      {{"--find", "pear", "-c", a}, 0, "1\n", ""},
      {{"--find", "kiwi", "-c", a, dir + "/gone.dbf", b}, 2, a + ":0\n" + b + ":0\n",
       "virelo: " + dir + "/gone.dbf: No such file or directory (error 2)\n"},
      {{"--find", "kiwi", dir + "/*.xyz"}, 2, "", "virelo: no table in " + dir + "/*.xyz\n"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.args[0] + " " + t.args[1] + " " + t.args[2]);
    const e2e::RunResult r = e2e::runProgram(t.args);
    EXPECT_EQ(r.status, t.status);
    EXPECT_EQ(r.out, t.out);
    EXPECT_EQ(r.err, t.err);
  }
}

TEST(ManyTables, ExportsOneAfterAnotherWithTheFileKey) {
  const std::string dir = tableDir();
  const e2e::RunResult r = e2e::runProgram({"--export=jsonl", "--first", "2", "--last", "2", dir});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\"_file\":\"" + dir + "/a.dbf\",\"NAME\":\"pear\"}\n{\"_file\":\"" + dir +
                       "/B.DBF\",\"NAME\":\"apple pie\"}\n");
  EXPECT_EQ(r.err, "");
  // -o sends it to a file; one table gets no _file key.
  const std::string out = testdbf::freshPath("many-out");
  const e2e::RunResult toFile = e2e::runProgram({"--export=csv", "-o", out, dir + "/a.dbf"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(testdbf::readFile(out), "NAME\napple\npear\n");
  const e2e::RunResult structure = e2e::runProgram({"--structure", "--json", "--output=" + out, dir + "/a.dbf"});
  EXPECT_EQ(structure.status, 0);
  EXPECT_NE(testdbf::readFile(out).find("\"fields\":[{\"name\":\"NAME\",\"type\":\"C\",\"width\":10,\"decimals\":0}]}\n"),
            std::string::npos);
  // A table is never written to.
  const std::string before = testdbf::readFile(dir + "/a.dbf");
  const e2e::RunResult onTable = e2e::runProgram({"--export=csv", "-o", dir + "/a.dbf", dir});
  EXPECT_EQ(onTable.status, 2);
  EXPECT_EQ(onTable.err, "virelo: " + dir + "/a.dbf: is a table to be read; not written to\n");
  EXPECT_EQ(testdbf::readFile(dir + "/a.dbf"), before);
  const e2e::RunResult noDir = e2e::runProgram({"--export=csv", "-o", dir + "/none/x.csv", dir + "/a.dbf"});
  EXPECT_EQ(noDir.status, 2);
  EXPECT_EQ(noDir.err, "virelo: " + dir + "/none/x.csv: No such file or directory (error 2)\n");
}

// Tables exported at once on the pool give what they give one after another,
// for any number of threads: each table in its own code page, in the order
// given, a table that does not open or is no table and a memo warning each one
// line on stderr in its place.
TEST(ManyTables, ExportedAtOnceAsOneAfterAnother) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 8}, {"N", 'N', 4}};
  std::vector<std::string> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back("r" + std::to_string(i % 97) + std::string(7 - std::to_string(i % 97).size(), ' ') + "   7");
  std::string western = testdbf::makeTable(fields, {"M\xFCller   12", "Stra\xDF" "e    3"});
  western[29] = 0x57;  // Windows 1252
  std::string cyrillic = testdbf::makeTable(fields, {"\x8F\xE0\xA8\xA2\xA5\xE2  1"});
  cyrillic[29] = 0x26;  // 866
  std::string memoTable = testdbf::makeTable({{"ID", 'N', 2}, {"NOTES", 'M', 10}}, {" 1         1"});
  memoTable[0] = static_cast<char>(0x83);
  const std::vector<std::string> paths = {
      testdbf::writeFile("at-once-1.dbf", testdbf::makeTable(fields, rows)),
      testdbf::writeFile("at-once-2.dbf", western),
      testdbf::tempDir() + "/at-once-none.dbf",
      testdbf::writeFile("at-once-3.dbf", cyrillic),
      testdbf::writeFile("at-once-4.dbf", "not a table, just text\n"),
      testdbf::writeFile("at-once-5.dbf", memoTable),
      testdbf::writeFile("at-once-6.dbf", testdbf::makeTable(fields, {})),
  };
  for (const char* format : {"--export=csv", "--export=jsonl"}) {
    std::string out, err;
    for (const std::string& path : paths) {
      const e2e::RunResult one = e2e::runProgram({format, "--deleted", "-H", path});
      out += one.out;
      err += one.err;
    }
    for (const char* threads : {"--threads=1", "--threads=3", "--threads=8"}) {
      std::vector<std::string> args = {format, "--deleted", threads};
      args.insert(args.end(), paths.begin(), paths.end());
      const e2e::RunResult all = e2e::runProgram(args);
      EXPECT_EQ(all.status, 2) << format << " " << threads;
      EXPECT_TRUE(all.out == out) << format << " " << threads;
      EXPECT_EQ(all.err, err) << format << " " << threads;
    }
  }
}

// The structures of many tables, made at once on the pool, are the ones each
// table gives alone, for any number of threads: each in its own code page,
// in the order given, a table that does not open or is no table one line on
// stderr in its place.
TEST(ManyTables, StructuresAtOnceAsOneAfterAnother) {
  std::string cyrillic = testdbf::makeTable({{"\x8F\xE0\xA8\xA2", 'C', 8}}, {"x"});
  cyrillic[29] = 0x26;  // 866
  std::string western = testdbf::makeTable({{"M\xDCLLER", 'C', 8}, {"N", 'N', 4}}, {"x"});
  western[29] = 0x57;  // Windows 1252
  e2e::runCommand({"mkdir", "-p", testdbf::tempDir() + "/structures"});
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    paths.push_back(testdbf::writeFile("structures/" + n + ".dbf", i % 2 ? cyrillic : western));
    if (i % 5 == 0) paths.push_back(testdbf::tempDir() + "/structures/none-" + n + ".dbf");
    if (i % 5 == 1) paths.push_back(testdbf::writeFile("structures/text-" + n + ".dbf", "some text\n"));
  }
  for (const bool json : {false, true}) {
    std::string out, err;
    for (const std::string& path : paths) {
      std::vector<std::string> args = {"--structure", path};
      if (json) args.push_back("--json");
      const e2e::RunResult one = e2e::runProgram(args);
      out += one.out;
      err += one.err;
    }
    for (const char* threads : {"--threads=1", "--threads=3", "--threads=8"}) {
      std::vector<std::string> args = {"--structure", threads};
      if (json) args.push_back("--json");
      args.insert(args.end(), paths.begin(), paths.end());
      const e2e::RunResult all = e2e::runProgram(args);
      EXPECT_EQ(all.status, 2) << json << " " << threads;
      EXPECT_EQ(all.out, out) << json << " " << threads;
      EXPECT_EQ(all.err, err) << json << " " << threads;
    }
  }
}

// Tables found and exported at once give what each gives alone, one after
// another, for any number of threads: the search in each table's own code page
// and fold, its lines in the order given, a table that does not open, is no
// table or cannot take the search each one line on stderr in its place.
TEST(ManyTables, FoundAtOnceAsOneAfterAnother) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 8}, {"N", 'N', 4}};
  std::vector<std::string> rows;
  for (int i = 0; i < 3000; ++i) {
    std::string name = (i % 7 ? "r" : "M\xFC") + std::to_string(i % 97);
    name.resize(8, ' ');
    rows.push_back(name + std::to_string(1000 + i % 13));
  }
  std::string western = testdbf::makeTable(fields, {"M\xDCLLER 12", "Stra\xDF" "e    3", "m\xFCller  7"});
  western[29] = 0x57;  // Windows 1252
  std::string cyrillic = testdbf::makeTable(fields, {"\x8F\xE0\xA8\xA2\xA5\xE2  1", "\x8F\x90\x88\x82\x85\x92 14"});
  cyrillic[29] = 0x26;  // 866
  const testmemo::MemoImage memos = testmemo::makeDbt3({{"a first letter"}, {"no reply"}});
  testdbf::writeFile("found-at-once-5.dbt", memos.bytes);
  std::string memoTable = testdbf::makeTable({{"NAME", 'C', 8}, {"NOTES", 'M', 10}},
                                             {"r1      " + testmemo::digits(memos.blocks[0]),
                                              "r2      " + testmemo::digits(memos.blocks[1])});
  memoTable[0] = static_cast<char>(0x83);
  const std::vector<std::string> paths = {
      testdbf::writeFile("found-at-once-1.dbf", testdbf::makeTable(fields, rows)),
      testdbf::writeFile("found-at-once-2.dbf", western),
      testdbf::tempDir() + "/found-at-once-none.dbf",
      testdbf::writeFile("found-at-once-3.dbf", cyrillic),
      testdbf::writeFile("found-at-once-4.dbf", "not a table, just text\n" + std::string(100, '.')),
      testdbf::writeFile("found-at-once-5.dbf", memoTable),
      testdbf::writeFile("found-at-once-6.dbf", testdbf::makeTable(fields, {})),
  };
  const std::vector<std::vector<std::string>> modes = {
      {"--find", "müller"},                         // 866 lacks ü: its line
      {"--find", "привет", "-n"},                   // case-blind in 866; 437 and 1252 lack it
      {"--find", "1", "-c"},
      {"--find", "r", "-l"},
      {"--find", "^r[0-9]+$", "-P", "--field", "NAME"},
      {"--find", "", "--sort", "NAME:desc", "--where", "N > 5"},  // the memo table has no N
      {"--find", "e", "--bytes", "--first", "2", "--last", "40", "--skip-deleted"},
      {"--find", "letter", "--memo"},
      {"--export=jsonl", "--find", "r"},
      {"--export=csv", "--sort", "NAME", "--where", "NAME starts with \"m\""},
      {"--export=csv", "--field", "NOTES"},  // a table without the field is its line
  };
  for (const std::vector<std::string>& mode : modes) {
    std::string out, err;
    bool failed = false, any = false;
    for (const std::string& path : paths) {
      std::vector<std::string> args = mode;
      args.insert(args.end(), {"-H", path});
      const e2e::RunResult one = e2e::runProgram(args);
      out += one.out;
      err += one.err;
      failed = failed || one.status == 2;
      any = any || one.status == 0;
    }
    const int status = failed ? 2 : any ? 0 : 1;
    for (const char* threads : {"--threads=1", "--threads=3", "--threads=8"}) {
      std::vector<std::string> args = mode;
      args.push_back(threads);
      args.insert(args.end(), paths.begin(), paths.end());
      const e2e::RunResult all = e2e::runProgram(args);
      EXPECT_EQ(all.status, status) << mode[0] << " " << mode[1] << " " << threads;
      EXPECT_TRUE(all.out == out) << mode[0] << " " << mode[1] << " " << threads;
      EXPECT_EQ(all.err, err) << mode[0] << " " << mode[1] << " " << threads;
    }
  }
}

// A memo file that is missing: the memo values empty, one warning line for
// the table, status 0, or 2 with --strict.
TEST(ManyTables, AMissingMemoFileIsOneWarningLine) {
  std::string image = testdbf::makeTable({{"ID", 'N', 2}, {"NOTES", 'M', 10}},
                                         {" 1         1", " 2         2", " 3          "});
  image[0] = static_cast<char>(0x83);
  const std::string table = testdbf::writeFile("nomemo.dbf", image);
  const std::string memo = testdbf::tempDir() + "/nomemo.dbt";
  for (const bool strict : {false, true}) {
    std::vector<std::string> args = {"--export=jsonl", table};
    if (strict) args.insert(args.begin(), "--strict");
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, strict ? 2 : 0);
    EXPECT_EQ(r.out, "{\"ID\":1,\"NOTES\":null}\n{\"ID\":2,\"NOTES\":null}\n{\"ID\":3,\"NOTES\":\"\"}\n");
    EXPECT_EQ(r.err, "virelo: " + memo + ": missing; memo fields exported empty\n");
  }
}

}  // namespace

namespace {

// A table whose CSV export is far more than a pipe holds.
std::string bigTable() {
  std::vector<std::string> records;
  for (int i = 0; i < 20000; ++i) records.push_back("row " + std::to_string(i));
  return testdbf::writeFile("progress.dbf", testdbf::makeTable({{"NAME", 'C', 30}}, records));
}

// The progress line shows on a terminal's stderr while output goes to a pipe
// that is not read for a while, and is gone at the end; --quiet keeps it away.
TEST(ManyTables, ProgressLineOnlyOnATerminal) {
  const std::string table = bigTable();
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "shown");
    const std::string fifo = testdbf::freshPath("progress-fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = {"--export=csv", "-o", fifo, table};
    if (quiet) args.insert(args.begin(), "--quiet");
    e2e::Session s;
    ASSERT_TRUE(e2e::startProgram(s, args));
    const int fd = ::open(fifo.c_str(), O_RDONLY);  // the program's open goes on now; nothing is read yet
    ASSERT_GE(fd, 0);
    if (!quiet) {
      EXPECT_TRUE(e2e::waitForText(s, "virelo: 0 of 1 tables, "));
      EXPECT_NE(e2e::screenText(s).find(" MB/s"), std::string::npos);
    } else {
      ::usleep(1500 * 1000);
      EXPECT_EQ(e2e::screenText(s).find("tables"), std::string::npos);
    }
    char buffer[65536];
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) total += static_cast<size_t>(n);
    ::close(fd);
    int status = -1;
    ASSERT_TRUE(e2e::waitForExit(s, status));
    EXPECT_EQ(status, 0);
    EXPECT_GT(total, size_t{65536});
    EXPECT_EQ(e2e::screenText(s).find("tables"), std::string::npos) << e2e::screenText(s);
  }
  // Standard error no terminal: never a progress line.
  const std::string fifo = testdbf::freshPath("progress-fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    ::usleep(1500 * 1000);
    char buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
  });
  const e2e::RunResult r = e2e::runProgram({"--export=csv", "-o", fifo, table});
  reader.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
