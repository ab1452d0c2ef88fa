// Benchmark of sorting, filtering and summaries: a generated table of 1 GiB
// (5.4 million records of 199 bytes: NAME C(25), CITY C(20), AMOUNT N(12,2),
// BORN D, NOTE C(133)), written once to a temporary file and read once so that
// it is in the page cache, sorted by NAME, filtered on CITY = "AUSTIN" and
// summarised on CITY with every core of the program's pool, and exported as
// CSV (to /dev/null) in file order, sorted by NAME, and into an SQLite
// database. The baseline, measured in the same run, is a loop of read() calls
// into one 64 KiB buffer over the same file (what dd bs=64k does). The last
// lines printed are the sort's wall time, each job's time as a ratio to the
// baseline's, what the sorted export costs more than the export in file order,
// and the SQLite export's time as a ratio to the CSV export's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/cmdline.h"
#include "app/sqlexport.h"
#include "platform/pool.h"
#include "support.h"
#include "table/filter.h"
#include "table/sort.h"
#include "table/summary.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace {

constexpr uint32_t recordCount = 5400000;
constexpr int recordLength = 199;

// The benchmark program's state.
struct Bench {
  pool::Pool* pool = nullptr;                         // the program's worker pool
  std::string path;                                   // the table
  int64_t fileBytes = 0;                              // its size
  std::map<std::string, std::vector<double>> seconds;  // seconds of each run, by name
};

Bench B;

const char* const cities[] = {"AUSTIN", "BOSTON", "CHICAGO", "DALLAS", "DENVER", "EL PASO", "FRESNO",
                              "HOUSTON", "MEMPHIS", "MIAMI", "OMAHA", "PHOENIX", "PORTLAND", "SEATTLE",
                              "TAMPA", "TULSA", "WICHITA"};

void put(std::string& r, size_t at, size_t width, const std::string& text) {
  for (size_t k = 0; k < width; ++k) r[at + k] = k < text.size() ? text[k] : ' ';
}

void makeTable() {
  B.path = bench::tempBase("arrange-bench") + ".dbf";
  const std::string h = bench::tableHeader(
      {{"NAME", 'C', 25}, {"CITY", 'C', 20}, {"AMOUNT", 'N', 12, 2}, {"BORN", 'D', 8}, {"NOTE", 'C', 133}}, recordCount);
  const int fd = ::open(B.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bench::writeAll(fd, h);
  std::string chunk;
  char text[64];
  for (uint32_t r = 0; r < recordCount; ++r) {
    std::string rec(recordLength, ' ');
    // A name of random letters in both cases, so that the sort folds case.
    std::string name;
    const size_t length = 6 + bench::nextRandom() % 18;
    for (size_t k = 0; k < length; ++k) {
      const uint64_t x = bench::nextRandom();
      name += static_cast<char>((x & 64 ? 'a' : 'A') + x % 26);
    }
    put(rec, 1, 25, name);
    put(rec, 26, 20, cities[bench::nextRandom() % std::size(cities)]);
    std::snprintf(text, sizeof text, "%12.2f", static_cast<double>(bench::nextRandom() % 10000000) / 100);
    put(rec, 46, 12, text);
    std::snprintf(text, sizeof text, "%04u%02u%02u", static_cast<unsigned>(1930 + bench::nextRandom() % 80),
                  static_cast<unsigned>(bench::nextRandom() % 12 + 1), static_cast<unsigned>(bench::nextRandom() % 28 + 1));
    put(rec, 58, 8, text);
    chunk += rec;
    if (chunk.size() >= (size_t{8} << 20)) {
      bench::writeAll(fd, chunk);
      chunk.clear();
    }
  }
  chunk += '\x1A';
  bench::writeAll(fd, chunk);
  ::fdatasync(fd);
  ::close(fd);
  B.fileBytes = static_cast<int64_t>(h.size()) + int64_t{recordCount} * recordLength + 1;
}

using Clock = std::chrono::steady_clock;

void note(const std::string& name, Clock::duration elapsed, int64_t iterations) {
  B.seconds[name].push_back(std::chrono::duration<double>(elapsed).count() / static_cast<double>(iterations));
}

double median(const std::string& name) { return bench::median(B.seconds[name]); }

// The baseline: read() of the whole file into one 64 KiB buffer.
void readLoop(benchmark::State& state) {
  std::vector<char> buffer(65536);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const int fd = ::open(B.path.c_str(), O_RDONLY);
    bench::readToEnd(fd, buffer.data(), buffer.size());
    ::close(fd);
    benchmark::DoNotOptimize(buffer[0]);
  }
  note("read", Clock::now() - start, state.iterations());
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

table::Workers allCores() { return table::Workers{B.pool, B.pool->size}; }

struct Opened {
  table::Table t;
  Opened() {
    table::readTableHeader(t, B.path);
    table::openTable(t, 25, 80);
  }
};

void sortByName(benchmark::State& state) {
  Opened o;
  const table::TextFold fold = table::activeTextFold();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const table::SortOutcome s = table::sortRecords(o.t, {{1, false}}, fold, table::allRows(o.t), allCores(), nullptr);
    if (s.records.size() != recordCount) state.SkipWithError("the sort failed");
    benchmark::DoNotOptimize(s.records.data());
  }
  note("sort", Clock::now() - start, state.iterations());
}

