// The progress bar of a long job in the viewer (a sort, a filter, a summary):
// a box with a bar that shows once the job has run a quarter of a second, and
// Esc in it to stop the job. The job's own table::Progress drives it: the bar
// is drawn from its poll, on the calling thread, between the job's blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "table/scan.h"

namespace view {

// The threads a viewer job runs on: as many as a search uses, on the
// program's pool (the calling thread alone when there is none).
table::Workers viewerWorkers();

// Sets how long a job runs before its bar shows (a quarter of a second at the
// start of the run); tests set 0 to see the bar at the job's first poll.
void setBarDelay(std::chrono::milliseconds delay);

// One job's bar. A job may go in phases (a filter, then the sort of its rows):
// each phase fills its own part of the bar.
struct JobBar {
  std::string title;                                  // the box's title
  std::chrono::steady_clock::time_point start;        // when the job began
  bool shown = false;                                 // the box is open
  double from = 0, span = 1;                          // the part of the bar the phase fills
  int64_t phaseStart = 0;                             // progress.done when the phase began
  int64_t phaseRows = 1;                              // what progress.done counts up to in the phase
  table::Progress progress;                           // the job's progress; its poll draws the bar
};

// Sets `bar` up for a job titled `title` that starts now: its progress polls
// the bar. The box stays closed until the delay has passed.
void startBar(JobBar& bar, const std::string& title);

// The next phase: `rows` more of progress.done fill the part of the bar from
// `from` to `from + span` (fractions of the whole bar).
void barPhase(JobBar& bar, int64_t rows, double from, double span);

// Closes the box if it opened. Call once when the job has ended. Keys typed
// while the box stood but not read by a poll (the last part of a sort polls
// none) are read here: an Esc among them sets progress.stop, so that the
// caller drops what the job made, as if it had stopped.
void endBar(JobBar& bar);

// The bar of a search, which reads the keys itself (Esc stops it, other keys
// are kept for after it): `startSearchBar` as the search begins, then
// `showSearchPart` with the part of its walk done, as the search's progress
// calls it; the box opens after the delay as a job's does. `closeSearchBar`
// closes it and leaves every key typed to the search's caller.
void startSearchBar(JobBar& bar, const std::string& title);
void showSearchPart(JobBar& bar, double part);
void closeSearchBar(JobBar& bar);

}  // namespace view
