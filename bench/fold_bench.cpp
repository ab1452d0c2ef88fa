// Benchmark of the case-blind search in UTF-8 text: a generated table of
// 199-byte records (at least 512 MiB, written once to a temporary file and read
// once so that it is in the page cache) of Czech, Greek, Cyrillic and German
// names, places and notes in UTF-8, searched case-blind for texts it does not
// hold (so every block is scanned), with 1 and 4 search threads:
//   utf-8: the fold of UTF-8 text, every script's letters (what a UTF-8 table
//     gets);
//   byte table: the same bytes searched as the single-byte pages search them,
//     the byte rule below 0x80 and each byte from 0x80 up as itself (the
//     case-blind search UTF-8 tables had before they folded every script,
//     when only the letters after 0xC3 folded): the baseline, of the same
//     table and texts in the same run.
// Then the scanner alone on 64 KiB blocks of the table in memory, the two folds
// alike. Every case runs in five rounds, the two folds side by side, and the
// median of its rounds counts (other programs on the machine touch both alike).
// The last lines are each case's ratio to its baseline.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/casefold.h"
#include "platform/codepage.h"
#include "platform/pool.h"
#include "platform/unifold.h"
#include "search/scanner.h"
#include "search/workers.h"
#include "state/state.h"
#include "support.h"
#include "table/table.h"
#include "view/searching.h"
#include "view/viewstate.h"

