#include "app/keyloop.h"

#include <algorithm>

#include "app/cmdline.h"
#include "app/startup.h"
#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "print/printjob.h"
#include "search/dialogs.h"
#include "search/driver.h"
#include "table/codepage_choice.h"
#include "table/header.h"
#include "table/pages.h"
#include "tui/editor.h"
#include "tui/layout.h"
#include "tui/msgbox.h"
#include "tui/popup.h"
#include "view/browse.h"
#include "view/frame.h"
#include "view/help.h"
#include "view/memowin.h"
#include "view/pagelist.h"
#include "view/record.h"

namespace keyloop {
namespace {

namespace scan = console::scan;

int32_t clampRecord(int64_t r) {
  return static_cast<int32_t>(std::clamp<int64_t>(r, 1, std::max<int32_t>(table::recordLimit(), 1)));
}

int32_t pageStep() { return state::screen().screenRows - 4; }

// Sideways: the grid scrolls by bytes; a record view whose fields do not fit
// moves its first field instead.
void sideways(int bytes, int fieldsOrScreens, bool byScreens) {
  if (!state::view().browseMode && !view::recordFieldsFit()) {
    if (byScreens)
      view::moveFirstFieldByScreens(fieldsOrScreens);
    else
      view::moveFirstField(fieldsOrScreens);
    return;
  }
  state::ViewState& v = state::view();
  v.firstColumn = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(v.firstColumn) + bytes, 1, table::maxFirstColumn()));
  table::computeColumnStops();
}

void jumpTo(int32_t record) {
  state::view().currentRecord = record;
  state::view().firstColumn = 1;
  table::computeColumnStops();
  view::resetFirstField();
}

void draw() {
  if (state::view().browseMode)
    view::drawBrowsePage(state::view().currentRecord);
  else
    view::drawRecordView(state::view().currentRecord);
}

void notFoundBox() {
  const state::SearchSpec& s = state::search();
  tui::messageBox("     " + s.text1 + " " + s.text2 + "     ", "Not found !");
}

bool isPseudoKey(int key) { return key == state::autoSearchKey || key == state::printNextKey; }

// The blinking "Looking for:" popup of a search under way. A new search blinks
// only its texts, a continued one the whole line.
void openSearchPopup(int top, bool blinkAll) {
  const uint8_t attr = state::colours().dialogAttr;
  const uint8_t blink = static_cast<uint8_t>(attr | 0x80);
  const state::SearchSpec& s = state::search();
  tui::openPlacedPopup(tui::Rect{5, top, 60, top + 2}, "Search", attr, attr);
  console::clearWindow();
  if (blinkAll) console::setTextAttr(blink);
  console::writeText(" Looking for: ");
  console::setTextAttr(blink);
  console::writeData(s.text1);
  if (!s.text2.empty()) {
    console::writeText(" & ");
    console::writeData(s.text2);
  }
}

// After a search: the record stays a record of the table (a failed search can
// leave the record of its last look one past the last record), and after a hit
// the view brings it into sight: the grid scrolls sideways to it, the record
// view shows the field holding it.
void afterSearch() {
  state::ViewState& v = state::view();
  v.currentRecord = clampRecord(v.currentRecord);
  if (!v.foundFlag) return;
  if (v.browseMode)
    view::revealHitColumn(v.currentRecord);
  else
    view::revealHitField(v.currentRecord);
}

void newSearch(int key) {
  state::ViewState& v = state::view();
  if (key != state::autoSearchKey) search::enterSearchTexts();
  openSearchPopup(19, false);
  // A key typed during the search (0 after Esc) stays in lastKey: it stops a
  // print-all run before it starts, as it does every later search of the run.
  constexpr int noKeyTyped = -1;  // never a key code
  v.lastKey = noKeyTyped;
  search::runSearch(false);
  tui::closePopup();
  if (v.lastKey == noKeyTyped) v.lastKey = state::search().printAllFound ? state::printNextKey : 1;
  afterSearch();
}

void nextSearch(int key) {
  if (key != state::printNextKey && state::search().pattern1.empty()) {
    tui::messageBox(" Use first F7 key to enter search string ", "Error next search");
    return;
  }
  openSearchPopup(20, true);
  state::ViewState& v = state::view();
  const int32_t printed = v.currentRecord;  // in a print-all run, the record just printed
  search::runSearch(true);
  tui::closePopup();
  // The run ends where it printed last, not where its last look went.
  if (key == state::printNextKey && !v.foundFlag) v.currentRecord = printed;
  afterSearch();
}

