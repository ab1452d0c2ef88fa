// Benchmark of the export: a generated table with C, N, D and L fields (at least
// 256 MiB, written once to a temporary file and read once so that it is in the
// page cache) exported as CSV, TSV and JSON Lines to /dev/null, through the
// batch mode's own walk. The baseline, measured in the same run, is a loop of
// read() calls into one 64 KiB buffer over the same file. The last lines
// printed are each format's throughput (table bytes per second) as a ratio to
// the baseline, and the time of the export into an SQLite database as a ratio
// to the CSV export's. Last, 200 small tables exported as SQL text and into
// an SQLite database at once on the pool, against the same one table after
// another (the baseline of those, measured in the same run).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/cmdline.h"
#include "app/sqlexport.h"
#include "platform/pool.h"
#include "search/workers.h"
#include "state/state.h"
#include "support.h"
#include "view/viewstate.h"

namespace {

constexpr int64_t minimumTableBytes = int64_t{256} << 20;
constexpr double minSeconds = 0.5;  // each benchmark runs at least this long

// The benchmark program's state.
struct Bench {
  pool::Pool* workers = nullptr;                // the program's worker pool
  std::string path;                             // the table
  int64_t fileBytes = 0;                        // its size
  std::map<std::string, std::vector<double>> rates;  // bytes per second of each run, by name
  std::vector<std::string> smallPaths;          // the small tables of the many-tables export
  int64_t smallBytes = 0;                       // their size together
};

Bench B;

using bench::nextRandom;
using bench::writeAll;

const char* const names[] = {"Smith", "Johnson", "Miller", "Garcia", "Fischer", "Krämer", "O'Brien",
                             "Lee", "Nguyen", "Rossi", "Dubois", "Ström", "Schmidt, Jr."};
const char* const cities[] = {"London", "Boston", "Göteborg", "Madrid", "São Paulo", "Leeds", "Köln"};

struct Field {
  const char* name;
  char type;
  int width;
};
const Field fields[] = {{"NAME", 'C', 24}, {"CITY", 'C', 20}, {"BALANCE", 'N', 12}, {"QTY", 'N', 6},
                        {"SINCE", 'D', 8}, {"ACTIVE", 'L', 1}, {"NOTE", 'C', 28}};

void put(std::string& r, size_t& at, int width, const std::string& text) {
  for (int k = 0; k < width; ++k) r[at + static_cast<size_t>(k)] = k < static_cast<int>(text.size()) ? text[static_cast<size_t>(k)] : ' ';
  at += static_cast<size_t>(width);
}

int recordLength() {
  int n = 1;
  for (const Field& f : fields) n += f.width;
  return n;
}

std::string makeRecord() {
  std::string r(static_cast<size_t>(recordLength()), ' ');
  size_t at = 1;
  char text[64];
  put(r, at, 24, std::string(names[nextRandom() % std::size(names)]) + " " + names[nextRandom() % std::size(names)]);
  put(r, at, 20, cities[nextRandom() % std::size(cities)]);
  std::snprintf(text, sizeof text, "%12.2f", static_cast<double>(static_cast<int64_t>(nextRandom() % 20000000) - 10000000) / 100);
  put(r, at, 12, text);
  std::snprintf(text, sizeof text, "%6u", static_cast<unsigned>(nextRandom() % 1000));
  put(r, at, 6, text);
  std::snprintf(text, sizeof text, "%04u%02u%02u", static_cast<unsigned>(1950 + nextRandom() % 70),
                static_cast<unsigned>(nextRandom() % 12 + 1), static_cast<unsigned>(nextRandom() % 28 + 1));
  put(r, at, 8, text);
  put(r, at, 1, nextRandom() % 2 ? "T" : "F");
  put(r, at, 28, nextRandom() % 4 ? "" : "call before delivery");
  return r;
}

// Writes a table of `records` records at `path`, repeating `block` (whole
// records); returns its size.
int64_t writeTable(const std::string& path, uint32_t records, const std::string& block) {
  const int length = recordLength();
  std::vector<bench::Field> spec;
  for (const Field& f : fields) spec.push_back({f.name, f.type, f.width, f.type == 'N' && f.width == 12 ? 2 : 0});
  const std::string h = bench::tableHeader(spec, records);

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  writeAll(fd, h);
  uint32_t left = records;
  const uint32_t perBlock = static_cast<uint32_t>(block.size() / static_cast<size_t>(length));
  while (left > 0) {
    const uint32_t n = std::min(left, perBlock);
    writeAll(fd, block.substr(0, static_cast<size_t>(n) * static_cast<size_t>(length)));
    left -= n;
  }
  writeAll(fd, "\x1A");
  ::fdatasync(fd);  // written back now, not by the kernel during the measurements
  ::close(fd);
  return static_cast<int64_t>(h.size()) + int64_t{records} * length + 1;
}

constexpr int smallTables = 200;         // the tables of the many-tables export
constexpr uint32_t smallRecords = 1000;  // records in each

void makeTable() {
  B.path = bench::tempBase("export-bench") + ".dbf";
  const int length = recordLength();
  const auto records = static_cast<uint32_t>((minimumTableBytes + length - 1) / length);
  // The records repeat a block of 2^16 distinct ones.
  std::string block;
  for (int i = 0; i < 1 << 16; ++i) block += makeRecord();
  B.fileBytes = writeTable(B.path, records, block);
  for (int t = 0; t < smallTables; ++t) {
    B.smallPaths.push_back(bench::tempBase("export-bench-" + std::to_string(t)) + ".dbf");
    B.smallBytes += writeTable(B.smallPaths.back(), smallRecords,
                               block.substr(static_cast<size_t>(t) * 97 * static_cast<size_t>(length)));
  }
}

using Clock = std::chrono::steady_clock;

void note(const std::string& name, int64_t iterations, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds > 0) B.rates[name].push_back(static_cast<double>(iterations) * static_cast<double>(B.fileBytes) / seconds);
}

