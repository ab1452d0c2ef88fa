// The memo window: the memos of one record, whole, in a popup over the page
// area. One section per memo field, headed by the field's name; a text memo is
// wrapped at the window's width, other memo fields show a line with their size.
// Up, Down, PgUp, PgDn, Home and End scroll; F5 asks for the memos to be printed;
// Esc and Enter close.
//
// The text is read from the memo file as the window needs it, never whole: what
// a memo of 100 MB costs is the lines on screen, plus, once scrolled through, one
// mark for every 256 lines passed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/driver.h"
#include "table/table.h"

namespace view {

// Where one wrapped line of memo text ends: the bytes it shows and where the next
// line starts.
struct LineBreak {
  size_t shown;  // bytes of the line (line end and breaking blank not included)
  size_t next;   // offset of the next line's first byte
};

// One line of text wrapped at `width` cells, from p's avail bytes, characters
// as the table's code page has them (platform/codepage: a wide one takes two
// cells). Line ends (CR LF, LF, 0x8D LF) end a line and are consumed; a tab takes
// the cells to the next multiple of 8; a line too long breaks at its last blank
// (which is consumed, and a line end right after it too), or, with no blank,
// between two characters of a word. At the end of the text the line is what is
// left of it.
// REQUIRES: width >= 1; avail >= 4 * width + 3 (the line and a lookahead) unless
// the text ends after those bytes.
LineBreak wrapLine(const unsigned char* p, size_t avail, int width);

// What the window's loop ended with.
enum class MemoAction : uint8_t {
  close,  // Esc or Enter: close the window
  print,  // F5: print the memos, then run the window on
};

// Opens the window for record n, whose bytes stand at the start of the record
// buffer (the record view's record, the top row of the browse page). When the
// table has no memo fields, or no memo file that can be read, a message box
// says so instead and the result is false; nothing stays open then.
// The window reads the memos of `tb` until it closes.
// REQUIRES: the table is open; no memo window is open.
bool openMemoWindow(const table::Table& tb, int32_t n);

// Marks where a search hit's texts lie in the memos of the window's record
// (field 0: a text not in a memo): their bytes are drawn in the hit colour, and
// the window scrolls so that the first mark's line stands a third of the window
// down (or less, its memo's heading in sight, when the line is close to it).
// REQUIRES: openMemoWindow gave true.
void showMemoHit(const search::MemoMark& first, const search::MemoMark& second);

// Draws the window and handles keys until Esc, Enter or F5. The position is kept
// between calls. REQUIRES: openMemoWindow gave true.
MemoAction runMemoWindow();

// Closes the window, giving the screen back as it was before it opened. Safe
// when none is open.
void closeMemoWindow();

}  // namespace view
