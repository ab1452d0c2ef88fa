#include "view/help.h"

#include "app/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "table/header.h"
#include "tui/popup.h"

namespace view {

// Until the structure listing exists, the Help screen names the table and its
// record count.
void showHelpScreen() {
  const uint8_t attr = state::colours().normalAttr;
  tui::openPopup(5, 1, 75, state::screen().screenRows, "Help", attr, attr);
  console::clearWindow();
  console::writeText(" ");
  console::writeData(codepage::nameToScreen(state::tablePath()));
  console::writeNumber(table::tableInfo().recordCount, 7);
  console::writeText(" Records,  Date: ");
  console::writeData(table::tableInfo().lastUpdate);
  int key;
  do key = console::readKey();
  while (key == 0);
  state::view().lastKey = key;
  tui::closePopup();
}

}  // namespace view
