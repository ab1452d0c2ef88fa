// The presenter: shows the console's cell grid on the real terminal through
// ncursesw, decodes the terminal's keys into console keys, and
// gives the terminal back exactly as it was found on every way out of the program.
//
// Only this module (and the rest of src/platform) touches the terminal.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

// The terminal's size and abilities, as found by start().
struct TerminalInfo {
  int columns;  // terminal width, cut to 255
  int rows;     // terminal height, cut to 255
  bool colour;  // true when the terminal has at least 8 colours
};

// Saves the terminal's state and installs the program's own handlers for SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS and SIGFPE, and an atexit
// hook. Each handler restores the terminal, then re-raises its signal with the
// default action, so the exit status is 128 + the signal's number (130 for
// Ctrl-C). SIGINT, SIGTERM, SIGHUP or SIGQUIT ignored when this is called stays
// ignored. REQUIRES: called once, before start().
void installSignalHandlers();

// Takes the terminal: alternate screen, no echo, keys one at a time, keypad on,
// short Esc delay. Returns false with a one-line reason in `error` when standard
// input or output is no terminal or the terminal type is unknown; the terminal is
// untouched then.
bool start(TerminalInfo& info, std::string& error);

// Gives the terminal back (main screen, cursor, cooked mode). Idempotent.
void stop();

// True between a successful start() and stop().
bool active();

// Shows the console's grid, cursor and cursor shape now.
void present();

// Waits for a key and returns it: a character 1..255 or a named key (console::keyF1 ...).
// Presents the grid first. A terminal resize is console::keyResize (the grid is
// shown whole on the next present).
// Keys with no meaning here (an Alt-letter other than Alt-D, a character the code
// page lacks) are dropped.
int readKey();

// True when a key is waiting; the key is kept for the next readKey. Presents the
// grid when the last present is 50 ms or more ago.
bool keyWaiting();

// Whether start() asks the terminal to report the mouse (wheel and left button);
// true until set. REQUIRES: called before start() to take effect.
void setMouseWanted(bool wanted);

// The cell (from 1) of the last left-button press readKey gave as
// console::keyClick.
void lastClick(int& column, int& row);

// The terminal's size as it is now, each cut to 1..255.
void size(int& columns, int& rows);

// Rings the terminal's bell.
void beep();

// ---- Pure rules of the presenter (no terminal needed) ----------------------------

// How a cell attribute is drawn.
struct CellStyle {
  int foreground;  // curses colour number (0-15 with 16 colours, 0-7 with 8), 0 on monochrome
  int background;  // curses colour number 0-7, 0 on monochrome
  bool bold;       // bright foreground with 8 colours; bit 3 of the foreground on monochrome
  bool blink;      // bit 7
  bool reverse;    // monochrome only: a background that is not black
  bool underline;  // monochrome only: foreground 1 (or 9) on black
  bool blank;      // the text cannot be seen (foreground as background): draw a blank
};

// The style of attribute `attr` on a terminal with `colours` colours: 16, 8, or 0
// for monochrome. The CGA palette maps to the curses colours; with 8 colours a
// bright foreground is its dark colour in bold. The pair number
// background * colours + foreground is never 0 (the terminal's own colours): an
// invisible cell is a blank whose foreground differs from its background, and with
// 8 colours dark grey on black is drawn light grey.
CellStyle styleFor(uint8_t attr, int colours);

// How a cursor shape (first scan line in the high byte, last in the low) is shown.
enum class CursorLook { hidden, underline, block };

// Bit 5 of the first line (0x2607) or a first line below the last hides the
// cursor; four or more lines (0x0407, the insert shape) are a block; fewer (the
// normal 0x0607) an underline.
CursorLook cursorLook(uint16_t shape);

}  // namespace terminal
