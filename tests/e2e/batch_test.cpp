// The search from scripts: --find writes the records it finds to stdout.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// The expected lines below quote this table's records, 42, 137, 204 and 256 among them, so a
// change to the example file changes what these tests must expect.
std::string customers() { return e2e::sourcePath("examples/customers.dbf"); }

// The limits can be traced on the four smiths. With -e the text "smith" leaves only 256, the one
// in small letters. "Smith" from record 100 on passes over 42 and leaves 204. With london as the
// second text 42 and 256 remain, and --last 200 cuts off 256.
TEST(Find, WritesEveryHitInTheGridFormAndTellsByItsStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--find", "smith"}, 0,
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"
       "*   204 Anna Smith               Leeds            1939/03/14   16557.50 T [MEMO] \n"
       "   256 peter smithson           London           1956/11/10   -2564.02 T [MEMO] \n"},
      {{"--find", "smith", "-e"}, 0,
       "   256 peter smithson           London           1956/11/10   -2564.02 T [MEMO] \n"},
      {{"--find", "sMITH", "-e"}, 1, ""},
      {{"--find", "smith", "--skip-deleted"}, 0,  // 204 is deleted
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"
       "   256 peter smithson           London           1956/11/10   -2564.02 T [MEMO] \n"},
      {{"--find", "Smith", "-e", "--first", "100"}, 0,
       "*   204 Anna Smith               Leeds            1939/03/14   16557.50 T [MEMO] \n"},
      {{"--find=smith", "--and=london", "--last", "200"}, 0,
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"},
      {{"--find", "", "--and", "mary smith"}, 0,  // a lone text 2 is searched as text 1
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"},
      {{"--find", "no such name"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(customers());
    SCOPED_TRACE(args[0] + " " + args[1]);
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Standard error stays empty for status 1 too: finding nothing is an answer, not an error.
    EXPECT_EQ(r.err, "");
  }
}

// The anchors hold at the edges of a field, not of the record: "smith(son)?$" finds MARY SMITH
// although Boston follows in the same record. "^lond" finds nothing once --field keeps it to NAME,
// though London starts the next column of records 42 and 256.
TEST(Find, RegularExpressionsMatchFieldByField) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--find", "smith(son)?$", "-P"}, 0,
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"
       "*   204 Anna Smith               Leeds            1939/03/14   16557.50 T [MEMO] \n"
       "   256 peter smithson           London           1956/11/10   -2564.02 T [MEMO] \n"},
      {{"--find", "^(john|mary) ", "--regex"}, 0,
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"},
      {{"--find", "^MARY", "-P", "-e"}, 0,
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"},
      {{"--find", "^mary", "-P", "-e"}, 1, ""},
      {{"--find", "^lond", "-P", "--field", "NAME"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(customers());
    SCOPED_TRACE(args[1]);
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // The position counts from 0, so 3 is the end of the three-character pattern, where the
  // parenthesis was still open.
  const e2e::RunResult bad = e2e::runProgram({"--find", "(ab", "-P", customers()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "virelo: regex: missing closing parenthesis at 3\n");
}

TEST(Find, EmptyTextPrintsTheRangeAndRecordFormWithMinusN) {
  // Both limits are inclusive: 47 to 48 gives two records.
  const e2e::RunResult range =
      e2e::runProgram({"--find", "", "--first", "47", "--last", "48", e2e::sourcePath("examples/narrow.dbf")});
  EXPECT_EQ(range.status, 0);
  EXPECT_EQ(range.out, "oscar        739 1996/11/12 \npapa         776 1996/12/17 \n");

  const e2e::RunResult form =
      e2e::runProgram({"--find", "papa", "--first", "40", "-n", e2e::sourcePath("examples/narrow.dbf")});
  EXPECT_EQ(form.status, 0);
  EXPECT_EQ(form.out,
            "48 of 48\n"
            "\n"
            "      WORD papa      \n"
            "     COUNT   776\n"
            "       DAY 1996/12/17\n"
            "\n");
}

TEST(Find, ErrorsAreOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--find", "x", "/no/such/table.dbf"},
      {"--find", "x"},
      {"--find", "x", "a.dbf", "b.dbf"},
      {"--and", "x", customers()},
      {"--find", "x", "--first", "one", customers()},
      {"--find", "€", customers()},  // no such character in code page 437
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind from position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(r.err.rfind("virelo: ", 0), 0u) << r.err;
  }
}

// Hits that cannot be written are an error, a few of them or every record.
TEST(Find, AFullDiskIsStatus2) {
  // The few hits of "smith" can wait in an output buffer, so their failure may show only at the
  // last flush; the empty text writes every record.
  for (const std::string text : {"smith", ""}) {
    SCOPED_TRACE(text);
    // A shell is needed for the redirection. The program, text and table go in as $0, $1 and $2,
    // which spares quoting them inside the command. Every write to /dev/full fails for want of
    // space.
    const e2e::RunResult r = e2e::runCommand(
        {"sh", "-c", "\"$0\" --find \"$1\" \"$2\" >/dev/full", e2e::programPath(), text, customers()});
    EXPECT_EQ(r.status, 2);
  }
}

// Runs the program with its standard output into a pipe whose reader is gone,
// SIGPIPE ignored or at its default; the status as a shell gives it, and what
// it wrote on stderr.
e2e::RunResult intoClosedPipe(const std::vector<std::string>& args, bool ignorePipe) {
  int out[2], err[2];
  e2e::RunResult r;
  if (::pipe(out) != 0 || ::pipe(err) != 0) return r;
  ::close(out[0]);
  // The read end of `out` is closed before the fork, so neither process holds it and the program's
  // first write already finds no reader. An ignored signal stays ignored across execv, which is
  // how the child's setting reaches the program.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, ignorePipe ? SIG_IGN : SIG_DFL);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Input comes from /dev/null, so the program cannot wait for the terminal of the test run.
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    std::vector<std::string> argv = {e2e::programPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers are taken once argv is complete, because a later insertion could move the
    // strings they point into.
    std::vector<char*> p;
    for (std::string& a : argv) p.push_back(a.data());
    // execv needs the closing null pointer. It returns only when it fails, and _exit then ends the
    // child without running the test program's own exit handlers.
    p.push_back(nullptr);
    ::execv(p[0], p.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  char buf[4096];
  // The read ends only when no write end is open, hence the parent's close of err[1] above.
  // Reading comes before waitpid, so a child with much to say cannot block on a full pipe.
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by SIGPIPE, signal 13, becomes 128 + 13 = 141, the same number as a plain exit with 141.
  r.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return r;
}

// Every batch mode writes by one rule: a full disk is one line and status 2, a
// reader that has gone away ends it at once, silently, with 141.
TEST(BatchOutput, WriteErrorsAndAReaderThatGoesAwayInEveryMode) {
  const std::vector<std::vector<std::string>> modes = {
      {"--find", "smith", customers()}, {"--find", "", "-n", customers()}, {"--structure", customers()},
      {"--export=jsonl", "--find", "smith", customers()}, {"--version"}, {"--help"}};
  for (const std::vector<std::string>& args : modes) {
    SCOPED_TRACE(args[0] + " " + args.back());
    std::string command = "\"$0\"";
    // For three arguments this builds "$0" "$1" "$2" "$3". It holds for up to nine, since a shell
    // reads $10 as $1 followed by a 0.
    for (size_t i = 0; i < args.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
    std::vector<std::string> argv = {"sh", "-c", command + " >/dev/full", e2e::programPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    const e2e::RunResult full = e2e::runCommand(argv);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "virelo: standard output: No space left on device (error 28)\n");
    // With SIGPIPE ignored the write fails with an error and the program has to end with 141 by
    // itself; at the default the signal may end it. Callers see the same status either way.
    for (const bool ignorePipe : {true, false}) {
      const e2e::RunResult cut = intoClosedPipe(args, ignorePipe);
      EXPECT_EQ(cut.status, 141) << "SIGPIPE ignored: " << ignorePipe;
      EXPECT_EQ(cut.err, "") << "SIGPIPE ignored: " << ignorePipe;
    }
  }
}

// A table of 4,000 records of one 99-byte field (7 search blocks), "needle" in
// a few of them, one of them the block's last record and one the table's last.
std::string needleTable() {
  // The header is 32 bytes, one field descriptor of 32 and the 0x0D that ends the list, 65 in all.
  // The count is stored low byte first: 4000 is 0x0FA0, so byte 4 is 0xA0 and byte 5 is 0x0F. Each
  // record has a flag byte before its 99-byte field.
  const int records = 4000, length = 100;
  std::string h(65, '\0');
  h[0] = 3;
  h[4] = static_cast<char>(records & 0xFF);
  h[5] = static_cast<char>(records >> 8);
  h[8] = 65;
  h[10] = length;
  h.replace(32, 1, "T");
  h[43] = 'C';
  h[48] = length - 1;
  h[64] = 0x0D;
  std::string body(static_cast<size_t>(records * length), '.');
  // A space in the flag byte marks the record as not deleted.
  for (int r = 0; r < records; ++r) body[static_cast<size_t>(r * length)] = ' ';
  // r counts from 0, so 3999 is the last of the 4,000 records. Odd ones get capitals, so a search
  // for "needle" finds all five only when it ignores case.
  for (int r : {7, 654, 655, 1900, 3999})  // 655: the last record of block 1
    body.replace(static_cast<size_t>(r * length + 40), 6, r % 2 ? "NEEDLE" : "needle");
  // The process id keeps test programs running at the same time from writing one file; the caller
  // removes it.
  const std::string path = "/tmp/virelo-e2e-needles-" + std::to_string(::getpid()) + ".dbf";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(h.data(), 1, h.size(), f);
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
  return path;
}

TEST(Find, TheSameRecordsWithAnyNumberOfThreads) {
  const std::string table = needleTable();
  // The run on one thread sets the standard: five lines, one for each needle, which the other runs
  // must repeat byte for byte and in the same order.
  const e2e::RunResult alone = e2e::runProgram({"--threads=1", "--find", "needle", table});
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(std::count(alone.out.begin(), alone.out.end(), '\n'), 5) << alone.out;
  const std::string program = e2e::programPath();
  const std::vector<std::vector<std::string>> runs = {
      {program, "--threads=2", "--find", "needle", table},
      {program, "--threads", "16", "--find", "needle", table},
      {"env", "VIRELO_THREADS=3", program, "--find", "needle", table},
      {"env", "VIRELO_THREADS=bad", program, "--threads=8", "--find", "needle", table},  // the option wins
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[1]);
    const e2e::RunResult r = e2e::runCommand(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, alone.out);
    EXPECT_EQ(r.err, "");
  }
  // Without the option the variable counts, and a bad value in it stops the program before any
  // output.
  const e2e::RunResult bad = e2e::runCommand({"env", "VIRELO_THREADS=0", program, "--find", "needle", table});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("virelo: bad thread count '0' for VIRELO_THREADS", 0), 0u) << bad.err;
  ::unlink(table.c_str());
}

}  // namespace

namespace {

// Files that are no tables: one line with the reason and status 2 in every
// batch mode; nothing on standard output.
TEST(NoTable, EveryBatchModeSaysWhyAndEndsWithTwo) {
  const std::string dir = e2e::sourcePath("build/e2e-notable");
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  // The first byte is 0x03, as in a plain dBASE table, so this memo file is not refused for its
  // first byte but for its lack of field descriptors.
  std::string dbt(512, '\0');
  dbt[0] = 0x03;
  dbt += "first contact by letter\x1A\x1A";
  // The bytes hold zeros, so the string is made with an explicit length; sizeof less one leaves
  // out the literal's own closing zero.
  static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
  const struct {
    std::string path;
    std::string reason;
  } files[] = {
      {write("people.csv", "id,name\n1,Smith\n2,Jones\n3,Brown\n4,Green\n5,White\n"), "first byte 0x69"},
      {write("logo.png", std::string(png, sizeof png - 1) + std::string(64, '\x33')),
       "first byte 0x89"},
      {write("memo.dbt", dbt), "no field descriptors"},
      {write("empty.dbf", ""), "empty file"},
  };
  for (const auto& f : files) {
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--structure"}, {"--find", "smith"}, {"--export=csv"}}) {
      std::vector<std::string> args = mode;
      args.push_back(f.path);
      SCOPED_TRACE(args[0] + " " + f.path);
      const e2e::RunResult r = e2e::runProgram(args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "virelo: " + f.path + ": not a dBASE table (" + f.reason + ")\n");
    }
  }
}

}  // namespace
