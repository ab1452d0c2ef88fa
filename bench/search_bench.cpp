// Benchmarks of the search: a generated table of 199-byte records (at least
// 512 MiB, written once to a temporary file and read once so that it is in the
// page cache) searched for texts whose first letter is common in the data,
// case-blind and exact, absent (the whole file is scanned) and present once in
// the last record, with 1, 2, 4 and 8 search threads (1: the walk alone, over
// mapped windows), and the walk alone reading every block into the record buffer
// instead. The baseline, measured in the same run before and after the
// searches, is a plain loop of read() into one 64 KiB buffer over the same file.
// Then the search's throughput as a ratio to the baseline, one line per case;
// before them, the same ratio for a model of two threads at their simplest
// (each reads its half and memchr()s it), beside which the 2-thread column can
// be read. The last lines are the same ratio for one case with one core kept
// busy by a spinning thread (as another program would keep it), for the
// default thread count and several others, and the default's against the
// fastest of them.
// Before them, the case-blind scanner under the folds of several code pages as a
// ratio to the byte rule (every byte AND 0xDF) measured in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "view/searching.h"
#include "state/state.h"
#include "platform/codepage.h"
#include "platform/pool.h"
#include "search/driver.h"
#include "search/scanner.h"
#include "search/workers.h"
#include "table/header.h"
#include "table/table.h"
#include "support.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace {

table::Table tb;  // the table under measure

constexpr int recordLength = 199;
constexpr int64_t minimumTableBytes = int64_t{512} << 20;
constexpr int threadCounts[] = {1, 2, 4, 8};  // search threads measured
constexpr double minSeconds = 0.5;  // each benchmark runs at least this long

// One benchmark's runs: bytes per second of each run that lasted long enough.
struct Runs {
  std::vector<double> rates;   // bytes per second
  double longestRate = 0;      // the rate of the longest run, when none lasted long enough
  double longestSeconds = 0;   // its length
};

// The benchmark program's state.
struct Bench {
  std::string absentPath;              // the table without the texts
  std::string presentPath;             // the same table with both texts in its last record
  int64_t recordBytes = 0;             // bytes of records in each table
  int32_t records = 0;                 // records in each table
  std::string memoryBlocks;            // blocks of the table held in memory for the scanner
  std::map<std::string, Runs> runs;    // measured runs by benchmark name
};

Bench B;

// ---- The table -------------------------------------------------------------------------

using bench::nextRandom;
using bench::writeAll;

template <size_t N>
const char* pick(const char* const (&list)[N]) {
  return list[nextRandom() % N];
}

const char* const surnames[] = {
    "SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "MILLER", "DAVIS", "GARCIA", "WILSON", "MARTINEZ",
    "ANDERSON", "TAYLOR", "THOMAS", "MOORE", "MARTIN", "JACKSON", "THOMPSON", "WHITE", "LOPEZ", "LEE",
    "HARRIS", "CLARK", "LEWIS", "ROBINSON", "WALKER", "YOUNG", "ALLEN", "SANCHEZ", "WRIGHT", "KING",
    "SCOTT", "GREEN", "BAKER", "ADAMS", "NELSON", "HILL", "CAMPBELL", "MITCHELL", "ROBERTS", "CARTER",
    "STEWART", "SANDERS", "SIMMONS", "SULLIVAN", "STEVENS", "SNYDER", "SIMPSON", "SHAW", "SPENCER",
    "STONE", "SCHMIDT", "SHARP", "SUTTON", "SALAZAR", "SAUNDERS", "SPARKS", "STRICKLAND", "SWANSON",
    "SEXTON", "SOTO", "STANLEY", "SILVA", "SHELTON", "SAWYER", "SALINAS", "SPEARS", "SHEPHERD",
};
const char* const firstNames[] = {
    "Sarah", "Samuel", "Susan", "Steven", "Sandra", "Scott", "Sharon", "Sean", "Stephanie", "Simon",
    "James", "Mary", "John", "Linda", "Robert", "Patricia", "Michael", "Barbara", "David", "Elizabeth",
    "William", "Jennifer", "Richard", "Maria", "Joseph", "Margaret", "Charles", "Dorothy", "Thomas",
};
const char* const streets[] = {
    "Main Street", "Second Street", "Station Road", "School Lane", "Sunset Boulevard", "Spring Street",
    "State Street", "South Avenue", "Summit Drive", "Sycamore Court", "Oak Avenue", "Park Road",
    "Church Street", "High Street", "Mill Lane", "Lake Drive", "Hillside Avenue", "Sherwood Way",
};
const char* const cities[] = {
    "Springfield", "Salem", "Seattle", "San Diego", "Sacramento", "Savannah", "Stamford", "Syracuse",
    "Santa Fe", "Spokane", "Scranton", "Shreveport", "Boston", "Denver", "Austin", "Portland",
    "Madison", "Georgetown", "Franklin", "Clinton", "Arlington", "Ashland",
};
const char* const states[] = {"SC", "SD", "NY", "CA", "TX", "WA", "OR", "MA", "IL", "GA"};
const char* const notes[] = {
    "standing order", "ships on saturdays", "second shipment pending", "sample sent", "see statement",
    "special terms", "supplier since 1989", "slow payer", "small orders only", "sales tax exempt",
    "call before delivery", "prefers email", "account on hold", "new customer",
};

