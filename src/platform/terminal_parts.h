// The presenter's three parts share this header: the session (terminal.cpp:
// start, stop, signals), the output (terminal_output.cpp: glyphs, colours,
// cursor, drawing the grid) and the input (terminal_input.cpp: key set-up and
// decoding). Each keeps its own state record; they meet only through these calls.
// Nothing outside src/platform includes this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace terminal::detail {

// ---- Session (terminal.cpp) ----

// A terminfo string capability, "" when the terminal lacks it. REQUIRES: a
// terminal description loaded (setupterm or newterm).
std::string capability(const char* name);

// A capability without its padding ("$<2>"), ready to be written as it is.
std::string unpadded(const std::string& s);

// Writes all of `bytes` to standard output, giving up silently on an error.
void writeAll(const char* bytes, size_t length);

// Monotonic clock in nanoseconds.
int64_t nowNs();

// True between a successful start() and stop().
bool sessionActive();

// ---- Output (terminal_output.cpp) ----

// Starts colours and resets what the terminal is known to show, so the next
// present redraws every cell. `cursorStyle` is the terminal's Ss capability ("" when
// it has none). REQUIRES: the ncurses screen is set up. Returns the colours in
// use: 16, 8, or 0 for none.
int startOutput(const std::string& cursorStyle);

// Shows the console's grid, cursor and cursor shape now (nothing when inactive).
void presentNow();

// Redraws every cell on the next present (after a resize).
void redrawAll();

// When presentNow last ran (nowNs), 0 before the first time.
int64_t lastPresentNs();

// ---- Input (terminal_input.cpp) ----

// Looks up and defines the keys of the terminal and forgets any input read ahead.
// REQUIRES: the ncurses screen is set up.
void startInput();

}  // namespace terminal::detail