void filterCity(benchmark::State& state) {
  Opened o;
  table::Filter f;
  table::FilterError e;
  if (!table::parseFilter(o.t, "CITY = \"AUSTIN\"", false, table::activeTextFold(), f, e)) {
    state.SkipWithError(e.message.c_str());
    return;
  }
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const table::SelectOutcome s = table::selectRecords(o.t, f, table::allRows(o.t), false, allCores(), nullptr);
    if (s.records.empty()) state.SkipWithError("the filter failed");
    benchmark::DoNotOptimize(s.records.data());
  }
  note("filter", Clock::now() - start, state.iterations());
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

void summaryCity(benchmark::State& state) {
  Opened o;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const table::SummaryOutcome s = table::summarize(o.t, 2, table::allRows(o.t), false, allCores(), nullptr);
    if (s.summary.rows != recordCount) state.SkipWithError("the summary failed");
    benchmark::DoNotOptimize(s.summary.distinct);
  }
  note("summary", Clock::now() - start, state.iterations());
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

// The export of the table as CSV to /dev/null through the batch mode (argument
// 0: in file order, 1: sorted by NAME, the sort included).
void exportCsv(benchmark::State& state) {
  const bool sorted = state.range(0) == 1;
  batch::FindRequest request;
  request.path = B.path;
  request.haveSort = sorted;
  request.sort = "NAME";
  const int savedStdout = bench::stdoutToDevNull();
  int status = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    view::resetAll();
    status = batch::exportRecords(request, exporter::Settings{}, B.pool);
    if (status != 0) break;
  }
  const Clock::time_point end = Clock::now();
  bench::restoreStdout(savedStdout);
  if (status != 0) {
    state.SkipWithError("the export failed");
    return;
  }
  note(sorted ? "csv sorted" : "csv", end - start, state.iterations());
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

// The export into a new SQLite database, removed after each run.
void exportSqlite(benchmark::State& state) {
  Clock::duration elapsed{};
  if (!bench::timeSqliteExport(state, B.path, "arrange-bench", B.pool, elapsed)) return;
  note("sqlite", elapsed, state.iterations());
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

void registerAll() {
  benchmark::RegisterBenchmark("read_loop", readLoop)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("sort_by_c25", sortByName)->Iterations(1)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("filter_city", filterCity)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("summary_city", summaryCity)->MinTime(0.5)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("export_csv", exportCsv)->Arg(0)->Iterations(1)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("export_csv", exportCsv)->Arg(1)->Iterations(1)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("export_sqlite", exportSqlite)->Iterations(1)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("export_csv", exportCsv)->Arg(0)->Iterations(1)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("read_loop", readLoop)->MinTime(0.5)->Repetitions(3)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "generating the table ...\n");
  makeTable();
  pool::Pool workers(pool::defaultSize());
  B.pool = &workers;
  registerAll();
  bench::run();
  const double baseline = median("read");
  std::printf("\nbaseline: read() of the %.2f GB table into a 64 KiB buffer: %.3f s\n",
              static_cast<double>(B.fileBytes) / 1e9, baseline);
  std::printf("jobs on %d threads, time / baseline time:\n", workers.size);
  std::printf("sort by NAME C(25), %u records   %.3f s  (ratio %.2f; at most 2 s)\n", recordCount, median("sort"),
              median("sort") / baseline);
  std::printf("filter CITY = \"AUSTIN\"             %.3f s  (ratio %.2f; at most 3)\n", median("filter"),
              median("filter") / baseline);
  std::printf("summary of CITY                    %.3f s  (ratio %.2f; at most 4)\n", median("summary"),
              median("summary") / baseline);
  std::printf("export CSV sorted by NAME           %.3f s  (%.3f s more than in file order, %.3f s; at most 3 s more)\n",
              median("csv sorted"), median("csv sorted") - median("csv"), median("csv"));
  std::printf("export into SQLite                 %.3f s  (ratio to the CSV export %.2f; at most 10)\n",
              median("sqlite"), median("sqlite") / median("csv"));
  ::unlink(B.path.c_str());
  return 0;
}