// Writes `text` into the field at `at` of `width` bytes, blank-padded or cut.
void put(std::string& record, size_t at, size_t width, const std::string& text) {
  for (size_t k = 0; k < width; ++k) record[at + k] = k < text.size() ? text[k] : ' ';
}

std::string makeRecord() {
  std::string r(recordLength, ' ');
  r[0] = nextRandom() % 50 == 0 ? '*' : ' ';
  char digits[32];
  put(r, 1, 24, pick(surnames));
  put(r, 25, 14, pick(firstNames));
  std::snprintf(digits, sizeof digits, "%u ", static_cast<unsigned>(nextRandom() % 9999 + 1));
  put(r, 39, 30, digits + std::string(pick(streets)));
  put(r, 69, 20, pick(cities));
  put(r, 89, 2, pick(states));
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(nextRandom() % 99999));
  put(r, 91, 10, digits);
  std::snprintf(digits, sizeof digits, "(%03u) %03u-%04u", static_cast<unsigned>(nextRandom() % 900 + 100),
                static_cast<unsigned>(nextRandom() % 1000), static_cast<unsigned>(nextRandom() % 10000));
  put(r, 101, 14, digits);
  std::snprintf(digits, sizeof digits, "%12.2f", static_cast<double>(nextRandom() % 10000000) / 100.0);
  put(r, 115, 12, digits);
  std::snprintf(digits, sizeof digits, "19%02u%02u%02u", static_cast<unsigned>(nextRandom() % 100),
                static_cast<unsigned>(nextRandom() % 12 + 1), static_cast<unsigned>(nextRandom() % 28 + 1));
  put(r, 127, 8, digits);
  put(r, 135, 64, std::string(pick(notes)) + ", " + pick(notes));
  return r;
}

std::string header(int32_t records) {
  return bench::tableHeader({{"NAME", 'C', 24}, {"FIRST", 'C', 14}, {"STREET", 'C', 30}, {"CITY", 'C', 20}, {"STATE", 'C', 2},
                               {"ZIP", 'C', 10}, {"PHONE", 'C', 14}, {"AMOUNT", 'N', 12, 2}, {"SINCE", 'D', 8},
                               {"NOTES", 'C', 64}}, static_cast<uint32_t>(records));
}

// The texts searched for: first letter S, the most common initial in the data.
const char* const text5 = "Stern";
const char* const text12 = "Summerfields";

bool containsFolded(const std::string& hay, const char* text) {
  std::string needle = text;
  for (char& c : needle) c = static_cast<char>(c & 0xDF);
  std::string folded = hay;
  for (char& c : folded) c = static_cast<char>(c & 0xDF);
  return folded.find(needle) != std::string::npos;
}

// Reads a file once, so that it is in the page cache.
void warm(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  bench::readToEnd(fd, buf.data(), buf.size());
  ::close(fd);
}

