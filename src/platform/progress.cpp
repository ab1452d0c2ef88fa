#include "platform/progress.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace progress {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto firstShown = std::chrono::seconds(1);         // the line shows after this
constexpr auto redrawEvery = std::chrono::milliseconds(250);  // and is redrawn this often

// The run's progress (one per process).
struct Progress {
  std::atomic<int64_t> records{0};  // records read so far
  std::atomic<int64_t> bytes{0};    // their bytes
  std::atomic<int> tablesDone{0};   // tables finished
  int tables = 0;                   // tables in the run
  Clock::time_point started;        // when the run started
  std::thread drawer;               // redraws the line; not joinable when off
  std::mutex lock;                  // guards stop
  std::condition_variable wake;     // stop was set
  bool stop = false;                // the run is over
  size_t shownLength = 0;           // characters of the line on the screen, 0 when none
};

Progress P;

void draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - P.started).count();
  const double rate = seconds > 0 ? static_cast<double>(P.bytes.load()) / seconds / 1e6 : 0;
  char line[160];
  const int n = std::snprintf(line, sizeof line, "virelo: %d of %d tables, %lld records, %.0f MB/s",
                              P.tablesDone.load(), P.tables, static_cast<long long>(P.records.load()), rate);
  std::string text = "\r" + std::string(line, n > 0 ? static_cast<size_t>(n) : 0);
  if (P.shownLength > static_cast<size_t>(n)) text += std::string(P.shownLength - static_cast<size_t>(n), ' ');
  P.shownLength = static_cast<size_t>(n);
  (void)!::write(STDERR_FILENO, text.data(), text.size());
}

void drawLoop() {
  std::unique_lock<std::mutex> hold(P.lock);
  if (P.wake.wait_until(hold, P.started + firstShown, [] { return P.stop; })) return;
  for (;;) {
    draw();
    if (P.wake.wait_for(hold, redrawEvery, [] { return P.stop; })) return;
  }
}

}  // namespace

bool wanted() { return ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1; }

void start(int tables, bool enabled) {
  finish();
  P.records = 0;
  P.bytes = 0;
  P.tablesDone = 0;
  P.tables = tables;
  P.started = Clock::now();
  P.stop = false;
  P.shownLength = 0;
  if (enabled) P.drawer = std::thread(drawLoop);
}

void addRecords(int64_t records, int64_t bytes) {
  P.records.fetch_add(records, std::memory_order_relaxed);
  P.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void tableDone() { P.tablesDone.fetch_add(1, std::memory_order_relaxed); }

void finish() {
  if (!P.drawer.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(P.lock);
    P.stop = true;
  }
  P.wake.notify_all();
  P.drawer.join();
  if (P.shownLength > 0) {
    const std::string clear = "\r" + std::string(P.shownLength, ' ') + "\r";
    (void)!::write(STDERR_FILENO, clear.data(), clear.size());
    P.shownLength = 0;
  }
}

}  // namespace progress