namespace {

constexpr int recordLength = 199;
constexpr int64_t minimumTableBytes = int64_t{512} << 20;
constexpr double minSeconds = 0.5;
constexpr int threadCounts[] = {1, 4};

// The texts searched for, none of them in the table.
const char* const texts[] = {
    "HN\xC4\x9AVO\xC5\xA0ICK\xC3\x9D",                                      // HNĚVOŠICKÝ
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCF\x8C\xCF\x82",  // Ελληνικός
    "\xD0\x9C\xD0\xB5\xD0\xB4\xD0\xB2\xD0\xB5\xD0\xB4\xD0\xB5\xD0\xB2",      // Медведев
    "Summerfields",
};

table::Table tb;                                  // the table under measure
std::string tablePath;                            // its file
int32_t records = 0;                              // its records
std::string memoryBlocks;                         // blocks of it held in memory
std::map<std::string, std::vector<double>> rates;  // bytes per second by case

const char* const surnames[] = {
    "Nov\xC3\xA1k", "Dvo\xC5\x99\xC3\xA1k", "\xC4\x8C" "ern\xC3\xBD", "Proch\xC3\xA1zka", "Ku\xC4\x8D" "era",
    "Vesel\xC3\xBD", "Hor\xC3\xA1k", "N\xC4\x9Bmec", "Pokorn\xC3\xBD", "Posp\xC3\xAD\xC5\xA1il", "Jel\xC3\xADnek",
    "R\xC5\xAF\xC5\xBE" "i\xC4\x8D" "ka", "Bene\xC5\xA1", "Sedl\xC3\xA1\xC4\x8D" "ek", "Kol\xC3\xA1\xC5\x99", "Van\xC4\x9Bk",
    "\xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\xCE\xB4\xCF\x8C\xCF\x80\xCE\xBF\xCF\x85\xCE\xBB\xCE\xBF\xCF\x82",  // Παπαδόπουλος
    "\xCE\x93\xCE\xB5\xCF\x89\xCF\x81\xCE\xB3\xCE\xAF\xCE\xBF\xCF\x85",                                // Γεωργίου
    "\xCE\x9D\xCE\xB9\xCE\xBA\xCE\xBF\xCE\xBB\xCE\xAC\xCE\xBF\xCF\x85",                                // Νικολάου
    "\xCE\x99\xCF\x89\xCE\xAC\xCE\xBD\xCE\xBD\xCE\xBF\xCF\x85",                                        // Ιωάννου
    "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",                                                // Иванов
    "\xD0\xA1\xD0\xBC\xD0\xB8\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB2",                                        // Смирнов
    "\xD0\x9A\xD1\x83\xD0\xB7\xD0\xBD\xD0\xB5\xD1\x86\xD0\xBE\xD0\xB2",                                // Кузнецов
    "M\xC3\xBCller", "Schr\xC3\xB6" "der", "Wei\xC3\x9F", "Gr\xC3\xB6\xC3\x9F" "er", "Smith", "Stern",
};
const char* const places[] = {
    "Praha", "Brno", "Plze\xC5\x88", "\xC4\x8C" "esk\xC3\xA9 Bud\xC4\x9Bjovice", "Hradec Kr\xC3\xA1lov\xC3\xA9",
    "\xC3\x9Ast\xC3\xAD nad Labem", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",                        // Αθήνα
    "\xCE\x98\xCE\xB5\xCF\x83\xCF\x83\xCE\xB1\xCE\xBB\xCE\xBF\xCE\xBD\xCE\xAF\xCE\xBA\xCE\xB7",          // Θεσσαλονίκη
    "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",                                                // Москва
    "M\xC3\xBCnchen", "K\xC3\xB6ln", "D\xC3\xBCsseldorf", "Springfield", "Salem",
};
const char* const notes[] = {
    "st\xC3\xA1l\xC3\xBD z\xC3\xA1kazn\xC3\xADk", "plat\xC3\xAD v\xC4\x8D" "as", "\xCF\x80\xCE\xB5\xCE\xBB\xCE\xAC\xCF\x84\xCE\xB7\xCF\x82 \xCE\xBD\xCE\xAD\xCE\xBF\xCF\x82",
    "\xD0\xBF\xD0\xBE\xD1\x81\xD1\x82\xD0\xBE\xD1\x8F\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xBA\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82",
    "Lieferung pr\xC3\xBC" "fen", "stra\xC3\x9F" "e gesperrt", "sample sent", "see statement",
};

template <size_t N>
const char* pick(const char* const (&list)[N]) {
  return list[bench::nextRandom() % N];
}

// Writes `text` into the field at `at` of `width` bytes, blank-padded; a text
// too long is cut before its last whole character.
void put(std::string& record, size_t at, size_t width, const std::string& text) {
  size_t n = std::min(text.size(), width);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  for (size_t k = 0; k < width; ++k) record[at + k] = k < n ? text[k] : ' ';
}

std::string makeRecord() {
  std::string r(recordLength, ' ');
  char digits[32];
  put(r, 1, 24, pick(surnames));
  put(r, 25, 24, pick(surnames));
  std::snprintf(digits, sizeof digits, "%u ", static_cast<unsigned>(bench::nextRandom() % 999 + 1));
  put(r, 49, 40, digits + std::string(pick(places)));
  put(r, 89, 40, pick(places));
  std::snprintf(digits, sizeof digits, "%12.2f", static_cast<double>(bench::nextRandom() % 10000000) / 100.0);
  put(r, 129, 12, digits);
  put(r, 141, 58, std::string(pick(notes)) + ", " + pick(notes));
  return r;
}

std::string header(int32_t n) {
  return bench::tableHeader({{"NAME", 'C', 24}, {"NAME2", 'C', 24}, {"STREET", 'C', 40}, {"CITY", 'C', 40},
                             {"AMOUNT", 'C', 12}, {"NOTES", 'C', 58}},
                            static_cast<uint32_t>(n));
}

void makeTable() {
  tablePath = bench::tempBase("fold") + ".dbf";
  records = static_cast<int32_t>((minimumTableBytes + recordLength - 1) / recordLength);
  constexpr int32_t distinct = 1 << 17;
  std::string chunk;
  chunk.reserve(static_cast<size_t>(distinct) * recordLength);
  for (int32_t i = 0; i < distinct; ++i) chunk += makeRecord();
  const std::string folded = unifold::foldUtf8(chunk);
  for (const char* text : texts) {
    if (folded.find(unifold::foldUtf8(text)) != std::string::npos) {
      std::fprintf(stderr, "the generated data holds a text searched for\n");
      std::exit(1);
    }
  }
  const int fd = ::open(tablePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bench::writeAll(fd, header(records));
  for (int32_t left = records; left > 0; left -= distinct)
    bench::writeAll(fd, chunk.substr(0, static_cast<size_t>(std::min(left, distinct)) * recordLength));
  bench::writeAll(fd, "\x1A");
  ::fdatasync(fd);
  ::close(fd);
  std::vector<char> buf(1 << 20);
  const int in = ::open(tablePath.c_str(), O_RDONLY);
  bench::readToEnd(in, buf.data(), buf.size());
  ::close(in);
  memoryBlocks = chunk.substr(0, 16 * 65471);
}

// The fold of a case: 1 the fold of UTF-8 text, 0 the byte table's.
void useFold(bool utf8) {
  std::string error;
  codepage::select(utf8 ? "utf-8" : "437", error);
  std::array<uint8_t, 256> upper{};
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b);
  codepage::setCaseFold(upper, utf8);
}

std::string caseName(const char* what, int64_t utf8, int64_t text, int64_t threads) {
  return std::string(what) + "/" + std::to_string(utf8) + "/" + std::to_string(text) + "/" + std::to_string(threads);
}

using Clock = std::chrono::steady_clock;

void note(const std::string& name, double bytes, Clock::duration elapsed) {
  const double s = std::chrono::duration<double>(elapsed).count();
  if (s > 0) rates[name].push_back(bytes / s);
}

// Arguments: the fold (1 UTF-8), the text, search threads.
void searchTable(benchmark::State& state) {
  useFold(state.range(0) == 1);
  search::setSearchThreads(static_cast<int>(state.range(2)));
  table::closeTable(tb);
  table::readTableHeader(tb, tablePath);
  table::computeSearchBlockSize(tb);
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  const int64_t bytes = int64_t{records} * recordLength;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    view::SearchSettings& s = view::searchSettings();
    s.ignoreCase = true;
    view::setSearchText1(texts[state.range(1)]);
    s.text2.clear();
    s.pattern2.clear();
    s.firstRecord = 1;
    s.lastRecord = tb.recordLimit();
    view::viewState().foundFlag = true;
    view::runSearch(tb, false, search::BlockReading{});
    if (view::viewState().foundFlag) {
      state.SkipWithError("found a text the table does not hold");
      break;
    }
  }
  note(caseName("search", state.range(0), state.range(1), state.range(2)),
       static_cast<double>(state.iterations()) * static_cast<double>(bytes), Clock::now() - start);
  state.SetBytesProcessed(state.iterations() * bytes);
  search::setSearchThreads(0);
  table::closeTable(tb);
  view::resetAll();
}

