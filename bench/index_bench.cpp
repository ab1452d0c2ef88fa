// Benchmark of the index readers over a generated dBASE III .ndx of 5.4 million
// character keys (10 bytes, 25 a page, four levels; written once to a temporary
// file and read once so that it is in the page cache), the keys in a shuffled
// record order, beside a table of as many records (a sparse file of 59 MB):
//   first_page: the file opened, its header read, the tree walked down to its
//     first leaf and a screen of 60 entries taken;
//   order: the file opened and the whole order built from its leaf walk
//     (buildIndexOrder, what the batch modes do);
//   shown: what choosing the order in the viewer does before the first page is
//     drawn: the tag's walk started (a worker of a pool of 4 walks on) and the
//     page's 60 rows read, their records from the table (the order is dropped
//     afterwards, untimed);
//   walked: the same walk let run to its end and handed over as a list order
//     (when the viewer has the whole order);
//   table_page: the first page of the table in its natural order (60 records);
//   seek: a key sought by the tree and the row found, over random keys.
// The baseline, measured in the same run, is reading the whole index file with
// read() in pieces of 64 KiB. The last lines printed are the times, each case's
// ratio to the baseline, and shown against order and table_page.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support.h"
#include "table/index.h"
#include "table/index_coding.h"
#include "table/indexes.h"
#include "table/indexwalk.h"
#include "table/table.h"

namespace {

constexpr uint32_t keyCount = 5400000;
constexpr size_t group = 20;  // bytes per entry: child, record, 10-byte key, 2 bytes of padding
constexpr size_t perPage = 25;

std::string indexPath, tablePath;
table::Table tb;
std::vector<uint32_t> rowsOfRecord;
pool::Pool* walkers = nullptr;
constexpr int pageRows = 60;
std::map<std::string, std::vector<double>> seconds;

std::string keyOf(uint32_t i) {
  char k[16];
  std::snprintf(k, sizeof k, "K%09u", i);
  return k;
}

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Writes the .ndx a level at a time: leaves, then inner pages of 24 keys and a
// last child each, up to one root.
void writeIndex() {
  std::vector<uint32_t> records(keyCount);
  for (uint32_t i = 0; i < keyCount; ++i) records[i] = i + 1;
  for (uint32_t i = keyCount - 1; i > 0; --i) std::swap(records[i], records[bench::nextRandom() % (i + 1)]);
  const int fd = ::open(indexPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string header(512, '\0');
  bench::writeAll(fd, header);  // written again at the end
  uint32_t nextPage = 1;
  std::vector<std::pair<uint32_t, uint32_t>> level;  // page, index of its last key
  std::string page(512, '\0');
  for (uint32_t from = 0; from < keyCount; from += perPage) {
    std::fill(page.begin(), page.end(), '\0');
    const uint32_t n = std::min<uint32_t>(perPage, keyCount - from);
    put32(page, 0, n);
    for (uint32_t i = 0; i < n; ++i) {
      put32(page, 4 + i * group + 4, records[from + i]);
      page.replace(4 + i * group + 8, 10, keyOf(from + i));
    }
    bench::writeAll(fd, page);
    level.emplace_back(nextPage++, from + n - 1);
  }
  while (level.size() > 1) {
    std::vector<std::pair<uint32_t, uint32_t>> up;
    for (size_t from = 0; from < level.size(); from += perPage) {
      std::fill(page.begin(), page.end(), '\0');
      const size_t n = std::min(perPage, level.size() - from);
      put32(page, 0, static_cast<uint32_t>(n - 1));
      for (size_t i = 0; i < n; ++i) {
        put32(page, 4 + i * group, level[from + i].first);
        if (i + 1 < n) page.replace(4 + i * group + 8, 10, keyOf(level[from + i].second));
      }
      bench::writeAll(fd, page);
      up.emplace_back(nextPage++, level[from + n - 1].second);
    }
    level = std::move(up);
  }
  put32(header, 0, level[0].first);
  put32(header, 4, nextPage);
  header[12] = 10;
  header[14] = static_cast<char>(perPage);
  header[18] = static_cast<char>(group);
  header.replace(24, 4, "CODE");
  ::pwrite(fd, header.data(), header.size(), 0);
  ::close(fd);
}

using Clock = std::chrono::steady_clock;

void note(const std::string& name, int64_t iterations, Clock::duration elapsed) {
  if (iterations > 0)
    seconds[name].push_back(std::chrono::duration<double>(elapsed).count() / static_cast<double>(iterations));
}

void readFile(benchmark::State& state) {
  std::vector<char> buffer(65536);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const int fd = ::open(indexPath.c_str(), O_RDONLY);
    bench::readToEnd(fd, buffer.data(), buffer.size());
    ::close(fd);
  }
  note("read", state.iterations(), Clock::now() - start);
}

void firstPage(benchmark::State& state) {
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    ix::IndexFile f;
    std::string err;
    ix::openIndex(f, indexPath, ix::Format::ndx, {{"CODE", 'C'}}, &err);
    ix::Cursor c;
    ix::Entry e;
    ix::first(c, f, 0, &err);
    for (int i = 0; i < 60 && ix::next(c, &e, &err); ++i) benchmark::DoNotOptimize(e.record);
  }
  note("first_page", state.iterations(), Clock::now() - start);
}

