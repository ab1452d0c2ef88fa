// Start-up and the file loop: the screen is prepared, the options are applied to
// the run's state, and tables are chosen, read and viewed until the file selector
// returns nothing.
#pragma once

#include <string>

#include "app/cmdline.h"
#include "table/table.h"

namespace startup {

// Prepares the screen on a started console: notes the start-up mode, applies the
// mode options in turn (the last valid one wins), takes the screen size, chooses
// the colour scheme by the start-up mode (not by the options), clears the screen
// in normalAttr, saves the cursor shape and empties the popup stack.
void initScreen(const cmdline::Options& options);

// The FILE argument until the first table opens, then the path the file
// selector gets next (the mask after a table).
std::string& tablePath();

// Puts the command line into the run's state: tablePath := FILE, exact case and
// record view, and the search text (UTF-8, as typed on the command line) as text
// 1 in the code page in force; it is kept to be turned into the first table's
// code page when that opens (useTablePage). REQUIRES: initScreen.
void applyOptions(const cmdline::Options& options, const std::string& searchText);

// Puts the code page of the table whose header was just read in force
// (table::useTablesPage) and turns the search texts into it: the command-line
// text while it waits for its first table, else the texts as they were in the
// page before. A text the page cannot hold is dropped and a message box says so.
void useTablePage(table::Table& tb);

// Turns search texts given as UTF-8 into the code page in force: shown and match
// forms of both; a pattern stays empty unless `pattern1` (for text 1) or the old
// pattern 2 asked for one. Returns false when a text has a character the page
// lacks (that text is dropped).
bool searchTextsInPage(const std::string& text1, bool pattern1, const std::string& text2);

// The message box that says a search text was dropped because the code page in
// force lacks one of its characters (after searchTextsInPage returned false).
void sayTextNotInPage();

// The file loop: selector, header, viewer or the no-records path, mask of the same
// directory and extension, again. Returns the exit status (0) when the selector
// returns the empty text; the start-up text mode is set again first.
int runFileLoop();

// Sets up the view of the table whose header was just read: clears the screen,
// draws the frame, hides the cursor, sets the view's start values and the search
// range, opens the table and lays out the columns. lastKey becomes 0.
// REQUIRES: table::readTableHeader(tb, path) and tb.hasRecords().
void beginView(table::Table& tb);

// Closes the table and drops the pending search pattern (text 1 stays).
void endView(table::Table& tb);

// The mask the selector gets after a table: its directory, "*" and its extension.
std::string maskAfter(const std::string& path);

// For the viewer's start with --sort or --where: true when neither is given,
// FILE is no table that can be opened (a directory, a mask: the selector comes
// first), or both read against its fields; else false with the one line
// written on standard error, for the caller to end with status 2 before it
// takes the terminal.
bool checkArrangement(const cmdline::Options& options);

}  // namespace startup
