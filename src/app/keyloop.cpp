#include "app/keyloop.h"

#include "app/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "table/header.h"

namespace keyloop {

// Until the browse and record views exist, the loop shows which table is open and
// waits for Esc.
void runKeyLoop() {
  state::ViewState& v = state::view();
  console::gotoXY(1, 1);
  console::writeNumber(v.currentRecord, 9);
  console::writeText("   of ");
  console::writeNumber(table::tableInfo().recordCount, 7);
  console::writeText("  ");
  console::writeData(codepage::nameToScreen(state::tablePath()));
  console::clearToEndOfLine();
  do {
    v.previousKey = v.lastKey;
    v.lastKey = console::readKey();
  } while (v.lastKey != console::keyEsc);
}

}  // namespace keyloop