void wholeOrder(benchmark::State& state) {
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    table::openIndexes(tb);
    table::Order o;
    table::IndexOrderCounts counts;
    std::string err;
    if (tb.indexes.empty() || !table::buildIndexOrder(tb, {0, 0}, &o, &counts, &err, &rowsOfRecord)) {
      state.SkipWithError("the order was not built");
      return;
    }
    benchmark::DoNotOptimize(o.rows);
  }
  note("order", state.iterations(), Clock::now() - start);
}

void shownOrder(benchmark::State& state) {
  Clock::duration timed{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    table::Order o;
    std::string err;
    if (!table::startIndexWalk(tb, {0, 0}, walkers, &o, &err)) {
      state.SkipWithError("the walk did not start");
      return;
    }
    table::readRows(tb, o, 1, pageRows);
    benchmark::DoNotOptimize(tb.recordBuffer()[0]);
    timed += Clock::now() - start;
  }
  note("shown", state.iterations(), timed);
}

void walkedOrder(benchmark::State& state) {
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    table::Order o;
    std::string err;
    if (!table::startIndexWalk(tb, {0, 0}, walkers, &o, &err)) {
      state.SkipWithError("the walk did not start");
      return;
    }
    table::readRows(tb, o, 1, pageRows);
    while (!table::awaitWalk(o, 50000000)) {
    }
    if (table::settleWalk(o, true, &err) != table::WalkState::done) {
      state.SkipWithError("the walk did not end");
      return;
    }
    benchmark::DoNotOptimize(o.rows);
  }
  note("walked", state.iterations(), Clock::now() - start);
}

void tablePage(benchmark::State& state) {
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    table::readRows(tb, table::Order{}, 1, pageRows);
    benchmark::DoNotOptimize(tb.recordBuffer()[0]);
  }
  note("table_page", state.iterations(), Clock::now() - start);
}

void seekKey(benchmark::State& state) {
  const Clock::time_point start = Clock::now();
  int64_t found = 0;
  for (auto _ : state) {
    int64_t row = 0;
    std::string err;
    table::seekIndexRow(tb, {0, 0}, rowsOfRecord, keyOf(static_cast<uint32_t>(bench::nextRandom() % keyCount)), &row, &err);
    found += row > 0;
  }
  benchmark::DoNotOptimize(found);
  note("seek", state.iterations(), Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  const std::string base = bench::tempBase("index");
  tablePath = base + ".dbf";
  indexPath = base + ".ndx";
  std::fprintf(stderr, "writing an index of %u keys ...\n", keyCount);
  writeIndex();
  // The table: a header of one field and as many records as keys, a sparse
  // file (its records read as blanks).
  tb.path = tablePath;
  {
    const int fd = ::open(tablePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string header(65, '\0');
    header[0] = 3;
    put32(header, 4, keyCount);
    header[8] = 65;
    header[10] = 11;
    header.replace(32, 12, std::string("CODE\0\0\0\0\0\0\0C", 12));
    header[48] = 10;
    header[64] = 0x0D;
    bench::writeAll(fd, header);
    if (::ftruncate(fd, 65 + int64_t{keyCount} * 11) != 0) return 1;
    ::close(fd);
  }
  table::readTableHeader(tb, tablePath);
  tb.path = tablePath;
  table::openTable(tb, pageRows + 4, 80);
  pool::Pool pool(4);
  walkers = &pool;
  table::openIndexes(tb);  // found beside the table by its name
  if (tb.indexes.empty() || !tb.indexes[0]->damage.empty()) {
    std::fprintf(stderr, "the generated index was not found or did not read\n");
    return 1;
  }
  benchmark::RegisterBenchmark("read_index_file", readFile)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("first_page", firstPage)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("whole_order", wholeOrder)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("shown_order", shownOrder)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("walked_order", walkedOrder)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("table_page", tablePage)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("seek", seekKey)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  bench::run();
  const double baseline = bench::median(seconds["read"]);
  std::printf("\nbaseline: reading the index file of %u keys (%.0f MiB) in 64 KiB pieces: %.2f ms\n", keyCount,
              static_cast<double>(keyCount / perPage + 1) * 512 / 1048576, baseline * 1e3);
  for (const char* name : {"first_page", "order", "shown", "walked", "table_page", "seek"}) {
    const double s = bench::median(seconds[name]);
    std::printf("%-10s %10.4f ms   %8.4f x baseline\n", name, s * 1e3, s / baseline);
  }
  const double shown = bench::median(seconds["shown"]);
  std::printf("shown: %.4f x order (the whole order built first), %.2f x table_page\n",
              shown / bench::median(seconds["order"]), shown / bench::median(seconds["table_page"]));
  walkers = nullptr;
  table::closeTable(tb);
  std::remove(indexPath.c_str());
  std::remove(tablePath.c_str());
  return 0;
}
