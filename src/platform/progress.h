// The progress line of a batch run: on standard error, when the run writes to
// a file or a pipe while standard error is a terminal, once the run has gone
// on for a second: "virelo: 2 of 5 tables, 1234567 records, 812 MB/s",
// redrawn four times a second by a thread of its own and cleared at the end.
//
// One per process: the counters are the run's (file-scope, atomic), so that
// any walk, on any thread, adds what it has read without being handed a value.
#pragma once

#include <cstdint>

namespace progress {

// Starts the progress of a run over `tables` tables; `enabled` false (--quiet,
// or output to a terminal, or standard error no terminal) shows nothing.
void start(int tables, bool enabled);

// True when a progress line would be shown: standard error is a terminal and
// standard output is not.
bool wanted();

// Adds records read (and their bytes) to the run's counts. Safe on any thread,
// cheap (two relaxed atomic adds); nothing when the progress is not started.
void addRecords(int64_t records, int64_t bytes);

// One more table done.
void tableDone();

// Ends the run's progress: the thread ends and the line, if it was shown, is
// cleared. Safe when it was not started.
void finish();

}  // namespace progress
