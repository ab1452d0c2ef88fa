// Benchmark of the grid's first screen over a 1 GiB table of shapefile-like
// records (written once to a temporary file and read once so that it is in the
// page cache), on a headless 80 x 25 console.
//   stored: the table opened (header, file, buffer), its first page drawn in the
//           stored layout, closed again; the baseline;
//   values: the same with the values layout;
//   page:   a page at a spread of places drawn in each layout (one read each).
// The last lines printed are the values layout's times as ratios to the stored
// layout's, measured in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/startup.h"
#include "platform/console.h"
#include "support.h"
#include "table/table.h"
#include "view/browse.h"
#include "view/valuegrid.h"
#include "view/viewstate.h"

namespace {

table::Table tb;  // the table under measure

constexpr int64_t tableBytes = int64_t{1} << 30;
constexpr double minSeconds = 0.5;  // each benchmark runs at least this long

// The benchmark program's state.
struct Bench {
  std::string path;                                     // the table's path
  int32_t records = 0;                                  // records it holds
  std::map<std::string, std::vector<double>> seconds;   // seconds per iteration of each run, by name
};

Bench B;

// Fields: AREA N(19,15), PERIMETER N(19,15), NAME C(40), CODE C(8), SURVEYED D,
// ACTIVE L, PRICE N(10,2): 98 bytes, 99 with the deletion flag.
std::string header(int32_t records) {
  struct Field {
    const char* name;
    char type;
    int width, decimals;
  } fields[] = {{"AREA", 'N', 19, 15}, {"PERIMETER", 'N', 19, 15}, {"NAME", 'C', 40, 0}, {"CODE", 'C', 8, 0},
                {"SURVEYED", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}, {"PRICE", 'N', 10, 2}};
  const int count = 7;
  std::string h(32 + 32 * count + 1, '\0');
  h[0] = 0x03;
  for (int i = 0; i < 4; ++i) h[4 + static_cast<size_t>(i)] = static_cast<char>(records >> (8 * i));
  const int length = 32 + 32 * count + 1;
  h[8] = static_cast<char>(length & 0xFF);
  h[9] = static_cast<char>(length >> 8);
  h[10] = 99;
  for (int f = 0; f < count; ++f) {
    const size_t at = 32 + 32 * static_cast<size_t>(f);
    h.replace(at, std::string(fields[f].name).size(), fields[f].name);
    h[at + 11] = fields[f].type;
    h[at + 16] = static_cast<char>(fields[f].width);
    h[at + 17] = static_cast<char>(fields[f].decimals);
  }
  h[length - 1] = 0x0D;
  return h;
}

std::string record() {
  char buf[128];
  const uint64_t r = bench::nextRandom();
  std::snprintf(buf, sizeof buf, " %19.15f%19.15f%-40s%-8s%04d%02d%02d%c%10.2f", static_cast<double>(r % 1000) / 1000,
                static_cast<double>(r % 7919) / 100, r % 3 ? "Olinda" : "Recife de Pernambuco", "PE26", 1990 + static_cast<int>(r % 30),
                1 + static_cast<int>(r % 12), 1 + static_cast<int>(r % 28), r % 2 ? 'T' : 'F', static_cast<double>(r % 100000) / 4);
  return std::string(buf, 99);
}

void makeTable() {
  B.path = bench::tempBase("grid") + ".dbf";
  B.records = static_cast<int32_t>(tableBytes / 99);
  std::string chunk;
  for (int i = 0; i < 1 << 14; ++i) chunk += record();
  const int fd = ::open(B.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bench::writeAll(fd, header(B.records));
  for (int32_t left = B.records; left > 0;) {
    const int32_t n = std::min<int32_t>(left, 1 << 14);
    bench::writeAll(fd, chunk.substr(0, static_cast<size_t>(n) * 99));
    left -= n;
  }
  bench::writeAll(fd, "\x1A");
  ::fdatasync(fd);
  ::close(fd);
  static char buffer[1 << 20];
  const int in = ::open(B.path.c_str(), O_RDONLY);
  bench::readToEnd(in, buffer, sizeof buffer);  // into the page cache
  ::close(in);
}

using Clock = std::chrono::steady_clock;

void note(const std::string& name, int64_t iterations, Clock::duration elapsed) {
  const double s = std::chrono::duration<double>(elapsed).count();
  if (iterations > 0) B.seconds[name].push_back(s / static_cast<double>(iterations));
}

double median(const std::string& name) { return bench::median(B.seconds[name]); }

void draw(bool values) {
  if (values)
    view::drawValuesPage(tb, view::viewState().currentRecord);
  else
    view::drawBrowsePage(tb, view::viewState().currentRecord);
}

// The first screen (argument 1: values layout) from the header on.
void firstScreen(benchmark::State& state) {
  const bool values = state.range(0) != 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    view::resetAll();
    console::startHeadless(80, 25);
    startup::initScreen(cmdline::Options{});
    table::readTableHeader(tb, B.path);
    startup::beginView(tb);
    view::viewState().grid.values = values;
    draw(values);
    table::closeTable(tb);
  }
  note(values ? "values" : "stored", state.iterations(), Clock::now() - start);
}

// Pages at places spread over the file, the table open.
void pages(benchmark::State& state) {
  const bool values = state.range(0) != 0;
  view::resetAll();
  console::startHeadless(80, 25);
  startup::initScreen(cmdline::Options{});
  table::readTableHeader(tb, B.path);
  startup::beginView(tb);
  view::viewState().grid.values = values;
  int32_t at = 1;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    at = static_cast<int32_t>((static_cast<int64_t>(at) + 7919 * 21) % (B.records - 21) + 1);
    view::viewState().currentRecord = at;
    draw(values);
  }
  note(values ? "values page" : "stored page", state.iterations(), Clock::now() - start);
  table::closeTable(tb);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start(argc, argv)) return 1;
  std::fprintf(stderr, "writing a table of %lld MiB ...\n", static_cast<long long>(tableBytes >> 20));
  makeTable();
  for (int values = 0; values < 2; ++values) {
    benchmark::RegisterBenchmark("first_screen", firstScreen)->Arg(values)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
    benchmark::RegisterBenchmark("page", pages)->Arg(values)->MinTime(minSeconds)->Repetitions(3)->UseRealTime();
  }
  bench::run();
  std::printf("\nbaseline: the stored layout's first screen of a 1 GiB table: %.1f us, a page: %.1f us\n",
              median("stored") * 1e6, median("stored page") * 1e6);
  std::printf("ratio values layout, first screen / stored  %9.3f  (%.1f us)\n", median("values") / median("stored"),
              median("values") * 1e6);
  std::printf("ratio values layout, a page / stored        %9.3f  (%.1f us)\n",
              median("values page") / median("stored page"), median("values page") * 1e6);
  ::unlink(B.path.c_str());
  return 0;
}