double median(const std::string& name) { return bench::median(B.rates[name]); }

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
  note("read", state.iterations(), Clock::now() - start);
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

const char* const formatNames[] = {"csv", "tsv", "jsonl"};

// The export in one format (argument: 0 csv, 1 tsv, 2 jsonl), written to /dev/null.
void exportTable(benchmark::State& state) {
  exporter::Settings settings;
  exporter::parseFormat(formatNames[state.range(0)], settings.format);
  batch::FindRequest request;
  request.path = B.path;
  const int savedStdout = bench::stdoutToDevNull();
  int status = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    view::resetAll();
    status = batch::exportRecords(request, settings, B.workers);
    if (status != 0) break;
  }
  const Clock::time_point end = Clock::now();
  bench::restoreStdout(savedStdout);
  if (status != 0) {
    state.SkipWithError("the export failed");
    return;
  }
  note(formatNames[state.range(0)], state.iterations(), end - start);
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

// The CSV export written to a file beside the SQLite database's (emptied
// before each export; its emptying not timed): the like of the SQLite export,
// which writes a file too.
void exportCsvFile(benchmark::State& state) {
  exporter::Settings settings;
  exporter::parseFormat("csv", settings.format);
  batch::FindRequest request;
  request.path = B.path;
  const std::string path = bench::tempBase("export-bench") + ".csv";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int savedStdout = bench::redirectStdout(file);
  int status = 0;
  Clock::duration elapsed{};
  for (auto _ : state) {
    std::fflush(stdout);
    if (::ftruncate(file, 0) != 0 || ::lseek(file, 0, SEEK_SET) != 0) status = 2;
    view::resetAll();
    const Clock::time_point start = Clock::now();
    if (status == 0) status = batch::exportRecords(request, settings, B.workers);
    std::fflush(stdout);
    elapsed += Clock::now() - start;
    if (status != 0) break;
  }
  bench::restoreStdout(savedStdout);
  ::close(file);
  ::unlink(path.c_str());
  if (status != 0) {
    state.SkipWithError("the export to a file failed");
    return;
  }
  note("csv file", state.iterations(), elapsed);
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

// The export into an SQLite database (a new file each time), against the CSV
// export of the same run: the ratio of their times is what is watched.
void exportSqlite(benchmark::State& state) {
  Clock::duration elapsed{};
  if (!bench::timeSqliteExport(state, B.path, "export-bench", B.workers, elapsed)) return;
  note("sqlite", state.iterations(), elapsed);
  state.SetBytesProcessed(state.iterations() * B.fileBytes);
}

const char* const manyNames[] = {"many sql one after another", "many sql at once", "many sqlite one after another",
                                 "many sqlite at once"};

// The export of many small tables (arguments: 0 SQL text to /dev/null, 1 into
// an SQLite database, a new file each time; 0 one table after another, as
// without a pool, 1 at once on the pool): the ratio of the two ways' times is
// what is watched.
void exportMany(benchmark::State& state) {
  const bool sqlite = state.range(0) == 1;
  const bool atOnce = state.range(1) == 1;
  cmdline::Options options;
  options.action = cmdline::Action::exportData;
  options.exportTarget = sqlite ? cmdline::ExportTarget::sqlite : cmdline::ExportTarget::sql;
  if (sqlite) options.output = bench::tempBase("export-bench-many") + ".db";
  const int savedStdout = bench::stdoutToDevNull();
  int status = 0;
  Clock::duration elapsed{};
  for (auto _ : state) {
    if (sqlite) ::unlink(options.output.c_str());
    view::resetAll();
    const Clock::time_point start = Clock::now();
    status = sqlexport::run(options, B.smallPaths, atOnce ? B.workers : nullptr);
    elapsed += Clock::now() - start;
    if (status != 0) break;
  }
  bench::restoreStdout(savedStdout);
  if (sqlite) ::unlink(options.output.c_str());
  if (status != 0) {
    state.SkipWithError("the export of many tables failed");
    return;
  }
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds > 0)
    B.rates[manyNames[state.range(0) * 2 + state.range(1)]].push_back(static_cast<double>(state.iterations()) *
                                                                      static_cast<double>(B.smallBytes) / seconds);
  state.SetBytesProcessed(state.iterations() * B.smallBytes);
}

