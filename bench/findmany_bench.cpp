// --find over 200 small tables (2,000 records each, about 90 KB, in the page
// cache) to /dev/null: the tables at once on the worker pool against one
// after another (the run without a pool), in the same run. Plain text, -c, a
// sort, a regular expression and the JSON Lines export of the hits; the last
// lines print each way's time over the time at once.
// Then one table dense with hits (nearly every record of 12 MB holds the
// text): --find and --find -c against the CSV export of the same table, and
// the search alone from hit to hit (search::findNext, as the batch runs it)
// against one continued find from each hit, in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batchrun.h"
#include "app/tablesearch.h"
#include "app/cmdline.h"
#include "platform/pool.h"
#include "search/workers.h"
#include "support.h"

namespace {

constexpr double minSeconds = 0.5;  // each benchmark runs at least this long
constexpr int tables = 200;         // the tables
constexpr int records = 2000;       // records in each
constexpr int denseRecords = 270000;  // records of the table dense with hits (12 MB)

// What the benchmarks share.
struct Bench {
  std::vector<std::string> paths;              // the tables
  std::string dense;                           // the table dense with hits
  pool::Pool* workers = nullptr;               // the pool
  std::map<std::string, std::vector<double>> seconds;  // per mode and way: seconds a run
};

Bench B;

const char* const words[] = {"smith", "jones", "miller", "strasse", "apple", "pear", "plum", "kiwi", "north", "south"};

// A dBASE III table of NAME C(20), CITY C(16), AMOUNT N(8) at `path`, of
// `records` records.
void writeTable(const std::string& path, int records) {
  const int length = 1 + 20 + 16 + 8;
  std::string h(32 + 3 * 32 + 1, '\0');
  h[0] = 3;
  h[1] = 126;
  h[2] = 1;
  h[3] = 1;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(records >> (8 * i));
  h[8] = static_cast<char>(h.size() & 0xFF);
  h[9] = static_cast<char>(h.size() >> 8);
  h[10] = static_cast<char>(length);
  const struct {
    const char* name;
    char type;
    int width;
  } fields[] = {{"NAME", 'C', 20}, {"CITY", 'C', 16}, {"AMOUNT", 'N', 8}};
  for (int f = 0; f < 3; ++f) {
    char* d = &h[32 + 32 * f];
    for (int i = 0; fields[f].name[i] != '\0'; ++i) d[i] = fields[f].name[i];
    d[11] = fields[f].type;
    d[16] = static_cast<char>(fields[f].width);
  }
  h.back() = '\r';
  std::string body;
  const auto word = [] { return std::string(words[bench::nextRandom() % 10]); };
  for (int r = 0; r < records; ++r) {
    std::string name = word() + " " + word(), city = word();
    name.resize(20, ' ');
    city.resize(16, ' ');
    char amount[16];
    std::snprintf(amount, sizeof amount, "%8d", static_cast<int>(bench::nextRandom() % 100000));
    body += " " + name + city + amount;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bench::writeAll(fd, h + body + "\x1A");
  ::close(fd);
}

// The modes measured: their options before the tables.
const std::vector<std::vector<std::string>> modes = {
    {"--find", "smith"},
    {"--find", "miller", "-c"},
    {"--find", "smith", "--sort", "CITY"},
    {"--find", "^sm", "-P"},
    {"--export=jsonl", "--find", "pear"},
};

std::string modeName(int mode) {
  std::string name;
  for (const std::string& a : modes[static_cast<size_t>(mode)]) name += (name.empty() ? "" : " ") + a;
  return name;
}

// Runs the batch of `args` (the program's name first) `state`'s iterations,
// standard output to /dev/null, on `workers` (null: none); the seconds a run,
// or -1 after the error is given to the state.
double runBatch(benchmark::State& state, const std::vector<std::string>& args, pool::Pool* workers) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  cmdline::Options options;
  std::string error;
  if (!cmdline::parse(static_cast<int>(argv.size()), argv.data(), options, error)) {
    state.SkipWithError(error.c_str());
    return -1;
  }
  const int savedStdout = bench::stdoutToDevNull();
  int status = 0;
  std::chrono::steady_clock::duration elapsed{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    status = batchrun::run(options, workers);
    elapsed += std::chrono::steady_clock::now() - start;
    if (status != 0) break;
  }
  bench::restoreStdout(savedStdout);
  if (status != 0) {
    state.SkipWithError("the batch run failed");
    return -1;
  }
  return std::chrono::duration<double>(elapsed).count() / static_cast<double>(state.iterations());
}

// One mode (argument 0: its index) over every table, to /dev/null; argument 1:
// 0 one table after another (no pool), 1 at once on the pool.
void findMany(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const bool atOnce = state.range(1) == 1;
  std::vector<std::string> args = {"virelo"};
  for (const std::string& a : modes[static_cast<size_t>(mode)]) args.push_back(a);
  for (const std::string& p : B.paths) args.push_back(p);
  const double seconds = runBatch(state, args, atOnce ? B.workers : nullptr);
  if (seconds >= 0) B.seconds[modeName(mode) + (atOnce ? " at once" : " one after another")].push_back(seconds);
}

// The runs over the dense table, on the pool: the CSV export first, the baseline.
const std::vector<std::vector<std::string>> denseModes = {
    {"--export=csv"},
    {"--find", "e"},
    {"--find", "e", "-c"},
};

// Dense mode argument 0 over the dense table.
void findDense(benchmark::State& state) {
  const auto& mode = denseModes[static_cast<size_t>(state.range(0))];
  std::vector<std::string> args = {"virelo"};
  args.insert(args.end(), mode.begin(), mode.end());
  args.push_back(B.dense);
  const double seconds = runBatch(state, args, B.workers);
  if (seconds >= 0) B.seconds["dense " + std::to_string(state.range(0))].push_back(seconds);
}

// The search alone over the dense table, every hit in turn: argument 0 one
// continued find from each hit, 1 from hit to hit (batch::nextHit).
void walkDense(benchmark::State& state) {
  const bool cursor = state.range(0) == 1;
  batch::FindRequest r;
  r.path = r.name = B.dense;
  r.text1.assign(1, 'e');  // the text of the dense modes
  int64_t hits = 0;
  std::chrono::steady_clock::duration elapsed{};
  for (auto _ : state) {
    batch::TableSearch s;
    if (!batch::readSearch(s, r)) {
      state.SkipWithError("the dense table does not open");
      return;
    }
    batch::openRange(s, r);
    const auto start = std::chrono::steady_clock::now();
    hits = 0;
    if (cursor) {
      for (bool again = false; batch::nextHit(s, again); again = true) ++hits;
    } else {
      search::Position at;
      for (bool again = false;; again = true) {
        const search::Outcome o = search::find(s.table, s.query, again, at);
        if (o.status != search::Status::hit) break;
        at = o.at;
        table::readPage(s.table, at.record, 1);  // as nextHit reads the hit's record
        ++hits;
      }
    }
    elapsed += std::chrono::steady_clock::now() - start;
    table::closeTable(s.table);
  }
  state.counters["hits"] = static_cast<double>(hits);
  B.seconds[cursor ? "walk cursor" : "walk find"].push_back(std::chrono::duration<double>(elapsed).count() /
                                                             static_cast<double>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  for (int t = 0; t < tables; ++t) {
    B.paths.push_back(bench::tempBase("findmany-bench-" + std::to_string(t)) + ".dbf");
    writeTable(B.paths.back(), records);
  }
  B.dense = bench::tempBase("findmany-bench-dense") + ".dbf";
  writeTable(B.dense, denseRecords);
  pool::Pool workers(search::searchThreads());
  search::setWorkerPool(&workers);
  B.workers = &workers;
  for (int mode = 0; mode < static_cast<int>(modes.size()); ++mode)
    for (int atOnce = 0; atOnce < 2; ++atOnce)
      benchmark::RegisterBenchmark("find_many", findMany)
          ->Args({mode, atOnce})
          ->MinTime(minSeconds)
          ->Repetitions(3)
          ->UseRealTime();
  for (int mode = 0; mode < static_cast<int>(denseModes.size()); ++mode)
    benchmark::RegisterBenchmark("find_dense", findDense)->Arg(mode)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  for (int cursor = 0; cursor < 2; ++cursor)
    benchmark::RegisterBenchmark("walk_dense", walkDense)->Arg(cursor)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  bench::run();
  std::printf("\n%d tables of %d records, time one after another / time at once on %d threads:\n", tables, records,
              search::searchThreads());
  for (int mode = 0; mode < static_cast<int>(modes.size()); ++mode) {
    const std::string name = modeName(mode);
    const double serial = bench::median(B.seconds[name + " one after another"]);
    const double atOnce = bench::median(B.seconds[name + " at once"]);
    std::printf("ratio %-32s %6.2f  (%.1f ms against %.1f ms)\n", name.c_str(), atOnce > 0 ? serial / atOnce : 0.0,
                serial * 1e3, atOnce * 1e3);
  }
  const double csv = bench::median(B.seconds["dense 0"]);
  std::printf("\n%d records dense with hits, time / time of their CSV export (%.1f ms):\n", denseRecords, csv * 1e3);
  for (int mode = 1; mode < static_cast<int>(denseModes.size()); ++mode) {
    const double t = bench::median(B.seconds["dense " + std::to_string(mode)]);
    std::string name;
    for (const std::string& a : denseModes[static_cast<size_t>(mode)]) name += (name.empty() ? "" : " ") + a;
    std::printf("ratio %-32s %6.2f  (%.1f ms)\n", name.c_str(), csv > 0 ? t / csv : 0.0, t * 1e3);
  }
  const double byFind = bench::median(B.seconds["walk find"]), byCursor = bench::median(B.seconds["walk cursor"]);
  std::printf("ratio %-32s %6.2f  (%.1f ms against %.1f ms)\n", "find per hit / from hit to hit",
              byCursor > 0 ? byFind / byCursor : 0.0, byFind * 1e3, byCursor * 1e3);
  search::setWorkerPool(nullptr);
  for (const std::string& path : B.paths) ::unlink(path.c_str());
  ::unlink(B.dense.c_str());
  return 0;
}
