// Direct screen access: characters with an explicit attribute written straight
// into the console's cells at window-relative positions, clipped to the active
// window; the active window's cells copied to a buffer and back; a frame with a
// centred title drawn on the window's outermost cells; and the whole window state
// (bounds, cursor, text attribute) saved and restored.
//
// None of the cell operations moves the cursor or looks at the text attribute;
// only saveWindowState and restoreWindowState go through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace tui {

// Bytes a saved cell takes in a cell buffer: the whole console::Cell (its byte,
// attribute and the character it shows).
constexpr uint32_t cellBytes = sizeof(console::Cell);

// The eight characters of a frame, in drawing order.
struct FrameChars {
  uint8_t topLeft;      // top-left corner
  uint8_t top;          // top edge
  uint8_t topRight;     // top-right corner
  uint8_t left;         // left edge
  uint8_t right;        // right edge
  uint8_t bottomLeft;   // bottom-left corner
  uint8_t bottom;       // bottom edge
  uint8_t bottomRight;  // bottom-right corner
};

// Code page 437 line characters: ┌─┐││└─┘ and ╔═╗║║╚═╝.
inline constexpr FrameChars singleLineFrame{218, 196, 191, 179, 179, 192, 196, 217};
inline constexpr FrameChars doubleLineFrame{201, 205, 187, 186, 186, 200, 205, 188};

// A snapshot of the console's window state.
struct WindowState {
  uint8_t left;     // window bounds, 0-based screen column and row, inclusive
  uint8_t top;
  uint8_t right;
  uint8_t bottom;
  uint8_t cursorX;  // cursor column, 1-based relative to that window (0 or wrapped when outside)
  uint8_t cursorY;  // cursor row, 1-based relative to that window
  uint8_t attr;     // text attribute
};

// Longest title a frame shows; a longer one is cut to this.
constexpr size_t maxTitleLength = 63;

// Writes the bytes of `text` as they are (no control code acts), each with
// `attr`, into consecutive cells of window row y from window column x (both from
// 1). Clipped to the window: a position of 0, right of or below the window writes
// nothing, a run past the right edge is cut there and never wraps.
// The cursor and the text attribute are untouched.
void writeTextAt(int x, int y, std::string_view text, uint8_t attr);

// Writes text from outside (field names, file names, typed text, search texts)
// the same way, as the characters it holds in the table's code page
// (console::textToCells): a wide character takes two cells, and one that would
// cross the window's right edge is not written.
void writeDataAt(int x, int y, std::string_view text, uint8_t attr);

// Writes `count` copies of ch with attr from window position (x, y), clipped as
// writeTextAt.
void writeCharRepeated(int x, int y, int count, uint8_t ch, uint8_t attr);

// Bytes needed to hold the active window's cells: width x height x cellBytes (0
// for a window with no cells). 32 bits wide.
uint32_t windowCellBytes();

// Copies every cell of the active window, row by row, cellBytes a cell (the
// console::Cell as it is: character byte first, then the attribute), into `buffer`.
// REQUIRES: buffer holds windowCellBytes() bytes.
void saveWindowCells(uint8_t* buffer);

// Copies a buffer filled by saveWindowCells back into the active window's cells.
// REQUIRES: the active window has the size it had when the buffer was filled.
void restoreWindowCells(const uint8_t* buffer);

// Draws `frame` on the active window's outermost cells in frameAttr, with the
// title (cut to 63, then to the window's width less 2) centred on the top row in
// titleAttr (written as outside text: titles name files and tables), then shrinks the window by one cell on each side. The cursor does
// not move. Every cell goes through the clipping of writeTextAt.
void drawFrame(std::string_view title, const FrameChars& frame, uint8_t titleAttr,
               uint8_t frameAttr);

// Widens the active window by one cell on each side: the exact reverse of the
// shrink at the end of drawFrame.
// REQUIRES: the window was shrunk by drawFrame.
void growWindow();

// Records the window bounds, the cursor (window-relative) and the text attribute.
void saveWindowState(WindowState& s);

// Sets the window bounds from `s` directly (no check), moves the cursor to the
// saved position (ignored when it lies outside the window: the cursor then stays
// where it is) and sets the text attribute.
void restoreWindowState(const WindowState& s);

// The row of the active window, from 1, that the last click read
// (console::lastClick) was on; 0 when it was outside the window.
int clickedWindowRow();

}  // namespace tui
