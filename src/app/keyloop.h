// The viewer's key loop: owns the screen and the keyboard while a table is open.
#pragma once

namespace keyloop {

// Runs the loop for the open table until Esc ends the view.
// REQUIRES: the table is open (table::openTable) and the view's start values are set.
void runKeyLoop();

}  // namespace keyloop
