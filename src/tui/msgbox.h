// A one-line message box that waits for a key, the two list-scrolling steps of
// the file selector, and the test whether a name opens as a file.
#pragma once

#include <string>
#include <string_view>

namespace tui {

// Shows `text` between one blank on each side in a popup of screen columns 9 to
// length + 12 and rows 5 to 7 of the 80 x 25 screen (placed by tui::placePopup on
// others), titled `title` (cut to the box), in hitAttr of the colour scheme;
// waits for one key (a resize is none: the box is laid out again) and closes the box, leaving the screen, window, cursor as
// they were and the text attribute the one in force at the call.
// A text longer than screenColumns - 12 is cut to that length (screenColumns - 4
// below 80 columns, where the box moves left), so the box always fits the screen.
void messageBox(std::string_view text, std::string_view title);

// One step of the list past its top: the window's rows move down one (the bottom
// row is lost), `text` is written on row 1 in the text attribute (cut at the
// window's right edge), and the cursor goes to row 2 at the column it had.
void scrollListDown(std::string_view text);

// One step of the list past its bottom: the window scrolls up one row, `text` is
// written on the new bottom row in the text attribute (cut at the right edge),
// and the cursor goes to row listRows() - 1 at the column it had.
// REQUIRES: the cursor is on the window's bottom row; the window is listRows()
// rows high.
void scrollListUp(std::string_view text);

// True when `name` names a file that opens for reading; the file is closed again
// and nothing is read. An empty name, a mask, a directory, a FIFO or any refusal
// is false; it never blocks.
bool fileExists(const std::string& name);

// Rows of the file selector's list window, set by the selector at each start.
void setListRows(int rows);
int listRows();

}  // namespace tui
