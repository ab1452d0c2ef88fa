// The batch run over many tables in this process, its jobs on a worker pool:
// what it writes to standard output and standard error is what each table
// gives alone, one after another, for any size of pool (and, under the thread
// checker, its jobs share nothing they write: a race it finds ends the test
// program, its report in the run's standard error file in the test's
// temporary directory).
#include "app/batchrun.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "platform/pool.h"
#include "search/workers.h"
#include "support/dbf.h"
#include "support/memo.h"

namespace {

// What a run wrote and ended with.
struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the batch mode of `args` (the program's name left out) on a pool of
// `threads`, standard output and standard error into files.
Ran runBatch(const std::vector<std::string>& args, int threads) {
  std::vector<const char*> argv = {"virelo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  cmdline::Options options;
  std::string error;
  Ran ran;
  if (!cmdline::parse(static_cast<int>(argv.size()), argv.data(), options, error)) {
    ran.err = error;
    return ran;
  }
  const std::string outPath = testdbf::freshPath("run-out"), errPath = testdbf::freshPath("run-err");
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(1), savedErr = ::dup(2);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, 1);
  ::dup2(err, 2);
  search::setSearchThreads(threads);
  {
    pool::Pool workers(threads);
    search::setWorkerPool(&workers);
    ran.status = batchrun::run(options, &workers);
    search::setWorkerPool(nullptr);
  }
  search::setSearchThreads(0);
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  for (const int fd : {savedOut, savedErr, out, err}) ::close(fd);
  ran.out = testdbf::readFile(outPath);
  ran.err = testdbf::readFile(errPath);
  return ran;
}

TEST(BatchRun, ManyTablesAtOnceGiveWhatEachGivesAlone) {
  const std::vector<testdbf::FieldSpec> fields = {{"NAME", 'C', 8}, {"N", 'N', 4}};
  std::vector<std::string> rows;
  for (int i = 0; i < 500; ++i) {
    std::string name = (i % 5 ? "r" : "M\xFC") + std::to_string(i % 89);
    name.resize(8, ' ');
    rows.push_back(name + std::to_string(1000 + i % 11));
  }
  std::string western = testdbf::makeTable(fields, {"M\xDCLLER 12", "m\xFCller  7"});
  western[29] = 0x57;  // 1252
  std::string cyrillic = testdbf::makeTable(fields, {"\x8F\xE0\xA8\xA2\xA5\xE2  1", "\x8F\x90\x88\x82\x85\x92 14"});
  cyrillic[29] = 0x26;  // 866
  // Tables with memos, each searched by a job of its own at the same time.
  const testmemo::MemoImage memos = testmemo::makeDbt3({{"a first letter"}, {"no reply"}});
  std::vector<std::string> memoRows;
  for (int i = 0; i < 1000; ++i) memoRows.push_back("r" + std::to_string(i % 3) + "      " + testmemo::digits(memos.blocks[i % 2]));
  std::string memoTable = testdbf::makeTable({{"NAME", 'C', 8}, {"NOTES", 'M', 10}}, memoRows);
  memoTable[0] = static_cast<char>(0x83);
  for (const char* name : {"run-memo.dbt", "run-memo-2.dbt", "run-memo-3.dbt"}) testdbf::writeFile(name, memos.bytes);
  const std::vector<std::string> paths = {
      testdbf::writeFile("run-1.dbf", testdbf::makeTable(fields, rows)),
      testdbf::writeFile("run-2.dbf", western),
      testdbf::tempDir() + "/run-none.dbf",
      testdbf::writeFile("run-3.dbf", cyrillic),
      testdbf::writeFile("run-memo.dbf", memoTable),
      testdbf::writeFile("run-memo-2.dbf", memoTable),
      testdbf::writeFile("run-memo-3.dbf", memoTable),
      testdbf::writeFile("run-1-again.dbf", testdbf::makeTable(fields, rows)),
  };
  const std::vector<std::vector<std::string>> modes = {
      {"--find", "müller", "-n"},
      {"--find", "ПРИВЕТ", "-c"},
      {"--find", "r", "--memo", "-l"},
      {"--find", "letter", "--memo"},
      {"--find", "^r[0-9]$", "-P"},
      {"--find", "", "--sort", "NAME:desc", "--where", "N > 1005"},
      {"--export=jsonl", "--find", "e", "--memo"},
      {"--export=tsv", "--sort", "N,NAME"},
  };
  for (const std::vector<std::string>& mode : modes) {
    Ran alone;
    alone.status = 1;
    for (const std::string& path : paths) {
      std::vector<std::string> args = mode;
      args.insert(args.end(), {"-H", path});
      const Ran one = runBatch(args, 4);
      alone.out += one.out;
      alone.err += one.err;
      if (one.status == 2 || alone.status == 2) alone.status = 2;
      else if (one.status == 0) alone.status = 0;
    }
    for (const int threads : {1, 3, 8}) {
      std::vector<std::string> args = mode;
      args.insert(args.end(), paths.begin(), paths.end());
      const Ran all = runBatch(args, threads);
      EXPECT_EQ(all.status, alone.status) << mode[0] << " " << mode[1] << " on " << threads;
      EXPECT_TRUE(all.out == alone.out) << mode[0] << " " << mode[1] << " on " << threads;
      EXPECT_EQ(all.err, alone.err) << mode[0] << " " << mode[1] << " on " << threads;
    }
  }
}

}  // namespace
