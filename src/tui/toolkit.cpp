/*
 * Brings the toolkit's parts to their starting state in one call.
 */
#include "tui/toolkit.h"

#include "platform/console.h"

namespace tui {

void initToolkit() {
  initCursor();
  resetPopups();
  // Set after resetPopups, so a resize finds the stack already emptied.
  console::setResizeHandler(&layOutPopupsAgain);
  setListRows(0);
}

}  // namespace tui
