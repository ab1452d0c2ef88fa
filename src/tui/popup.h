// The popup window stack: framed, titled rectangles of the screen that keep a
// copy of the cells they cover and become the active window (the inside of the
// frame) until they are closed. Opening a popup over another turns the lower
// one's frame into a single line; closing the top one puts back exactly the cells
// it covered, the window, cursor and attribute of before, and the double frame of
// the popup below.
//
// Callers keep one rule while a popup is on top: the active window stays its
// inner rectangle (they may move the cursor, clear, write and change the text
// attribute inside it, but set no other window) until they close it or open
// another over it. Popups are closed in the reverse order of opening.
//
// When the terminal changes its size every popup open is laid out again at once:
// the screen beneath them is drawn anew (the backdrop), then each popup, bottom
// first, stands where its place puts it on the new screen with the inside it
// had (top-left on top-left: what no longer fits is cut, what is new is blank).
// A caller whose inside depends on the popup's size sees keyResize and draws it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "tui/layout.h"

namespace tui {

// Longest title a popup keeps; a longer one is cut to its first 63 characters.
constexpr size_t maxPopupTitle = 63;

// Empties the stack, releasing every popup still held, and sets attrBeforePopup
// to 0. For start-up (and tests); the screen is not touched.
void resetPopups();

// Opens a popup on the screen rectangle (x1, y1)-(x2, y2), 1-based and inclusive,
// frame included: the popup below (if any) gets a single-line frame in its
// frameAttr, the rectangle's cells are saved, a double-line frame with the title
// (first 63 characters, cut further to the width less 2) is drawn in frameAttr
// and titleAttr, and the inner rectangle becomes the active window. The cursor is
// left on the rectangle's top-left frame cell; the text attribute becomes
// titleAttr, and the attribute found in force is kept as attrBeforePopup.
// A rectangle the console refuses as a window (x1 > x2, y1 > y2, a coordinate
// below 1 or beyond the screen) frames the window active at the call instead.
// On a new size it keeps the rectangle, moved and cut onto the screen.
// REQUIRES: the active window is the inner rectangle of the top popup, if any.
void openPopup(int x1, int y1, int x2, int y2, std::string_view title, uint8_t titleAttr,
               uint8_t frameAttr);

// Where a popup stands on the screen in force: its rectangle, frame included.
// Asked when it opens and whenever the terminal's size changes.
using PopupPlace = std::function<Rect()>;

// openPopup on the rectangle place() gives, placed again by it on a new size.
void openPopupAt(const PopupPlace& place, std::string_view title, uint8_t titleAttr, uint8_t frameAttr);

// Closes the top popup: its cells come back exactly, the window, cursor and text
// attribute of before it opened come back, and the popup now on top gets its
// double-line frame and titleAttr title again. Then, whether or not a popup was
// open, the text attribute becomes attrBeforePopup (one value for the whole stack,
// not one per popup).
// REQUIRES: the active window is the inner rectangle of the top popup, if any.
void closePopup();

// Popups open now.
int popupCount();

// The text attribute the last openPopup found in force (0 before any).
uint8_t attrBeforePopup();

// Sets what draws the screen beneath the popups when they are laid out again
// (called with the whole screen as the window; empty: the screen cleared in the
// colour scheme's normalAttr) and returns the one set before, for the caller to
// put back when its screen is left.
std::function<void()> setBackdrop(std::function<void()> draw);

// Lays every open popup out again on the grid's size in force, as above, and
// leaves the top popup's inner rectangle the active window with the cursor
// (window-relative) and text attribute in force before the resize. Nothing
// happens while no popup is open. The console calls it on a resize
// (console::setResizeHandler, set by initToolkit).
void layOutPopupsAgain();

}  // namespace tui
