// Benchmark of the search with memo text over a FoxPro memo file of 256 MiB
// (written once to a temporary directory by the benchmark, with its table, and
// read once so that it is in the page cache): about 127,000 records, each with
// a memo of 100 to 4,000 bytes of words, none holding the text searched for, so
// that every memo is read and scanned. Each iteration of a case times the
// baseline and the search one after the other, so that both see the same load
// of the machine:
//   baseline:  the memo file read with read() from start to end in pieces of
//              1 MiB, as cat or dd read it;
//   case 0:    search::find with memo text, the default number of threads;
//   case 1:    the same with the calling thread alone;
//   case 2:    text 1 in every record's own bytes, text 2 in no memo, default threads.
// The last lines printed are each search's speed as a ratio to the read's (the
// median read's time over the median search's: 1 is as fast as reading the
// memo file).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/casefold.h"
#include "platform/pool.h"
#include "search/driver.h"
#include "search/workers.h"
#include "support.h"
#include "table/table.h"

namespace {

constexpr int64_t memoBytes = int64_t{256} << 20;  // the memo file's size, about
constexpr uint32_t blockSize = 64;                  // its block size
constexpr double minSeconds = 0.5;                  // each benchmark runs at least this long

// The benchmark program's state.
struct Bench {
  std::string dir;                                     // the temporary directory
  std::string table, memo;                             // the table's and the memo file's paths
  int64_t records = 0;                                 // records written
  std::map<std::string, std::vector<double>> seconds;  // seconds per iteration of each run, by name
  table::Table tb;                                     // the table under measure
  pool::Pool* workers = nullptr;                       // the worker pool
};

Bench B;

void put32(std::string& s, size_t at, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * (bigEndian ? 3 - i : i)));
}

