// A pseudo-terminal for tests of what the program writes to a terminal.
#pragma once

#include <string>

namespace testpty {

// An open pseudo-terminal in raw mode (no line-end translation on output):
// what is written to `terminal` is read back from `reader`.
struct Pty {
  int reader = -1;    // the controlling side
  int terminal = -1;  // the terminal side, a tty for isatty
};

// Opens one; false when the system gives none.
bool open(Pty& p);

// Everything written to the terminal side so far (reads until none is waiting).
std::string written(const Pty& p);

// Closes both sides.
void close(Pty& p);

}  // namespace testpty
