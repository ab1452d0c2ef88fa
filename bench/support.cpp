/*
 * Helpers that make repeatable input for benchmarks, time an export and divert standard output.
 * Random numbers come from one sequence shared by all callers, so a value depends on how many were
 * drawn before it. A program calls start, goes on to run only if that returned true, and pairs
 * each redirection with restoreStdout.
 */
#include "support.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cmdline.h"
#include "app/sqlexport.h"
#include "platform/console.h"
#include "state/state.h"
#include "view/viewstate.h"

namespace bench {

namespace {

// The shared helpers' state.
struct Support {
  // Must never be zero: the xorshift steps would then yield zero forever.
  uint64_t random = 0x9E3779B97F4A7C15ull;  // the xorshift sequence's last number
};

Support S;

}  // namespace

uint64_t nextRandom() {
  S.random ^= S.random << 13;
  S.random ^= S.random >> 7;
  S.random ^= S.random << 17;
  return S.random;
}

std::string tempBase(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/virelo-" + name + "-" + std::to_string(::getpid());
}

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::perror("write");
      std::exit(1);
    }
    // A write may take only part of the bytes, so the next one continues after them.
    done += static_cast<size_t>(n);
  }
}

void readToEnd(int fd, void* buffer, size_t size) {
  while (::read(fd, buffer, size) > 0) {
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool start(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  view::resetAll();
  console::startHeadless(80, 25);
  return true;
}

void run() {
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

std::string tableHeader(const std::vector<Field>& fields, uint32_t records, uint8_t pageMark) {
  int length = 1;
  for (const Field& f : fields) length += f.width;
  // Two fields give 32 + 64 + 1 = 97 bytes; the zero fill also pads names and unset bytes.
  std::string h(32 + 32 * fields.size() + 1, '\0');
  h[0] = 0x03;
  h[1] = 124;
  h[2] = 1;
  h[3] = 1;
  // Low byte first: 300 records are stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) h[4 + static_cast<size_t>(i)] = static_cast<char>((records >> (8 * i)) & 0xFF);
  h[8] = static_cast<char>(h.size() & 0xFF);
  h[9] = static_cast<char>(h.size() >> 8);
  h[10] = static_cast<char>(length & 0xFF);
  h[11] = static_cast<char>(length >> 8);
  h[29] = static_cast<char>(pageMark);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::memcpy(&h[32 + 32 * i], fields[i].name, std::strlen(fields[i].name));
    h[32 + 32 * i + 11] = fields[i].type;
    h[32 + 32 * i + 16] = static_cast<char>(fields[i].width);
    h[32 + 32 * i + 17] = static_cast<char>(fields[i].decimals);
  }
  h.back() = 0x0D;
  return h;
}

bool timeSqliteExport(benchmark::State& state, const std::string& path, const std::string& name,
                      pool::Pool* workers, std::chrono::steady_clock::duration& elapsed) {
  cmdline::Options options;
  options.action = cmdline::Action::exportData;
  options.exportTarget = cmdline::ExportTarget::sqlite;
  options.output = tempBase(name) + ".db";
  int status = 0;
  for (auto _ : state) {
    ::unlink(options.output.c_str());
    // Runs before the clock starts, as does the removal of the old database, so neither counts in
    // elapsed.
    view::resetAll();
    const auto start = std::chrono::steady_clock::now();
    status = sqlexport::run(options, {path}, workers);
    elapsed += std::chrono::steady_clock::now() - start;
    if (status != 0) break;
  }
  ::unlink(options.output.c_str());
  // Google Benchmark accepts a loop left early only when the state is marked as skipped.
  if (status != 0) state.SkipWithError("the SQLite export failed");
  return status == 0;
}

int redirectStdout(int fd) {
  // Text still buffered belongs to the old destination and would otherwise come out at fd.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  // The caller owns this descriptor until restoreStdout closes it.
  return saved;
}

int stdoutToDevNull() {
  const int devNull = ::open("/dev/null", O_WRONLY);
  const int saved = redirectStdout(devNull);
  ::close(devNull);
  return saved;
}

void restoreStdout(int saved) {
  // Sends text buffered during the redirection to its target, before the descriptor changes back.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

}  // namespace bench
