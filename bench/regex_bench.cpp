// Benchmark of regular expressions in the search: a generated table of
// 199-byte records (1 GiB, or VIRELO_BENCH_MIB MiB; written once to a
// temporary file and read once so that it is in the page cache) whose last
// record alone holds what is searched for, so that every search reads the whole
// file. Measured in the same run, one after another:
//  - the baseline: the file read from its start to its end in read() calls of
//    64 KiB each into one buffer, as `dd bs=64k` reads it (dd over this file
//    runs at the same speed);
//  - a plain search for "Smith", case-blind;
//  - the pattern 'Smith(son)?', case-blind, whose literal "Smith" is scanned
//    for first: its time beside the plain search's;
//  - patterns without a literal ('^[0-9]{5}[-/][0-9]{4}$', '(ha|xo)[0-9]{3}'),
//    every value of every record matched: their throughput beside the baseline's;
// each with the default thread count and with the walk alone (one thread).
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

#include "platform/pool.h"
#include "search/driver.h"
#include "search/regex.h"
#include "search/workers.h"
#include "state/state.h"
#include "support.h"
#include "table/table.h"

namespace {

table::Table tb;  // the table under measure

constexpr int recordLength = 199;
constexpr double minSeconds = 0.5;  // each benchmark runs at least this long

// The benchmark program's state.
struct Bench {
  std::string path;                                // the table
  int64_t recordBytes = 0;                         // bytes of its records
  int32_t records = 0;                             // its records
  std::map<std::string, std::vector<double>> runs;  // bytes per second of each run, by name
};

Bench B;

// ---- The table -------------------------------------------------------------------------

template <size_t N>
const char* pick(const char* const (&list)[N]) {
  return list[bench::nextRandom() % N];
}

// No name holds "smith", in any case.
const char* const surnames[] = {
    "JOHNSON", "WILLIAMS", "BROWN", "JONES", "MILLER", "DAVIS", "GARCIA", "WILSON", "MARTINEZ", "ANDERSON",
    "TAYLOR", "THOMAS", "MOORE", "MARTIN", "JACKSON", "THOMPSON", "WHITE", "LOPEZ", "LEE", "HARRIS", "CLARK",
    "LEWIS", "ROBINSON", "WALKER", "YOUNG", "ALLEN", "SANCHEZ", "WRIGHT", "KING", "SCOTT", "GREEN", "BAKER",
    "STEWART", "SANDERS", "SIMMONS", "SULLIVAN", "STEVENS", "SNYDER", "SIMPSON", "SHAW", "SPENCER", "SMYTHE",
    "STONE", "SCHMIDT", "SHARP", "SUTTON", "SALAZAR", "SAUNDERS", "SPARKS", "SMIT", "SWANSON", "SMITS",
};
const char* const firstNames[] = {"Sarah", "Samuel", "Susan", "Steven", "Sandra", "Scott", "Sharon", "Sean",
                                  "James", "Mary",  "John",  "Linda",  "Robert", "Maria", "David", "Thomas"};
const char* const streets[] = {"Main Street", "Station Road", "School Lane", "Sunset Boulevard", "Spring Street",
                               "Oak Avenue",  "Park Road",    "Church Street", "High Street", "Mill Lane"};
const char* const cities[] = {"Springfield", "Salem", "Seattle", "San Diego", "Sacramento", "Savannah",
                              "Boston",      "Denver", "Austin", "Portland", "Madison",   "Smyrna"};
const char* const notes[] = {"standing order", "ships on saturdays", "sample sent", "see statement",
                             "special terms",  "slow payer",         "small orders only", "call before delivery"};

void put(std::string& record, size_t at, size_t width, const std::string& text) {
  for (size_t k = 0; k < width; ++k) record[at + k] = k < text.size() ? text[k] : ' ';
}

std::string makeRecord() {
  std::string r(recordLength, ' ');
  char digits[32];
  put(r, 1, 24, pick(surnames));
  put(r, 25, 14, pick(firstNames));
  std::snprintf(digits, sizeof digits, "%u ", static_cast<unsigned>(bench::nextRandom() % 9999 + 1));
  put(r, 39, 30, digits + std::string(pick(streets)));
  put(r, 69, 20, pick(cities));
  put(r, 89, 2, "SC");
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(bench::nextRandom() % 99999));
  put(r, 91, 10, digits);
  std::snprintf(digits, sizeof digits, "(%03u) %03u-%04u", static_cast<unsigned>(bench::nextRandom() % 900 + 100),
                static_cast<unsigned>(bench::nextRandom() % 1000), static_cast<unsigned>(bench::nextRandom() % 10000));
  put(r, 101, 14, digits);
  std::snprintf(digits, sizeof digits, "%12.2f", static_cast<double>(bench::nextRandom() % 10000000) / 100.0);
  put(r, 115, 12, digits);
  std::snprintf(digits, sizeof digits, "19%02u%02u%02u", static_cast<unsigned>(bench::nextRandom() % 100),
                static_cast<unsigned>(bench::nextRandom() % 12 + 1), static_cast<unsigned>(bench::nextRandom() % 28 + 1));
  put(r, 127, 8, digits);
  put(r, 135, 64, std::string(pick(notes)) + ", " + pick(notes));
  return r;
}

