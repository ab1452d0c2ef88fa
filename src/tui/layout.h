// Where the popups go on screens of every size.
//
// Every popup of the program is designed for the 80 x 25 screen, where it
// stands exactly at its designed place. On another screen it keeps its size and
// place, axis by axis, except:
//   - on an axis where the screen is larger than 80 x 25 (more columns, more
//     rows), it is centred in the page area: all columns, and the rows between
//     the viewer's separators (3 to screenRows - 2); a popup taller than the
//     page area is centred on the screen instead;
//   - on an axis where the screen is smaller and the popup does not reach to
//     its far end at its place, it moves back to end at the page area's far
//     edge (at the screen's, when it is larger than the page area), and is cut
//     to the screen when it is larger than the screen.
// The file selector keeps its own place, measured from the right edge.
#pragma once

#include <cstdint>
#include <string_view>

namespace tui {

// A popup's rectangle: screen columns and rows from 1, inclusive, frame included.
struct Rect {
  int x1;  // left column
  int y1;  // top row
  int x2;  // right column
  int y2;  // bottom row
};

// The screen the popups are designed for.
constexpr int designColumns = 80;
constexpr int designRows = 25;

// Where a popup designed at `designed` on the 80 x 25 screen goes on this
// screen (the console's grid), by the rules above. The result always lies on the
// screen. REQUIRES: a rectangle with x1 <= x2, y1 <= y2, both from 1.
Rect placePopup(const Rect& designed);

// openPopupAt placePopup(designed): placed by the rules above on every size.
void openPlacedPopup(const Rect& designed, std::string_view title, uint8_t titleAttr,
                     uint8_t frameAttr);

}  // namespace tui
