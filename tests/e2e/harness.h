// Runs of the real program for the end-to-end tests: directly, with its output
// captured, or in a terminal of a private tmux server.
//
// Each terminal run has its own temporary directory and its own tmux server, whose
// socket lies in that directory (tmux -S), so nothing of a run outlives it. The pane runs the program through a small sh script:
//   stty -g >stty-before; env LANG=C.UTF-8 TERM=... virelo ARGS; status=$?;
//   stty -g >stty-after; echo $status >status; exec sleep 60
// so a test can see the exit status and whether the terminal came back as it was
// found. The sleep keeps the pane (and the screen the program left behind) for
// capture. The Session destructor ends the server; should the test binary die
// instead, a watchdog job inside the server ends it within a second.
//
// Every wait has a timeout; a failed wait reports the screen. Screen rows are
// counted from 1, as the program counts them.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

// The program under test, as built.
std::string programPath();

// `relative` inside the source tree, e.g. "examples/customers.dbf".
std::string sourcePath(const std::string& relative);

struct RunResult {
  int status = -1;        // exit status, or 128 + signal number
  bool timedOut = false;  // killed after the timeout
  std::string out;        // standard output (empty when discarded)
  std::string err;        // standard error
};

// Runs argv[0] (looked up in PATH when it has no "/") with `argv`, no shell,
// standard input from /dev/null, standard output captured or sent to /dev/null.
// A run longer than timeoutMs is killed.
RunResult runCommand(const std::vector<std::string>& argv, bool discardStdout = false,
                     int timeoutMs = 5000);

// Runs the program with `args` as runCommand does.
RunResult runProgram(const std::vector<std::string>& args, bool discardStdout = false);

struct SessionOptions {
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";  // TERM the program sees
  bool stdoutToFile = false;           // the program's stdout goes to a file, not the pane
  std::string workingDir;              // the program's working directory; empty: the source tree
};

// A terminal run. Not copyable; the destructor kills the program if it still
// runs, ends the tmux server and removes the temporary directory.
struct Session {
  std::string socket;      // tmux -S path
  std::string dir;         // temporary directory of the run
  int panePid = 0;         // the sh that runs the program
  bool serverRunning = false;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
};

// Starts a private tmux server whose one pane runs the program with `args`, in
// options.workingDir (the source tree when it is empty).
::testing::AssertionResult startProgram(Session& s, const std::vector<std::string>& args,
                                        const SessionOptions& options = SessionOptions());

// Types keys by their tmux names ("Escape", "F1", "C-c", "Down").
void sendKeys(Session& s, const std::vector<std::string>& keys);

// Gives the terminal a new size (tmux resize-window), as a user dragging its edge.
void resizeWindow(Session& s, int columns, int rows);

// Types `text` literally (tmux send-keys -l).
void sendText(Session& s, const std::string& text);

// The screen's text, rows joined by "\n", trailing blanks of each row dropped.
std::string screenText(Session& s);

// Row `row` (from 1) of screenText, trailing blanks dropped; "" past the last.
std::string screenRow(Session& s, int row);

// Row `row` (from 1) with its colours as tmux's escape sequences.
std::string screenRowWithColours(Session& s, int row);

// Waits until the screen contains `text`; fails with the screen after timeoutMs.
::testing::AssertionResult waitForText(Session& s, const std::string& text, int timeoutMs = 5000);

// Waits until the screen no longer contains `text` (a box closed, a line redrawn);
// fails with the screen after timeoutMs.
::testing::AssertionResult waitForTextGone(Session& s, const std::string& text, int timeoutMs = 5000);

// Waits until the program has ended and stores its exit status; fails with the
// screen after timeoutMs.
::testing::AssertionResult waitForExit(Session& s, int& status, int timeoutMs = 5000);

// After waitForExit: the terminal settings after the run equal those before it,
// and the pane is not left on the alternate screen.
::testing::AssertionResult terminalRestored(Session& s);

// Answers a dialog: types `key` (its tmux name), waits for `prompt`, then types
// `text` and Enter. Fails with the screen when the prompt does not come.
::testing::AssertionResult answerDialog(Session& s, const std::string& key, const std::string& prompt,
                                        const std::string& text);

// Leaves the table shown with Esc, then the file selector with Esc, and checks
// that the program ended with status 0 and gave the terminal back.
::testing::AssertionResult quitViaSelector(Session& s);

// The process id of the running program, 0 when it cannot be found in timeoutMs.
int programPid(Session& s, int timeoutMs = 2000);

// The program's standard output when SessionOptions::stdoutToFile was set.
std::string programStdout(Session& s);

}  // namespace e2e