void makeTables() {
  const std::string base = bench::tempBase("bench");
  B.absentPath = base + "-absent.dbf";
  B.presentPath = base + "-present.dbf";
  B.records = static_cast<int32_t>((minimumTableBytes + recordLength - 1) / recordLength);
  B.recordBytes = int64_t{B.records} * recordLength;

  // The records repeat a block of 2^17 distinct ones: generating is quick, and
  // every page of the file is a page of its own to the caches all the same.
  constexpr int32_t distinct = 1 << 17;
  std::string chunk;
  chunk.reserve(static_cast<size_t>(distinct) * recordLength);
  for (int32_t i = 0; i < distinct; ++i) chunk += makeRecord();
  if (containsFolded(chunk, text5) || containsFolded(chunk, text12)) {
    std::fprintf(stderr, "the generated data holds a text searched for\n");
    std::exit(1);
  }
  std::string last = makeRecord();
  put(last, 135, 64, std::string("see ") + text12 + " and " + text5);

  for (const std::string* path : {&B.absentPath, &B.presentPath}) {
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    writeAll(fd, header(B.records));
    int32_t left = B.records - 1;
    while (left > 0) {
      const int32_t n = std::min(left, distinct);
      writeAll(fd, chunk.substr(0, static_cast<size_t>(n) * recordLength));
      left -= n;
    }
    writeAll(fd, path == &B.presentPath ? last : makeRecord());
    writeAll(fd, "\x1A");
    ::fdatasync(fd);  // written back now, not by the kernel during the measurements
    ::close(fd);
    warm(*path);
  }
  B.memoryBlocks = chunk.substr(0, 16 * 65471);
}

void openTable(const std::string& path) {
  table::closeTable(tb);
  table::readTableHeader(tb, path);
  table::computeSearchBlockSize(tb);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
}

// ---- Measuring -------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

void note(const std::string& name, double bytes, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds <= 0) return;
  Runs& r = B.runs[name];
  if (seconds >= 0.8 * minSeconds) r.rates.push_back(bytes / seconds);
  if (seconds > r.longestSeconds) {
    r.longestSeconds = seconds;
    r.longestRate = bytes / seconds;
  }
}

double rate(const std::string& name) {
  Runs& r = B.runs[name];
  if (r.rates.empty()) return r.longestRate;
  return bench::median(r.rates);
}

// `threads` 0: the walk alone, every block read into the record buffer.
std::string searchName(int64_t blind, int64_t length, int64_t present, int64_t threads) {
  return "search/" + std::to_string(blind) + "/" + std::to_string(length) + "/" + std::to_string(present) +
         "/" + std::to_string(threads);
}

std::string scanName(int64_t blind, int64_t length, int64_t path) {
  return "scan/" + std::to_string(blind) + "/" + std::to_string(length) + "/" + std::to_string(path);
}

// ---- Benchmarks ------------------------------------------------------------------------

// The baseline: the table file read with read() into one 64 KiB buffer, nothing else.
void readBaseline(benchmark::State& state) {
  const std::string key = state.range(0) == 0 ? "read_baseline" : "read_baseline_again";
  const int fd = ::open(B.absentPath.c_str(), O_RDONLY | O_CLOEXEC);
  static unsigned char buffer[65536];
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    bench::readToEnd(fd, buffer, sizeof buffer);
    benchmark::DoNotOptimize(buffer[0]);
  }
  note(key, static_cast<double>(state.iterations()) * static_cast<double>(B.recordBytes),
       Clock::now() - start);
  state.SetBytesProcessed(state.iterations() * B.recordBytes);
  ::close(fd);
}

