#include "state/state.h"

namespace state {
namespace {

// The shared records of the run.
struct State {
  ColourScheme colours;    // attributes chosen at start-up
  ScreenSize screen;       // screen size taken at start-up
  int startupMode = 3;     // text mode found at start
};

State S;

}  // namespace

ColourScheme& colours() { return S.colours; }
ScreenSize& screen() { return S.screen; }
int startupMode() { return S.startupMode; }
void setStartupMode(int mode) { S.startupMode = mode; }

void chooseColourScheme(int mode) {
  // Monochrome with more than 25 rows (263) is as monochrome as 7.
  if (mode == 7 || mode == 2 || mode == 263)
    S.colours = ColourScheme{0x07, 0x70, 0x0F, 0x70};
  else
    S.colours = ColourScheme{0x1E, 0x70, 0x4E, 0x30};
}

void resetAll() { S = State{}; }

}  // namespace state
