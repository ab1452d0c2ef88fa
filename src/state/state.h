// What the run shares: the screen's size and the colour scheme chosen at
// start-up, and the text mode found then. One instance for the run.
#pragma once

#include <cstdint>

namespace state {

// The four attributes everything is drawn with.
struct ColourScheme {
  uint8_t normalAttr = 0x1E;  // frame, status and key lines, Help and Info
  uint8_t dataAttr = 0x70;    // field values
  uint8_t hitAttr = 0x4E;     // hit characters, message boxes
  uint8_t dialogAttr = 0x30;  // dialogs, search popups, file selector
};

// The screen's size, taken once at start-up.
struct ScreenSize {
  int screenColumns = 80;  // character columns
  int screenRows = 25;     // character rows
};

// The run's records.
ColourScheme& colours();
ScreenSize& screen();

// The text mode in force when the program started (restored at the end).
int startupMode();
void setStartupMode(int mode);

// Sets the colour scheme for a start-up mode: 7, 2 and 263 (monochrome with more
// than 25 rows) get the monochrome scheme, every other mode the colour one.
void chooseColourScheme(int mode);

// Puts every record back to its start-of-run values.
void resetAll();

}  // namespace state
