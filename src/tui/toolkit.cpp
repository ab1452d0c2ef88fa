#include "tui/toolkit.h"

namespace tui {

void initToolkit() {
  initCursor();
  resetPopups();
  setListRows(0);
}

}  // namespace tui