// The memo file (memos of random words, one after another) and a Visual FoxPro
// table whose NOTES field points to each in turn.
void makeFiles() {
  char tmpl[] = "/tmp/virelo-memosearch-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  B.dir = tmpl;
  B.memo = B.dir + "/bench.fpt";
  B.table = B.dir + "/bench.dbf";
  static const char* const words[] = {"order ", "sent ", "by ", "post ", "customer ", "called ", "about ",
                                      "the ", "invoice ", "of ", "March ", "paid ", "\r\n", "London "};
  std::string memo(512, '\0');
  memo[6] = static_cast<char>(blockSize >> 8);
  memo[7] = static_cast<char>(blockSize & 0xFF);
  std::vector<uint32_t> blocks;
  const int fd = ::open(B.memo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  int64_t written = 0;
  while (written + static_cast<int64_t>(memo.size()) < memoBytes) {
    blocks.push_back(static_cast<uint32_t>((written + memo.size()) / blockSize));
    const size_t length = 100 + bench::nextRandom() % 3900;
    std::string text;
    while (text.size() < length) text += words[bench::nextRandom() % 14];
    text.resize(length);
    std::string head(8, '\0');
    put32(head, 0, 1, true);
    put32(head, 4, static_cast<uint32_t>(length), true);
    memo += head + text;
    memo.resize((memo.size() + blockSize - 1) / blockSize * blockSize, '\0');
    if (memo.size() >= (1u << 20)) {
      written += static_cast<int64_t>(memo.size());
      bench::writeAll(fd, memo);
      memo.clear();
    }
  }
  bench::writeAll(fd, memo);
  ::close(fd);
  B.records = static_cast<int64_t>(blocks.size());

  // NAME C 16, NOTES M 4 (the block number, 4 bytes little-endian).
  const uint16_t headerLength = 32 + 2 * 32 + 1, recordLength = 1 + 16 + 4;
  std::string table(headerLength, '\0');
  table[0] = 0x30;
  put32(table, 4, static_cast<uint32_t>(B.records), false);
  table[8] = static_cast<char>(headerLength & 0xFF);
  table[9] = static_cast<char>(headerLength >> 8);
  table[10] = static_cast<char>(recordLength);
  table.replace(32, 4, "NAME");
  table[32 + 11] = 'C';
  table[32 + 16] = 16;
  table.replace(64, 5, "NOTES");
  table[64 + 11] = 'M';
  table[64 + 16] = 4;
  table[96] = 0x0D;
  for (const uint32_t block : blocks) {
    std::string record = " Smith and Sons  ";
    std::string number(4, '\0');
    put32(number, 0, block, false);
    table += record + number;
  }
  table += '\x1A';
  const int t = ::open(B.table.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (t < 0) std::abort();
  bench::writeAll(t, table);
  ::close(t);
}

using Clock = std::chrono::steady_clock;

void note(const std::string& name, int64_t iterations, Clock::duration elapsed) {
  const double s = std::chrono::duration<double>(elapsed).count();
  if (iterations > 0) B.seconds[name].push_back(s / static_cast<double>(iterations));
}

double median(const std::string& name) { return bench::median(B.seconds[name]); }

// The baseline: the memo file read whole in pieces of 1 MiB.
void readMemoFile(std::vector<unsigned char>& buffer) {
  const int fd = ::open(B.memo.c_str(), O_RDONLY);
  bench::readToEnd(fd, buffer.data(), buffer.size());
  ::close(fd);
  benchmark::DoNotOptimize(buffer[0]);
}

const char* const caseNames[] = {"search", "search_1", "search_and"};

// A read of the memo file, then a search through every record and memo
// (argument: the case's index), timed apart.
void memoSearch(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  search::setSearchThreads(which == 1 ? 1 : 0);
  search::Query q;
  q.pattern1 = codepage::foldText(which == 2 ? "smith" : "zebra crossing", true);
  q.pattern2 = which == 2 ? codepage::foldText("zebra crossing", true) : std::string();
  q.memos = true;
  q.lastRecord = B.tb.recordLimit();
  std::vector<unsigned char> buffer(size_t{1} << 20);
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    readMemoFile(buffer);
    const Clock::time_point t1 = Clock::now();
    const search::Outcome o = search::find(B.tb, q, false, search::Position{});
    const Clock::time_point t2 = Clock::now();
    if (o.status != search::Status::notFound || o.at.record != B.tb.recordLimit()) {
      state.SkipWithError("the search did not go through every record");
      return;
    }
    note(std::string("read_") + caseNames[which], 1, t1 - t0);
    note(caseNames[which], 1, t2 - t1);
  }
  search::setSearchThreads(0);
}

void registerAll() {
  for (int c = 0; c < 3; ++c)
    benchmark::RegisterBenchmark("memo_search_and_read", memoSearch)->Arg(c)->MinTime(minSeconds)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "writing a memo file of %lld MiB ...\n", static_cast<long long>(memoBytes >> 20));
  makeFiles();
  {
    std::vector<unsigned char> buffer(size_t{1} << 20);
    const int fd = ::open(B.memo.c_str(), O_RDONLY);
    bench::readToEnd(fd, buffer.data(), buffer.size());  // into the page cache
    ::close(fd);
  }
  pool::Pool workers(pool::defaultSize());
  search::setWorkerPool(&workers);
  table::readTableHeader(B.tb, B.table);
  table::computeSearchBlockSize(B.tb);
  table::openTable(B.tb, 25, 80);
  registerAll();
  bench::run();
  table::closeTable(B.tb);
  search::setWorkerPool(nullptr);
  pool::stop(workers);
  std::printf("\nbaseline: the memo file of %lld MiB (%lld records' memos) read whole in 1 MiB pieces\n",
              static_cast<long long>(memoBytes >> 20), static_cast<long long>(B.records));
  std::printf("memo search, speed / the read's speed in the same iterations (%d threads by default):\n",
              pool::defaultSize());
  const char* const lines[] = {"text 1 in no memo", "the same, one thread", "text 1 in every record, text 2 in no memo"};
  for (int c = 0; c < 3; ++c) {
    const double baseline = median(std::string("read_") + caseNames[c]);
    std::printf("ratio %-44s %7.3f  (search %.2f ms, read %.2f ms)\n", lines[c], baseline / median(caseNames[c]),
                median(caseNames[c]) * 1e3, baseline * 1e3);
  }
  ::unlink(B.memo.c_str());
  ::unlink(B.table.c_str());
  ::rmdir(B.dir.c_str());
  return 0;
}
