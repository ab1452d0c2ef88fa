// The viewer's screen frame: separators and the key line.
#pragma once

namespace view {

// Clears the screen and draws the frame for the current view.
void drawViewFrame();

}  // namespace view