std::string header(int32_t records) {
  return bench::tableHeader({{"NAME", 'C', 24}, {"FIRST", 'C', 14}, {"STREET", 'C', 30}, {"CITY", 'C', 20}, {"STATE", 'C', 2},
                               {"ZIP", 'C', 10}, {"PHONE", 'C', 14}, {"AMOUNT", 'N', 12, 2}, {"SINCE", 'D', 8},
                               {"NOTES", 'C', 64}}, static_cast<uint32_t>(records), 0x03);  // code page 1252
}

void makeTable() {
  const char* mib = std::getenv("VIRELO_BENCH_MIB");
  const int64_t bytes = (mib != nullptr && std::atoi(mib) > 0 ? std::atoi(mib) : 1024) * (int64_t{1} << 20);
  B.path = bench::tempBase("regex-bench") + ".dbf";
  B.records = static_cast<int32_t>((bytes + recordLength - 1) / recordLength);
  B.recordBytes = int64_t{B.records} * recordLength;
  constexpr int32_t distinct = 1 << 17;  // records repeat a block of distinct ones
  std::string chunk;
  chunk.reserve(static_cast<size_t>(distinct) * recordLength);
  for (int32_t i = 0; i < distinct; ++i) chunk += makeRecord();
  std::string last = makeRecord();
  put(last, 1, 24, "SMITHSON");
  put(last, 91, 10, "12345-6789");
  put(last, 135, 64, "ha123");
  const int fd = ::open(B.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bench::writeAll(fd, header(B.records));
  for (int32_t left = B.records - 1; left > 0;) {
    const int32_t n = std::min(left, distinct);
    bench::writeAll(fd, chunk.substr(0, static_cast<size_t>(n) * recordLength));
    left -= n;
  }
  bench::writeAll(fd, last + "\x1A");
  ::fdatasync(fd);
  ::close(fd);
  const int in = ::open(B.path.c_str(), O_RDONLY);
  std::vector<char> buffer(1 << 20);
  bench::readToEnd(in, buffer.data(), buffer.size());
  ::close(in);
}

// ---- Measuring -------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double rate(const std::string& name) { return bench::median(B.runs[name]); }

// The baseline: the table read with read() 64 KiB at a time into one buffer, as
// `dd bs=64k` reads it, nothing else.
void readBaseline(benchmark::State& state) {
  const int fd = ::open(B.path.c_str(), O_RDONLY | O_CLOEXEC);
  static unsigned char buffer[65536];
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    ::lseek(fd, 0, SEEK_SET);
    bench::readToEnd(fd, buffer, sizeof buffer);
    benchmark::DoNotOptimize(buffer[0]);
    B.runs["read"].push_back(static_cast<double>(B.recordBytes) /
                             std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * B.recordBytes);
  ::close(fd);
}

// What a search case looks for.
struct Case {
  const char* name;     // its key in the summary
  const char* text;     // the text or pattern
  bool regex;           // a regular expression
};
const Case cases[] = {
    {"plain Smith", "SMITH", false},
    {"regex Smith(son)?", "Smith(son)?", true},
    {"regex ^[0-9]{5}[-/][0-9]{4}$", "^[0-9]{5}[-/][0-9]{4}$", true},
    {"regex (ha|xo)[0-9]{3}", "(ha|xo)[0-9]{3}", true},
};

std::string runName(int64_t c, int64_t threads) { return std::string(cases[c].name) + "/" + std::to_string(threads); }

// Searches the table for case `range(0)` with `range(1)` threads (0: the
// default); each run must find the last record.
void searchTable(benchmark::State& state) {
  const Case& c = cases[state.range(0)];
  search::setSearchThreads(static_cast<int>(state.range(1)));
  std::string error;
  const search::RegexPtr r = c.regex ? search::compileRegex(c.text, true, &error) : nullptr;
  if (c.regex && r == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  search::Query q;
  q.pattern1 = c.text;
  q.ignoreCase = true;
  q.lastRecord = tb.recordLimit();
  q.regex1 = r.get();
  const std::string name = runName(state.range(0), state.range(1));
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const search::Outcome o = search::find(tb, q, false, search::Position{});
    B.runs[name].push_back(static_cast<double>(B.recordBytes) /
                           std::chrono::duration<double>(Clock::now() - start).count());
    if (o.status != search::Status::hit || o.at.record != B.records) {
      state.SkipWithError("wrong search result");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * B.recordBytes);
  search::setSearchThreads(0);
}

void registerAll() {
  benchmark::RegisterBenchmark("read_baseline", readBaseline)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  for (int threads : {0, 1})
    for (int64_t c = 0; c < static_cast<int64_t>(std::size(cases)); ++c)
      benchmark::RegisterBenchmark("search", searchTable)
          ->Args({c, threads})
          ->MinTime(minSeconds)
          ->Repetitions(threads == 0 ? 3 : 1)
          ->UseRealTime();
  benchmark::RegisterBenchmark("read_baseline", readBaseline)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
}

double gb(double bytesPerSecond) { return bytesPerSecond / 1e9; }

void printSummary() {
  const double baseline = rate("read");
  std::printf("\nbaseline: read() of the %.0f MiB table 64 KiB at a time (as dd bs=64k): %.2f GB/s (%d cores here)\n",
              static_cast<double>(B.recordBytes) / (1 << 20), gb(baseline), pool::cores());
  for (int threads : {0, 1}) {
    const double plain = rate(runName(0, threads));
    std::printf("\n%s:\n", threads == 0 ? "default threads" : "one thread (the walk alone)");
    for (int64_t c = 0; c < static_cast<int64_t>(std::size(cases)); ++c) {
      const double r = rate(runName(c, threads));
      std::printf("  %-32s %6.2f GB/s  / read %5.2f  time / plain search's %5.2f\n", cases[c].name, gb(r),
                  r / baseline, r > 0 ? plain / r : 0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "generating the table ...\n");
  makeTable();
  table::readTableHeader(tb, B.path);
  table::useTablesPage(tb);
  table::computeSearchBlockSize(tb);
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  pool::Pool workers(pool::maxThreads);
  search::setWorkerPool(&workers);
  registerAll();
  bench::run();
  search::setWorkerPool(nullptr);
  table::closeTable(tb);
  printSummary();
  ::unlink(B.path.c_str());
  return 0;
}