// A model of two threads at their simplest, for the 2-thread figures: each
// pread()s its half of the table in 64 KiB blocks into a buffer of its own and
// memchr()s them for a byte the table does not hold.
void twoHalvesModel(benchmark::State& state) {
  const int fd = ::open(B.absentPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int64_t half = B.recordBytes / 2;
  const auto readHalf = [fd](int64_t from, int64_t to) {
    static thread_local unsigned char buffer[65536];
    bool seen = false;
    for (int64_t at = from; at < to;) {
      const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(std::min<int64_t>(sizeof buffer, to - at)), at);
      if (n <= 0) break;
      seen = seen || std::memchr(buffer, 0x01, static_cast<size_t>(n)) != nullptr;
      at += n;
    }
    benchmark::DoNotOptimize(seen);
  };
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    std::thread other(readHalf, half, B.recordBytes);
    readHalf(0, half);
    other.join();
  }
  note("two_halves", static_cast<double>(state.iterations()) * static_cast<double>(B.recordBytes),
       Clock::now() - start);
  state.SetBytesProcessed(state.iterations() * B.recordBytes);
  ::close(fd);
}

// Searches the table (with the text in its last record when `present`) for
// `text` again and again, its blocks read as `reading` says, and notes the
// rate under `name`; then puts the thread count back.
void runSearches(benchmark::State& state, bool blind, const char* text, bool present,
                 const search::BlockReading& reading, const std::string& name) {
  openTable(present ? B.presentPath : B.absentPath);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    view::SearchSettings& s = view::searchSettings();
    s.ignoreCase = blind;
    view::setSearchText1(text);
    s.text2.clear();
    s.pattern2.clear();
    s.firstRecord = 1;
    s.lastRecord = tb.recordLimit();
    view::viewState().foundFlag = true;
    view::runSearch(tb, false, reading);
    const bool found = view::viewState().foundFlag;
    if (found != present || (present && view::viewState().currentRecord != B.records)) {
      state.SkipWithError("wrong search result");
      break;
    }
  }
  note(name, static_cast<double>(state.iterations()) * static_cast<double>(B.recordBytes), Clock::now() - start);
  state.SetBytesProcessed(state.iterations() * B.recordBytes);
  search::setSearchThreads(0);
  table::closeTable(tb);
}

// Arguments: 0 exact / 1 case-blind; text length 5 or 12; 0 absent / 1 present;
// search threads (0: one, and every block read into the record buffer).
void searchTable(benchmark::State& state) {
  const bool blind = state.range(0) == 1;
  const char* text = state.range(1) == 5 ? text5 : text12;
  const bool present = state.range(2) == 1;
  const int threads = static_cast<int>(state.range(3));
  search::setSearchThreads(std::max(threads, 1));
  search::BlockReading reading;
  if (threads == 0) reading = search::BlockReading{size_t{1} << 40, 0};
  runSearches(state, blind, text, present, reading,
              searchName(state.range(0), state.range(1), state.range(2), state.range(3)));
}

// A thread that keeps one core busy while it lives, as another program would:
// it spins on the first core the process may run on.
struct BusyCore {
  std::atomic<bool> stop{false};
  std::thread thread{[this] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &set)) ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    while (!stop.load(std::memory_order_relaxed)) {
    }
  }};
  ~BusyCore() {
    stop = true;
    thread.join();
  }
};

std::string busyName(int64_t threads) { return "busy/" + std::to_string(threads); }

// The search for an absent text, case-blind, with one core kept busy; argument:
// search threads, 0 the default.
void searchBesideABusyCore(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? search::defaultSearchThreads() : static_cast<int>(state.range(0));
  BusyCore busy;
  search::setSearchThreads(threads);
  runSearches(state, true, text5, false, search::BlockReading{}, busyName(state.range(0)));
}

// Scans the blocks held in memory for `pattern` in turn, one a benchmark
// iteration, and notes the rate under `name`.
void scanBlocksInMemory(benchmark::State& state, const std::string& pattern, bool blind, const std::string& name) {
  constexpr size_t block = 65471;
  const size_t blocks = B.memoryBlocks.size() / block;
  const auto* bytes = reinterpret_cast<const unsigned char*>(B.memoryBlocks.data());
  size_t k = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(search::findInBlock(bytes + k * block, block, 0, pattern, block, blind));
    k = (k + 1) % blocks;
  }
  note(name, static_cast<double>(state.iterations()) * block, Clock::now() - start);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block));
}

