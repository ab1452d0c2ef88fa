// The viewer's key loop: owns the screen and the keyboard while a table is open.
// Each turn draws the page, then either reads a key and acts on it, or goes on
// without the keyboard: the search a table opens with, and each step of a
// "Print all found" run (print the hit shown, search on), which the loop owns.
#pragma once

#include <cstdint>
#include <string>

#include "table/table.h"

namespace keyloop {

// Runs the loop for the open table until Esc ends the view. With `searchAtOnce`
// the first turn searches for the texts already set, without the strings dialog
// (a search text from the command line). Characters other than Enter and Esc are
// passed over; each named key redraws the page. A print-all run starts after F7
// (or the first search) when "Print all found" is on, prints every hit in one
// job, and ends at the first search that fails, a key typed during a search, or a
// print error.
// REQUIRES: the table is open (table::openTable) and the view's start values are
// set (currentRecord, firstColumn with its ColumnStops and maxFirstColumn).
void runKeyLoop(table::Table& tb, bool searchAtOnce = false);

// Acts on one key (a character or a named key) as the key table says (moves,
// jumps, scrolls, views, dialogs; Enter the memo window). A print-all run F7
// would start is not gone on with. For the loop and for tests.
void actOnKey(table::Table& tb, int key);

// The goto dialog: reads a record number and moves there, clamped to
// 1..recordCount. A line that does not convert leaves the record as it was.
void gotoDialog(table::Table& tb);

}  // namespace keyloop
