// The text-mode toolkit in one include: direct screen access, the popup stack,
// the line editor and cursor shape, message boxes and list scrolling, and where
// the popups go on screens of every size.
#pragma once

#include "tui/editor.h"
#include "tui/layout.h"
#include "tui/msgbox.h"
#include "tui/popup.h"
#include "tui/screen.h"

namespace tui {

// Start-up of the toolkit: notes the cursor shape in force as the visible one,
// empties the popup stack (attrBeforePopup 0, no backdrop), sets lastEditKey and
// listRows to 0, and has the console lay the popups out again on every resize.
// REQUIRES: the console has started.
void initToolkit();

}  // namespace tui