// The scanner alone on 64 KiB blocks already in memory. Arguments: exact /
// case-blind, text length, path (0 the widest this processor has, 1 SSE2).
void scanMemory(benchmark::State& state) {
  const bool blind = state.range(0) == 1;
  view::searchSettings().ignoreCase = blind;
  const std::string pattern = codepage::foldText(state.range(1) == 5 ? text5 : text12, view::searchSettings().ignoreCase);
  search::setScanPath(state.range(2) == 1 ? search::ScanPath::sse2 : search::widestScanPath());
  scanBlocksInMemory(state, pattern, blind, scanName(state.range(0), state.range(1), state.range(2)));
  search::setScanPath(search::widestScanPath());
}


// The case-blind scan under each code page's fold, against the byte rule (every
// byte AND 0xDF, the fold before code pages had letters of their own) in the
// same run: a text of the page, absent from the blocks, so every byte is tested.
struct FoldBench {
  const char* what;  // shown in the summary
  const char* page;  // the code page, or "" for the byte rule
  const char* text;  // UTF-8
};
const FoldBench foldBenches[] = {
    {"byte rule, Stern (the fold before)", "", "Stern"},
    {"437, Stern", "437", "Stern"},
    {"437, Müller (ü and Ü inside)", "437", "Müller"},
    {"437, Überall (ü and Ü first)", "437", "Überall"},
    {"866, Яковлев", "866", "Яковлев"},
    {"8859-9, Izmir (I, i and ı first)", "8859-9", "Izmir"},
    {"437, Üü (every byte needs its extras)", "437", "ÜüÜü"},
    {"1252, Tårneby", "1252", "Tårneby"},
    {"utf-8, Lomé", "utf-8", "Lomé"},
};

void useFold(const FoldBench& f) {
  std::string error;
  codepage::select(f.page[0] == 0 ? "437" : f.page, error);
  std::array<uint8_t, 256> upper = codepage::upperBytes();
  if (f.page[0] == 0)
    for (int b = 0x80; b < 0x100; ++b) upper[b] = static_cast<uint8_t>(b & 0xDF);
  codepage::setCaseFold(upper, codepage::multiByte() && codepage::activeName() == "utf-8");
}

void scanFold(benchmark::State& state) {
  const FoldBench& f = foldBenches[state.range(0)];
  useFold(f);
  view::searchSettings().ignoreCase = true;
  std::string bytes;
  codepage::fromUtf8(f.text, bytes);
  scanBlocksInMemory(state, codepage::foldText(bytes, view::searchSettings().ignoreCase), true, "fold/" + std::to_string(state.range(0)));
  view::resetAll();
  std::string error;
  codepage::select("437", error);
}

// The thread counts measured beside a busy core: 0 (the default), then 4, 8,
// 12 and one a core, as far as the cores and the search allow.
std::vector<int> busyCounts() {
  const int most = std::min(pool::cores(), search::maxSearchThreads);
  std::vector<int> counts = {0};
  for (int n : {4, 8, 12, most})
    if (n <= most && n > counts.back()) counts.push_back(n);
  return counts;
}

void registerAll() {
  benchmark::RegisterBenchmark("read_baseline", readBaseline)->Arg(0)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  for (int threads : {0, 1, 2, 4, 8})
    for (int blind : {1, 0})
      for (int length : {5, 12})
        for (int present : {0, 1})
          benchmark::RegisterBenchmark("search", searchTable)
              ->Args({blind, length, present, threads})
              ->MinTime(minSeconds)
              ->Repetitions(threads == 0 ? 1 : 3)
              ->UseRealTime();
  for (int threads : busyCounts())
    benchmark::RegisterBenchmark("busy", searchBesideABusyCore)->Arg(threads)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("two_halves", twoHalvesModel)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  benchmark::RegisterBenchmark("read_baseline", readBaseline)->Arg(1)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  for (int path : {0, 1})
    for (int blind : {1, 0})
      for (int length : {5, 12})
        benchmark::RegisterBenchmark("scan_memory", scanMemory)->Args({blind, length, path})->MinTime(minSeconds);
  for (int round = 0; round < 2; ++round)  // twice over, interleaved, so drift shows
    for (size_t i = 0; i < std::size(foldBenches); ++i)
      benchmark::RegisterBenchmark("scan_fold", scanFold)->Arg(static_cast<int64_t>(i))->MinTime(minSeconds);
}

