// The viewer's key loop: owns the screen and the keyboard while a table is open.
// Each turn draws the page, handles the pseudo-keys that keep a search or a
// print run going, reads a key and acts on it.
#pragma once

#include <cstdint>
#include <string>

namespace keyloop {

// Runs the loop for the open table until Esc ends the view.
// REQUIRES: the table is open (table::openTable) and the view's start values are
// set (currentRecord, firstColumn with its ColumnStops and maxFirstColumn, lastKey).
void runKeyLoop();

// Acts on one key code as the key table says (moves, jumps, scrolls, views,
// dialogs; Enter, 13, the memo window). For the loop and for tests.
void actOnKey(int key);

// The goto dialog: reads a record number and moves there, clamped to
// 1..recordCount. A line that does not convert leaves the record as it was.
void gotoDialog();

}  // namespace keyloop