void registerAll() {
  benchmark::RegisterBenchmark("read_loop", readLoop)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  for (int f = 0; f < 3; ++f)
    benchmark::RegisterBenchmark("export", exportTable)->Arg(f)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("read_loop", readLoop)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("export_csv_file", exportCsvFile)->Iterations(1)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("export_sqlite", exportSqlite)->Iterations(1)->Repetitions(3)->UseRealTime();
  for (int sqlite = 0; sqlite < 2; ++sqlite)
    for (int atOnce = 0; atOnce < 2; ++atOnce)
      benchmark::RegisterBenchmark("export_many", exportMany)
          ->Args({sqlite, atOnce})
          ->MinTime(minSeconds)
          ->Repetitions(3)
          ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "generating the table ...\n");
  makeTable();
  pool::Pool workers(search::searchThreads());
  B.workers = &workers;
  registerAll();
  bench::run();
  const double baseline = median("read");
  std::printf("\nbaseline: read() of the table into a 64 KiB buffer: %.2f GB/s\n", baseline / 1e9);
  std::printf("export throughput / baseline throughput (table of %d-byte records, C N D L fields):\n",
              recordLength());
  for (const char* f : formatNames)
    std::printf("ratio export %-5s to /dev/null  %5.2f  (%.2f GB/s)\n", f, median(f) / baseline, median(f) / 1e9);
  std::printf("ratio export sqlite time / csv time  %5.2f  (%.2f GB/s; at most 10 is the aim)\n",
              median("csv") / median("sqlite"), median("sqlite") / 1e9);
  std::printf("ratio export sqlite time / csv time, both written to a file  %5.2f  (csv %.2f GB/s)\n",
              median("csv file") / median("sqlite"), median("csv file") / 1e9);
  std::printf("%d tables of %u records, time one after another / time at once on %d threads:\n", smallTables,
              smallRecords, search::searchThreads());
  for (const char* format : {"sql", "sqlite"})
    std::printf("ratio many %-6s  %5.2f\n", format,
                median(std::string("many ") + format + " at once") / median(std::string("many ") + format + " one after another"));
  ::unlink(B.path.c_str());
  for (const std::string& path : B.smallPaths) ::unlink(path.c_str());
  return 0;
}
