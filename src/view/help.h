// The Help screen: the open table's structure.
#pragma once

namespace view {

// Shows the structure of the table last read and waits for a key, which it leaves
// in state::view().lastKey.
void showHelpScreen();

}  // namespace view
