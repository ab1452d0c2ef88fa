// The printer device: print jobs to a file, a device or a command.
//
// A destination is either a path or "|COMMAND ARGS". A path is opened for
// appending, created when missing, close-on-exec and without blocking: a file is
// appended to, a device is written, a FIFO that nobody reads is a failure, and the
// terminal the program runs on is refused. "|COMMAND ARGS" is split on blanks and
// tabs (no quoting) and started directly, never through a shell, found on PATH;
// its standard input is the job, its standard output and error go to /dev/null so
// it never writes over the screen.
//
// A job never stops the program: every failure (a path that does not open, a
// command that cannot start, a write error, a reader that went away, a command
// that exits with a status other than 0 or is killed) only marks the job failed,
// and SIGPIPE never ends the program. Once a job has failed, later writes do
// nothing. A write that makes no progress for stallLimitMs, or a command that has
// not ended stallLimitMs after its input was closed, fails the job (the command is
// then killed), so a stuck printer never hangs the program for good.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace printdest {

// How long a job may stand still before it fails, in milliseconds.
constexpr int stallLimitMs = 15000;

struct Job {
  bool active = false;  // between openJob and closeJob
  bool failed = false;  // some step of the job has failed
  int fd = -1;          // the file or device, or the pipe into the command; -1 when none
  pid_t pid = -1;       // the command's process, -1 for a file or device
};

// Starts a job on `destination`. The job is active afterwards even when the
// start failed (then it is marked failed), so the caller can write and close
// without looking, and learn the outcome once at closeJob.
// REQUIRES: job not active.
void openJob(Job& job, const std::string& destination);

// Writes all of `bytes` to the job, waiting while the receiver is slow (up to
// stallLimitMs without progress). Does nothing when the job has failed; marks it
// failed on any error. SIGPIPE is held back during the write and a SIGPIPE the
// write raised is discarded. REQUIRES: job active.
void writeJob(Job& job, std::string_view bytes);

// Ends the job: closes the descriptor and, for a command, waits for it to end
// (killing it after stallLimitMs). Returns true when every step of the job, its
// start included, succeeded. The job is inactive afterwards. Does nothing and
// returns true for a job that is not active.
bool closeJob(Job& job);

// For tests: replaces stallLimitMs (a value of 0 or less restores it).
void setStallLimitForTest(int ms);

}  // namespace printdest