// The scanner alone over the blocks in memory. Arguments: the fold, the text.
void scanMemory(benchmark::State& state) {
  useFold(state.range(0) == 1);
  constexpr size_t block = 65471;
  const size_t blocks = memoryBlocks.size() / block;
  const auto* bytes = reinterpret_cast<const unsigned char*>(memoryBlocks.data());
  search::ScanPattern p;
  search::preparePattern(codepage::foldText(codepage::upperText(texts[state.range(1)], true), true), true, p);
  size_t k = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(search::findPrepared(bytes + k * block, block, 0, p, block));
    k = (k + 1) % blocks;
  }
  note(caseName("scan", state.range(0), state.range(1), 0), static_cast<double>(state.iterations()) * block,
       Clock::now() - start);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block));
  view::resetAll();
}

void registerAll() {
  // Rounds of every case, each fold beside the other: drift and other programs
  // touch both alike, and the median of the rounds is taken.
  for (int round = 0; round < 5; ++round)
    for (int threads : threadCounts)
      for (int64_t text = 0; text < static_cast<int64_t>(std::size(texts)); ++text)
        for (int utf8 : {0, 1})
          benchmark::RegisterBenchmark("search", searchTable)->Args({utf8, text, threads})->MinTime(minSeconds)->UseRealTime();
  for (int round = 0; round < 5; ++round)
    for (int64_t text = 0; text < static_cast<int64_t>(std::size(texts)); ++text)
      for (int utf8 : {0, 1}) benchmark::RegisterBenchmark("scan_memory", scanMemory)->Args({utf8, text})->MinTime(0.2);
}

double median(const std::string& name) { return bench::median(rates[name]); }

void printSummary() {
  std::printf("\ncase-blind search of a UTF-8 table (%.0f MiB), the fold of UTF-8 text / the byte table's:\n",
              static_cast<double>(records) * recordLength / (1 << 20));
  for (int threads : threadCounts)
    for (size_t text = 0; text < std::size(texts); ++text) {
      const double utf8 = median(caseName("search", 1, static_cast<int64_t>(text), threads));
      const double bytes = median(caseName("search", 0, static_cast<int64_t>(text), threads));
      std::printf("search %-22s %d thread%s  %5.2f  (%.2f GB/s against %.2f GB/s)\n", texts[text], threads,
                  threads == 1 ? " " : "s", bytes > 0 ? utf8 / bytes : 0, utf8 / 1e9, bytes / 1e9);
    }
  for (size_t text = 0; text < std::size(texts); ++text) {
    const double utf8 = median(caseName("scan", 1, static_cast<int64_t>(text), 0));
    const double bytes = median(caseName("scan", 0, static_cast<int64_t>(text), 0));
    std::printf("scanner on 64 KiB blocks in memory, %-22s  %5.2f  (%.2f GB/s against %.2f GB/s)\n", texts[text],
                bytes > 0 ? utf8 / bytes : 0, utf8 / 1e9, bytes / 1e9);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "generating the table ...\n");
  makeTable();
  pool::Pool workers(pool::maxThreads);
  search::setWorkerPool(&workers);
  registerAll();
  bench::run();
  search::setWorkerPool(nullptr);
  printSummary();
  ::unlink(tablePath.c_str());
  return 0;
}
