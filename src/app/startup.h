// Start-up and the file loop: the screen is prepared, the options are applied to
// the run's state, and tables are chosen, read and viewed until the file selector
// returns nothing.
#pragma once

#include "app/cmdline.h"

namespace startup {

// Prepares the screen on a started console: notes the start-up mode, applies the
// mode options in turn (the last valid one wins), takes the screen size, chooses
// the colour scheme by the start-up mode (not by the options), clears the screen
// in normalAttr, saves the cursor shape and empties the popup stack.
void initScreen(const cmdline::Options& options);

// Puts the command line into the run's state: tablePath := FILE, exact case and
// record view, and the search text (already in the screen's code page) as text 1.
// REQUIRES: initScreen.
void applyOptions(const cmdline::Options& options, const std::string& searchText);

// The file loop: selector, header, viewer or the no-records path, mask of the same
// directory and extension, again. Returns the exit status (0) when the selector
// returns the empty text; the start-up text mode is set again first.
int runFileLoop();

// Sets up the view of the table whose header was just read: clears the screen,
// draws the frame, hides the cursor, sets the view's start values and the search
// range, opens the table and lays out the columns. lastKey becomes autoSearchKey
// while a search text is pending, else 0.
// REQUIRES: table::readTableHeader(path) and table::hasRecords().
void beginView(const std::string& path);

// Closes the table and drops the pending search pattern (text 1 stays).
void endView();

// The mask the selector gets after a table: its directory, "*" and its extension.
std::string maskAfter(const std::string& path);

}  // namespace startup