// Enter: the memo window for the current record, whose bytes the last draw left
// at the start of the record buffer. Esc there closes the window, not the table.
void memoWindow() {
  state::ViewState& v = state::view();
  if (view::openMemoWindow(v.currentRecord)) {
    while (view::runMemoWindow() == view::MemoAction::print) print::printMemos(v.currentRecord);
    view::closeMemoWindow();
  }
  v.lastKey = console::keyEnter;
}

}  // namespace

void gotoDialog() {
  const uint8_t attr = state::colours().dialogAttr;
  state::ViewState& v = state::view();
  tui::openPlacedPopup(tui::Rect{5, 20, 60, 22}, "Goto record ?=", attr, attr);
  console::clearWindow();
  tui::setCursorVisible(true);
  console::writeText(" ");
  const std::string line = console::readLine(255);
  tui::setCursorVisible(false);
  int number = 0;
  if (cmdline::convertNumber(line, number)) v.currentRecord = number;
  tui::closePopup();
  if (v.currentRecord > table::recordLimit()) v.currentRecord = table::recordLimit();
  if (v.currentRecord < 1) v.currentRecord = 1;
}

// F6: the code page list; a page chosen there is in force until the table is
// left, the search texts are turned into it and the view is drawn anew.
void switchCodePage() {
  const std::string name = view::choosePageFromList(table::pageInForce().name);
  if (name.empty()) return;
  const state::SearchSpec& s = state::search();
  const std::string text1 = codepage::toUtf8(s.text1);
  const std::string text2 = codepage::toUtf8(s.text2);
  const bool pattern1 = !s.pattern1.empty();
  table::usePage(table::PageChoice{name, table::PageSource::chosenWithF6, 0});
  const bool kept = startup::searchTextsInPage(text1, pattern1, text2);
  view::drawViewFrame();
  if (!kept) startup::sayTextNotInPage();
}

void actOnKey(int key) {
  state::ViewState& v = state::view();
  // The four scrolling rows, one after another.
  if (key == scan::up) v.currentRecord = clampRecord(static_cast<int64_t>(v.currentRecord) - 1);
  if (key == scan::pgUp) v.currentRecord = clampRecord(static_cast<int64_t>(v.currentRecord) - pageStep());
  if (key == scan::down) v.currentRecord = clampRecord(static_cast<int64_t>(v.currentRecord) + 1);
  if (key == scan::pgDn) v.currentRecord = clampRecord(static_cast<int64_t>(v.currentRecord) + pageStep());
  // The rest as one chain.
  if (key == scan::left) {
    sideways(-1, -1, false);
  } else if (key == scan::ctrlLeft) {
    sideways(-10, -1, true);
  } else if (key == scan::right) {
    sideways(1, 1, false);
  } else if (key == scan::ctrlRight) {
    sideways(10, 1, true);
  } else if (key == scan::home || key == scan::ctrlPgUp) {
    jumpTo(1);
  } else if (key == scan::end || key == scan::ctrlPgDn) {
    jumpTo(clampRecord(table::recordLimit()));
  } else if (key == scan::f1) {
    view::showHelpScreen();
  } else if (key == scan::f2) {
    view::showInfoScreen();
  } else if (key == scan::f3) {
    v.browseMode = !v.browseMode;
    view::drawViewFrame();
  } else if (key == scan::f4) {
    gotoDialog();
  } else if (key == scan::f5) {
    print::printRecord(v.currentRecord, v.browseMode);
  } else if (key == scan::f6) {
    switchCodePage();
  } else if (key == scan::f7 || key == state::autoSearchKey) {
    newSearch(key);
  } else if (key == scan::f8 || key == state::printNextKey) {
    nextSearch(key);
  } else if (key == scan::f9 || key == scan::f10) {
    search::editSearchConditions();
  } else if (key == console::keyEnter) {
    memoWindow();
  }
}

void runKeyLoop() {
  state::ViewState& v = state::view();
  for (;;) {
    draw();
    if (v.lastKey == state::printNextKey && v.foundFlag) {
      print::printRecord(v.currentRecord, v.browseMode);
    } else {
      // A print-all run ends on the first turn that prints nothing; decide on the
      // box before the run's close, which may set lastKey to 0.
      const bool notFound = !v.foundFlag && v.lastKey != state::printNextKey;
      print::endRun();
      if (notFound) notFoundBox();
    }
    if (!v.foundFlag || !isPseudoKey(v.lastKey)) {
      do {
        v.previousKey = v.lastKey;
        v.lastKey = console::readKey();
      } while (v.lastKey != console::keyEsc && v.lastKey != console::keyEnter && v.previousKey != 0);
    }
    v.foundFlag = true;
    actOnKey(v.lastKey);
    if (v.lastKey == console::keyEsc) {
      print::endRun();
      return;
    }
  }
}

}  // namespace keyloop