double gb(double bytesPerSecond) { return bytesPerSecond / 1e9; }

void printSummary() {
  // The baseline: both measurements, before and after the searches.
  std::vector<double> base = B.runs["read_baseline"].rates;
  const std::vector<double>& again = B.runs["read_baseline_again"].rates;
  base.insert(base.end(), again.begin(), again.end());
  const double baseline = base.empty() ? rate("read_baseline") : bench::median(base);
  std::printf("\nbaseline: read() of the table into one 64 KiB buffer: %.2f GB/s (%d cores here)\n", gb(baseline),
              pool::cores());
  for (int path : {0, 1})
    for (int blind : {1, 0})
      for (int length : {5, 12}) {
        const std::string name = scanName(blind, length, path);
        std::printf("scanner on 64 KiB blocks in memory, %-4s %-10s %2d letters: %6.2f GB/s\n",
                    path == 0 ? (search::widestScanPath() == search::ScanPath::avx2 ? "avx2" : "sse2") : "sse2",
                    blind ? "case-blind" : "exact", length, gb(rate(name)));
      }
  const double byteRule = rate("fold/0");
  std::printf("\ncase-blind scanner by code page / the byte rule (%.2f GB/s), 64 KiB blocks in memory:\n",
              gb(byteRule));
  for (size_t i = 0; i < std::size(foldBenches); ++i) {
    const double r = rate("fold/" + std::to_string(i));
    std::printf("fold %-36s %5.2f  (%.2f GB/s)\n", foldBenches[i].what, r / byteRule, gb(r));
  }
  std::printf("\n  the walk alone, every block read into the record buffer instead of mapped:\n");
  for (int blind : {1, 0})
    for (int length : {5, 12})
      for (int present : {0, 1}) {
        const double r = rate(searchName(blind, length, present, 0));
        std::printf("  %-10s %2d letters, %-24s %5.2f  (%.2f GB/s)\n", blind ? "case-blind" : "exact", length,
                    present ? "once in the last record" : "absent", r / baseline, gb(r));
      }
  std::printf("\nmodel: 2 threads, each pread()s its half in 64 KiB blocks and memchr()s them: %.2f  (%.2f GB/s)\n",
              rate("two_halves") / baseline, gb(rate("two_halves")));
  std::printf("\nsearch throughput / baseline throughput (%.2f GB/s), by search threads:\n", gb(baseline));
  std::printf("%-48s", "");
  for (int threads : threadCounts) std::printf(" %7d", threads);
  std::printf("\n");
  for (int blind : {1, 0})
    for (int length : {5, 12})
      for (int present : {0, 1}) {
        std::printf("ratio %-10s %2d letters, %-24s", blind ? "case-blind" : "exact", length,
                    present ? "once in the last record" : "absent");
        for (int threads : threadCounts)
          std::printf(" %7.2f", rate(searchName(blind, length, present, threads)) / baseline);
        std::printf("\n");
      }
  std::printf("\none core kept busy by a spinning thread: search throughput / baseline, case-blind, 5 letters,"
              " absent, by search threads:\n");
  double fastest = 0;
  for (int threads : busyCounts()) {
    const double r = rate(busyName(threads)) / baseline;
    if (threads != 0) fastest = std::max(fastest, r);
    if (threads == 0)
      std::printf("busy core, the default (%d threads) %5.2f\n", search::defaultSearchThreads(), r);
    else
      std::printf("busy core, %2d threads             %5.2f\n", threads, r);
  }
  std::printf("busy core, the default / the fastest count: %.2f\n",
              fastest > 0 ? rate(busyName(0)) / baseline / fastest : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "generating the tables ...\n");
  makeTables();
  pool::Pool workers(pool::maxThreads);
  search::setWorkerPool(&workers);
  registerAll();
  bench::run();
  search::setWorkerPool(nullptr);
  printSummary();
  ::unlink(B.absentPath.c_str());
  ::unlink(B.presentPath.c_str());
  return 0;
}
