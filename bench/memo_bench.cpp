// Benchmark of the memo window over a FoxPro memo of 100 MiB of text lines
// (written once to a temporary file and read once so that it is in the page
// cache), on the headless console.
//   open: the window opened on the memo, its first page drawn, closed again;
//   pgdn: the same with 100 times PgDn (2,000 lines on);
//   end:  the same with End, which wraps the first 16 MiB (all the window shows);
//   up:   End, then 100 times Up.
// The baseline, measured in the same run, is the memo reader alone reading the
// same 16 MiB in pieces of 64 KiB. The last lines printed are each case's time
// as a ratio to the baseline's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/startup.h"
#include "platform/console.h"
#include "state/state.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/table.h"
#include "support.h"
#include "view/memowin.h"
#include "view/record.h"
#include "view/viewstate.h"

namespace {

table::Table tb;  // the table under measure

constexpr uint32_t memoBytes = 100u << 20;
constexpr double minSeconds = 0.5;  // each benchmark runs at least this long

// The benchmark program's state.
struct Bench {
  std::string dir;                                       // the temporary directory
  std::string table;                                     // the table's path
  std::map<std::string, std::vector<double>> seconds;    // seconds per iteration of each run, by name
};

Bench B;

void put32(std::string& s, size_t at, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * (bigEndian ? 3 - i : i)));
}

// A Visual FoxPro table of one record whose memo is memoBytes of 70-byte lines.
void makeFiles() {
  char tmpl[] = "/tmp/virelo-memo-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  B.dir = tmpl;
  std::string header(512, '\0');
  header[7] = 64;  // block size 64, big-endian in bytes 6-7
  std::string block(8, '\0');
  put32(block, 0, 1, true);
  put32(block, 4, memoBytes, true);
  std::ofstream memo(B.dir + "/bench.fpt", std::ios::binary);
  memo << header << block;
  const std::string line = "Memo text of the benchmark, a line of seventy bytes with its end..\r\n";
  std::string piece;
  while (piece.size() < (1u << 20)) piece += line;
  piece.resize(1u << 20);
  for (uint32_t done = 0; done < memoBytes; done += static_cast<uint32_t>(piece.size())) memo << piece;
  memo.close();

  std::string table(32 + 32 + 1, '\0');
  table[0] = 0x30;
  put32(table, 4, 1, false);
  table[8] = 65;   // header length 65
  table[10] = 5;   // record length 5
  table.replace(32, 5, "NOTES");
  table[32 + 11] = 'M';
  table[32 + 16] = 4;
  table[64] = 0x0D;
  table += ' ';
  std::string number(4, '\0');
  put32(number, 0, 512 / 64, false);
  table += number;
  table += '\x1A';
  B.table = B.dir + "/bench.dbf";
  std::ofstream(B.table, std::ios::binary) << table;
}

void openTable() {
  view::resetAll();
  console::startHeadless(80, 25);
  startup::initScreen(cmdline::Options{});
  table::readTableHeader(tb, B.table);
  startup::beginView(tb);
  view::viewState().browseMode = false;
  view::drawRecordView(tb, 1);
}

using Clock = std::chrono::steady_clock;

void note(const std::string& name, int64_t iterations, Clock::duration elapsed) {
  const double s = std::chrono::duration<double>(elapsed).count();
  if (iterations > 0) B.seconds[name].push_back(s / static_cast<double>(iterations));
}

double median(const std::string& name) { return bench::median(B.seconds[name]); }

// The baseline: the reader alone over the text the window shows at most.
void readMemo(benchmark::State& state) {
  const memo::Memo m = table::memoOfField(tb, 1);
  std::vector<unsigned char> piece(65536);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    int64_t pos = 0;
    while (pos < memo::maxMemoText) {
      const size_t n = memo::readMemo(m, pos, piece.data(), piece.size());
      if (n == 0) break;
      pos += static_cast<int64_t>(n);
    }
    benchmark::DoNotOptimize(piece[0]);
  }
  note("read", state.iterations(), Clock::now() - start);
}

const char* const caseNames[] = {"open", "pgdn", "end", "up"};

// The window with the keys of a case (argument: its index), then Esc.
void memoWindow(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    for (int i = 0; which == 1 && i < 100; ++i) console::pushKey(console::keyPgDn);
    if (which >= 2) console::pushKey(console::keyEnd);
    for (int i = 0; which == 3 && i < 100; ++i) console::pushKey(console::keyUp);
    console::pushKey(console::keyEsc);
    if (!view::openMemoWindow(tb, 1)) {
      state.SkipWithError("the window did not open");
      return;
    }
    view::runMemoWindow();
    view::closeMemoWindow();
  }
  note(caseNames[which], state.iterations(), Clock::now() - start);
}

void registerAll() {
  benchmark::RegisterBenchmark("read_memo", readMemo)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  for (int c = 0; c < 4; ++c)
    benchmark::RegisterBenchmark("memo_window", memoWindow)
        ->Arg(c)
        ->MinTime(minSeconds)
        ->Repetitions(3)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "writing a memo of %u MiB ...\n", memoBytes >> 20);
  makeFiles();
  openTable();
  registerAll();
  bench::run();
  table::closeTable(tb);
  const double baseline = median("read");
  std::printf("\nbaseline: the memo reader over 16 MiB in 64 KiB pieces: %.2f ms\n", baseline * 1e3);
  std::printf("memo window over a memo of 100 MiB, time / baseline time:\n");
  const char* const lines[] = {"open, first page, close", "100 x PgDn", "End (wraps 16 MiB)",
                               "End, then 100 x Up"};
  for (int c = 0; c < 4; ++c)
    std::printf("ratio %-26s %9.5f  (%.3f ms)\n", lines[c], median(caseNames[c]) / baseline,
                median(caseNames[c]) * 1e3);
  ::unlink((B.dir + "/bench.fpt").c_str());
  ::unlink(B.table.c_str());
  ::rmdir(B.dir.c_str());
  return 0;
}
