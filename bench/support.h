// What the benchmark programs share: their fixed random sequence, writing and
// reading whole files, the median of their runs and the frame of their main.
#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace benchmark {
class State;
}  // namespace benchmark
namespace pool {
struct Pool;
}  // namespace pool

namespace bench {

// The next number of a fixed xorshift sequence: every run generates the same data.
uint64_t nextRandom();

// A path for a temporary file of this process: $TMPDIR (else /tmp), then
// "/virelo-", `name`, "-" and the process id.
std::string tempBase(const std::string& name);

// A field of a generated table.
struct Field {
  const char* name;  // up to 10 characters
  char type;         // C, N, D, L ...
  int width;         // bytes
  int decimals = 0;  // of an N field
};

// The header of a dBASE III table of `records` records of `fields` (each
// record its deletion flag and the fields' bytes, 1 + the widths), its last
// update 2024-01-01, with `pageMark` as its language driver byte (0: none).
std::string tableHeader(const std::vector<Field>& fields, uint32_t records, uint8_t pageMark = 0);

// Writes all of `bytes` to `fd`; ends the program with a message when a write fails.
void writeAll(int fd, const std::string& bytes);

// Reads `fd` from where it stands to its end with read() into `buffer` of `size` bytes.
void readToEnd(int fd, void* buffer, size_t size);

// Times the SQLite export of the table at `path` into a new database (the
// temporary path of `name` with ".db", removed before each iteration and after
// the last) for every iteration of `state`, with the rows made on `workers`;
// the time of the exports alone is added to `elapsed`. False, with the state's
// error set, when an export fails.
bool timeSqliteExport(benchmark::State& state, const std::string& path, const std::string& name,
                      pool::Pool* workers, std::chrono::steady_clock::duration& elapsed);

// Sends standard output (flushed first) to `fd`, or to /dev/null, until
// restoreStdout; returns what restoreStdout takes to put it back.
int redirectStdout(int fd);
int stdoutToDevNull();

// Flushes standard output and puts back the one redirectStdout saved.
void restoreStdout(int saved);

// The median of `values` (the upper one of an even count), 0 when there are none.
double median(std::vector<double> values);

// Hands the command line to Google Benchmark and starts the program's state
// afresh on a headless 80 x 25 console; false (with a message) when the command
// line has arguments Google Benchmark does not know.
bool start(int& argc, char** argv);

// Runs the registered benchmarks and shuts Google Benchmark down.
void run();

}  // namespace bench
