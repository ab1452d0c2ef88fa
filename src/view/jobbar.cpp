#include "view/jobbar.h"

#include <algorithm>

#include "platform/console.h"
#include "search/workers.h"
#include "state/state.h"
#include "tui/layout.h"
#include "tui/popup.h"
#include "tui/screen.h"

namespace view {
namespace {

// How long a job runs before its bar shows; one for the run (tests set it).
std::chrono::milliseconds barDelay{250};

constexpr int barWidth = 40;  // cells of the bar itself

// The part of the whole job done, 0 to 1.
double wholeDone(const JobBar& bar) {
  const int64_t done = bar.progress.done.load(std::memory_order_relaxed) - bar.phaseStart;
  const double part = std::clamp(static_cast<double>(done) / static_cast<double>(std::max<int64_t>(bar.phaseRows, 1)), 0.0, 1.0);
  return std::clamp(bar.from + bar.span * part, 0.0, 1.0);
}

void drawBar(const JobBar& bar) {
  const uint8_t attr = state::colours().dialogAttr;
  const double whole = wholeDone(bar);
  const int filled = static_cast<int>(whole * barWidth);
  tui::writeCharRepeated(2, 1, filled, 0xDB, attr);            // full block
  tui::writeCharRepeated(2 + filled, 1, barWidth - filled, 0xB0, attr);  // light shade
  tui::writeTextAt(2 + barWidth + 2, 1, std::to_string(static_cast<int>(whole * 100)) + "%  ", attr);
  tui::writeTextAt(2, 2, "Esc stops", attr);
}

// Once the job has run for the delay, or as soon as the part done so far says
// it will (the last part of a sort is polled by nothing), the box opens; from
// then on the bar follows the job. False while the box stays closed.
bool showBar(JobBar& bar) {
  if (!bar.shown) {
    const auto ran = std::chrono::steady_clock::now() - bar.start;
    const double whole = wholeDone(bar);
    const bool longJob = ran >= barDelay || (whole > 0 && std::chrono::duration<double>(ran).count() / whole >=
                                                            std::chrono::duration<double>(barDelay).count());
    if (!longJob) return false;
    const uint8_t attr = state::colours().dialogAttr;
    tui::openPlacedPopup(tui::Rect{16, 10, 65, 13}, bar.title, attr, attr);
    console::clearWindow();
    bar.shown = true;
  }
  drawBar(bar);
  return true;
}

// The poll of a job: the bar, and Esc asks the job to stop. Other keys typed
// meanwhile are dropped.
void pollBar(JobBar& bar) {
  if (!showBar(bar)) return;
  while (console::keyWaiting())
    if (console::readKey() == console::keyEsc) bar.progress.stop = true;
}

}  // namespace

table::Workers viewerWorkers() {
  pool::Pool* p = search::workerPool();
  return table::Workers{p, p ? search::searchThreads() : 1};
}

void setBarDelay(std::chrono::milliseconds delay) { barDelay = delay; }

void startBar(JobBar& bar, const std::string& title) {
  bar.title = title;
  bar.start = std::chrono::steady_clock::now();
  bar.progress.poll = [&bar] { pollBar(bar); };
}

void barPhase(JobBar& bar, int64_t rows, double from, double span) {
  bar.phaseStart = bar.progress.done.load(std::memory_order_relaxed);
  bar.phaseRows = std::max<int64_t>(rows, 1);
  bar.from = from;
  bar.span = span;
}

constexpr int64_t searchParts = 1000;  // a search's part done, in thousandths, as progress.done

void startSearchBar(JobBar& bar, const std::string& title) {
  bar.title = title;
  bar.start = std::chrono::steady_clock::now();
  barPhase(bar, searchParts, 0, 1);
}

void showSearchPart(JobBar& bar, double part) {
  const int64_t done = static_cast<int64_t>(std::clamp(part, 0.0, 1.0) * searchParts);
  // Drawn again only when the bar would change.
  if (bar.shown && done == bar.progress.done.load(std::memory_order_relaxed)) return;
  bar.progress.done.store(done, std::memory_order_relaxed);
  showBar(bar);
}

void closeSearchBar(JobBar& bar) {
  if (!bar.shown) return;
  tui::closePopup();
  bar.shown = false;
}

void endBar(JobBar& bar) {
  if (!bar.shown) return;
  while (console::keyWaiting())
    if (console::readKey() == console::keyEsc) bar.progress.stop = true;
  tui::closePopup();
  bar.shown = false;
}

}  // namespace view
