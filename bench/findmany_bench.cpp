// --find over 200 small tables (2,000 records each, about 90 KB, in the page
// cache) to /dev/null: the tables at once on the worker pool against one
// after another (the run without a pool), in the same run. Plain text, -c, a
// sort, a regular expression and the JSON Lines export of the hits; the last
// lines print each way's time over the time at once.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/batchrun.h"
#include "app/cmdline.h"
#include "platform/pool.h"
#include "search/workers.h"
#include "support.h"

namespace {

constexpr double minSeconds = 0.5;  // each benchmark runs at least this long
constexpr int tables = 200;         // the tables
constexpr int records = 2000;       // records in each

// What the benchmarks share.
struct Bench {
  std::vector<std::string> paths;              // the tables
  pool::Pool* workers = nullptr;               // the pool
  std::map<std::string, std::vector<double>> seconds;  // per mode and way: seconds a run
};

Bench B;

const char* const words[] = {"smith", "jones", "miller", "strasse", "apple", "pear", "plum", "kiwi", "north", "south"};

// A dBASE III table of NAME C(20), CITY C(16), AMOUNT N(8) at `path`.
void writeTable(const std::string& path) {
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

// One mode (argument 0: its index) over every table, to /dev/null; argument 1:
// 0 one table after another (no pool), 1 at once on the pool.
void findMany(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const bool atOnce = state.range(1) == 1;
  std::vector<const char*> argv = {"virelo"};
  for (const std::string& a : modes[static_cast<size_t>(mode)]) argv.push_back(a.c_str());
  for (const std::string& p : B.paths) argv.push_back(p.c_str());
  cmdline::Options options;
  std::string error;
  if (!cmdline::parse(static_cast<int>(argv.size()), argv.data(), options, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int savedStdout = bench::stdoutToDevNull();
  int status = 0;
  std::chrono::steady_clock::duration elapsed{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    status = batchrun::run(options, atOnce ? B.workers : nullptr);
    elapsed += std::chrono::steady_clock::now() - start;
    if (status != 0) break;
  }
  bench::restoreStdout(savedStdout);
  if (status != 0) {
    state.SkipWithError("the find over many tables failed");
    return;
  }
  B.seconds[modeName(mode) + (atOnce ? " at once" : " one after another")].push_back(
      std::chrono::duration<double>(elapsed).count() / static_cast<double>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  for (int t = 0; t < tables; ++t) {
    B.paths.push_back(bench::tempBase("findmany-bench-" + std::to_string(t)) + ".dbf");
    writeTable(B.paths.back());
  }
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
  search::setWorkerPool(nullptr);
  for (const std::string& path : B.paths) ::unlink(path.c_str());
  return 0;
}
