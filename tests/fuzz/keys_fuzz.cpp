// The keys target: a table viewed through a run of keys taken from the input,
// as a user would type them: moves, scrolls, views, Help, Info, goto with any
// number typed, the search and conditions dialogs with any texts, prints (to
// /dev/null), the memo window and the code page list. The view must end, and no
// screen row may show a control character.
//
// Input: the screen's columns and rows (a byte each), the number of keys (a
// byte) and the keys, one byte each (0-24 the named keys of the viewer and
// its dialogs, 25-28 Enter, Esc, Tab and Backspace, any other an ordinary key),
// then the table file.
#include "app/keyloop.h"
#include "app/startup.h"
#include "fuzz/fuzz.h"
#include "platform/console.h"
#include "print/printjob.h"
#include "state/state.h"
#include "table/header.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace fuzz {
namespace {

table::Table tb;  // the table under test

int keyOf(uint8_t b) {
  using namespace console;
  static constexpr int named[] = {keyF1,       keyF2,        keyF3,       keyF4,       keyF5,
                                  keyF6,       keyF7,        keyF8,       keyF9,       keyF10,
                                  keyHome,     keyUp,        keyPgUp,     keyLeft,     keyRight,
                                  keyEnd,      keyDown,      keyPgDn,     keyIns,      keyDel,
                                  keyCtrlLeft, keyCtrlRight, keyCtrlPgDn, keyCtrlPgUp, keyShiftTab};
  static constexpr int plain[] = {keyEnter, keyEsc, keyTab, keyBackspace};
  if (b < std::size(named)) return named[b];
  if (b < std::size(named) + std::size(plain)) return plain[b - std::size(named)];
  return b;
}

}  // namespace

void keyRuns(const uint8_t* data, size_t size) {
  Input in{data, size};
  const int columns = 40 + takeFront(in) % 216;
  const int rows = 12 + takeFront(in) % 60;
  const size_t keys = takeFront(in);
  std::vector<int> typed;
  for (size_t k = 0; k < keys && in.size > 0; ++k) typed.push_back(keyOf(takeFront(in)));
  const std::string path = writeTable(takeText(in, in.size));

  table::closeTable(tb);
  view::resetAll();
  console::startHeadless(columns, rows);
  startup::initScreen(cmdline::Options{});
  print::setDestination("/dev/null");
  table::readTableHeader(tb, path);
  if (tb.hasRecords()) {
    startup::beginView(tb);
    for (int key : typed) console::pushKey(key);
    // Then keys that close whatever a key may have left open, and the view: Enter
    // ends a dialog (a Y/N answer left blank is asked again: N answers it), Esc
    // a window, a box or the view.
    for (int i = 0; i < 12; ++i) console::pushKeys({console::keyEnter, 'N', console::keyEnter, console::keyEsc});
    keyloop::runKeyLoop(tb);
    checkScreenShowsNoControls();
    startup::endView(tb);
  }
  print::endRun();
  print::setDestination("|lp");
  table::closeTable(tb);
  view::resetAll();
}

}  // namespace fuzz
