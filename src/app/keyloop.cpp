#include "app/keyloop.h"

#include <algorithm>
#include <functional>

#include "app/cmdline.h"
#include "app/startup.h"
#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "print/printjob.h"
#include "view/searchdialogs.h"
#include "view/searching.h"
#include "view/summarywin.h"
#include "table/codepage_choice.h"
#include "table/table.h"
#include "tui/editor.h"
#include "tui/layout.h"
#include "tui/msgbox.h"
#include "tui/popup.h"
#include "view/arranging.h"
#include "view/browse.h"
#include "view/frame.h"
#include "view/gridkeys.h"
#include "view/jobbar.h"
#include "view/help.h"
#include "view/memowin.h"
#include "view/orderlist.h"
#include "view/pagelist.h"
#include "view/record.h"
#include "view/valuegrid.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace keyloop {
namespace {

// What a turn of the loop does after drawing the page.
enum class Drive {
  keyboard,      // reads a key and acts on it
  searchAtOnce,  // searches for the texts already set, reading no key (a table opened with a search text)
  printRun,      // a print-all run: prints the hit shown and searches on, reading no key
  memoHit,       // opens the memo window on the hit's texts in the record's memos, then reads keys
};

// The rows of the order shown (as many as the records held in the natural order).
int32_t rowLimit(table::Table& tb) {
  return static_cast<int32_t>(table::rowCount(view::viewState().order, tb.recordLimit()));
}

// A row of the order shown: at least 1, at most the last (an order still read
// is read up to r, no further).
int32_t clampRecord(table::Table& tb, int64_t r) {
  const int64_t last = table::rowsUpTo(view::viewState().order, tb.recordLimit(), std::max<int64_t>(r, 1));
  return static_cast<int32_t>(std::clamp<int64_t>(r, 1, std::max<int64_t>(last, 1)));
}

// The record the row `row` of the order shown is.
int32_t recordOfRow(int32_t row) {
  return static_cast<int32_t>(table::recordOf(view::viewState().order, row));
}

int32_t pageStep() { return state::screen().screenRows - 4; }

// Sideways: the grid scrolls by bytes; a record view whose fields do not fit
// moves its first field instead.
void sideways(table::Table& tb, int bytes, int fieldsOrScreens, bool byScreens) {
  if (!view::viewState().browseMode && !view::recordFieldsFit(tb)) {
    if (byScreens)
      view::moveFirstFieldByScreens(tb, fieldsOrScreens);
    else
      view::moveFirstField(tb, fieldsOrScreens);
    return;
  }
  view::ViewState& v = view::viewState();
  if (v.grid.values) {
    view::scrollValues(tb, fieldsOrScreens, byScreens);
    return;
  }
  view::scrollStored(tb, bytes);
}

// The terminal's size changed (in the view or in a screen over it): the run's
// screen size, the record buffer, the frame and the grid's limits follow.
void layOutAgain(table::Table& tb) {
  state::screen() = state::ScreenSize{console::screenColumns(), console::screenRows()};
  console::setWindow(1, 1, state::screen().screenColumns, state::screen().screenRows);
  table::sizeForScreen(tb, state::screen().screenRows, state::screen().screenColumns);
  view::drawViewFrame();
  view::computeMaxFirstColumn(tb);
  view::computeColumnStops(tb);
}

bool sizeChanged() {
  return console::screenColumns() != state::screen().screenColumns || console::screenRows() != state::screen().screenRows;
}

void jumpTo(table::Table& tb, int32_t record) {
  view::viewState().currentRecord = record;
  view::viewState().firstColumn = 1;
  view::computeColumnStops(tb);
  view::resetFirstField();
}

void draw(table::Table& tb) {
  if (view::viewState().browseMode && view::viewState().grid.values)
    view::drawValuesPage(tb, view::viewState().currentRecord);
  else if (view::viewState().browseMode)
    view::drawBrowsePage(tb, view::viewState().currentRecord);
  else
    view::drawRecordView(tb, view::viewState().currentRecord);
}

void notFoundBox() {
  const view::SearchSettings& s = view::searchSettings();
  tui::messageBox("     " + s.text1 + " " + s.text2 + "     ", "Not found !");
}

// The blinking "Looking for:" popup of a search under way. A new search blinks
// only its texts, a continued one the whole line.
void openSearchPopup(int top, bool blinkAll) {
  const uint8_t attr = state::colours().dialogAttr;
  const uint8_t blink = static_cast<uint8_t>(attr | 0x80);
  const view::SearchSettings& s = view::searchSettings();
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
void afterSearch(table::Table& tb) {
  view::ViewState& v = view::viewState();
  v.currentRecord = clampRecord(tb, v.currentRecord);
  if (!v.foundFlag) return;
  if (v.browseMode && v.grid.values)
    view::revealHitValue(tb, v.currentRecord);
  else if (v.browseMode)
    view::revealHitColumn(tb, v.currentRecord);
  else
    view::revealHitField(tb, v.currentRecord);
}

// True when the search texts are no regular expressions or compile as such;
// else a box says why, and there is no search.
bool regexCompiles() {
  std::string error;
  if (view::compileSearchRegex(&error)) return true;
  tui::messageBox(" " + error + " ", "Search");
  return false;
}

// True after a hit one of whose texts lies in a memo of its record.
bool inMemo() {
  const view::SearchSettings& s = view::searchSettings();
  return view::viewState().foundFlag && (s.memo1.field != 0 || s.memo2.field != 0);
}

// Runs the search. True when a key was typed while it ran: the search polls the
// keyboard and takes such a key (Esc stops it), and any such key ends a
// print-all run, or keeps one from starting.
// While it runs the table's record buffer is the search's: a resize then shows
// the search's popup on a blank screen, and the view is laid out again after it.
bool searchWithKeyTyped(table::Table& tb, bool continueSearch) {
  const std::function<void()> backdrop = tui::setBackdrop({});
  // A search that runs longer than a quarter of a second shows its bar.
  view::JobBar bar;
  view::startSearchBar(bar, "Search");
  const bool typed = view::runSearch(tb, continueSearch, {}, [&bar](double part) { view::showSearchPart(bar, part); });
  view::closeSearchBar(bar);
  tui::setBackdrop(backdrop);
  return typed;
}

// A new search: the strings dialog first (F7) unless `atOnce` (a table opened
// with a search text). Returns what the loop does next: a print-all run when
// "Print all found" is on and no key was typed during the search.
Drive newSearch(table::Table& tb, bool atOnce) {
  if (!atOnce) view::enterSearchTexts();
  if (!regexCompiles()) return Drive::keyboard;
  openSearchPopup(19, false);
  const bool keyTyped = searchWithKeyTyped(tb, false);
  tui::closePopup();
  afterSearch(tb);
  if (view::searchSettings().printAllFound && !keyTyped) return Drive::printRun;
  return inMemo() ? Drive::memoHit : Drive::keyboard;
}

// The next search: F8, or the next step of a print-all run (`inRun`). Returns
// what the loop does next: in a run, the run goes on while no key is typed.
Drive nextSearch(table::Table& tb, bool inRun) {
  if (!inRun && view::searchSettings().pattern1.empty()) {
    tui::messageBox(" Use first F7 key to enter search string ", "Error next search");
    return Drive::keyboard;
  }
  if (!regexCompiles()) return Drive::keyboard;
  openSearchPopup(20, true);
  view::ViewState& v = view::viewState();
  const int32_t printed = v.currentRecord;  // in a print-all run, the record just printed
  const bool keyTyped = searchWithKeyTyped(tb, true);
  tui::closePopup();
  // The run ends where it printed last, not where its last look went.
  if (inRun && !v.foundFlag) v.currentRecord = printed;
  afterSearch(tb);
  if (inRun) return keyTyped ? Drive::keyboard : Drive::printRun;
  return inMemo() ? Drive::memoHit : Drive::keyboard;
}

// Enter: the memo window for the current record, whose bytes the last draw left
// at the start of the record buffer; after a hit in its memos (`onHit`), opened
// on the hit's texts. Esc there closes the window, not the table.
void memoWindow(table::Table& tb, bool onHit = false) {
  view::ViewState& v = view::viewState();
  const int32_t record = recordOfRow(v.currentRecord);
  if (view::openMemoWindow(tb, record)) {
    if (onHit) view::showMemoHit(view::searchSettings().memo1, view::searchSettings().memo2);
    while (view::runMemoWindow() == view::MemoAction::print) print::printMemos(tb, record);
    view::closeMemoWindow();
  }
  v.lastKey = console::keyEnter;
}

}  // namespace

void gotoDialog(table::Table& tb) {
  const uint8_t attr = state::colours().dialogAttr;
  view::ViewState& v = view::viewState();
  // In another order than the file's the number is a row's (the status line shows its record).
  tui::openPlacedPopup(tui::Rect{5, 20, 60, 22}, v.order.natural() ? "Goto record ?=" : "Goto row ?=", attr, attr);
  console::clearWindow();
  tui::setCursorVisible(true);
  console::writeText(" ");
  const std::string line = console::readLine(255);
  tui::setCursorVisible(false);
  int number = 0;
  if (cmdline::convertNumber(line, number)) v.currentRecord = number;
  tui::closePopup();
  if (v.currentRecord > rowLimit(tb)) v.currentRecord = rowLimit(tb);
  if (v.currentRecord < 1) v.currentRecord = 1;
}

// F6: the code page list; a page chosen there is in force until the table is
// left, the search texts are turned into it and the view is drawn anew.
void switchCodePage(table::Table& tb) {
  const std::string name = view::choosePageFromList(table::pageInForce().name);
  if (name.empty()) return;
  const view::SearchSettings& s = view::searchSettings();
  const std::string text1 = codepage::toUtf8(s.text1);
  const std::string text2 = codepage::toUtf8(s.text2);
  const bool pattern1 = !s.pattern1.empty();
  table::usePage(table::PageChoice{name, table::PageSource::chosenWithF6, 0});
  tb.page = table::pageInForce();
  const bool kept = startup::searchTextsInPage(text1, pattern1, text2);
  view::drawViewFrame();
  if (!kept) startup::sayTextNotInPage();
}

namespace {

// The order keys: o chooses the order of the rows, k seeks a key in an index
// order, w filters the rows, s summarises a field; upper case acts as lower.
// (O and K are characters, never End and Left, whose codes they once shared.)
int orderKeyOf(int key) { return key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key; }
bool isOrderKey(int key) {
  const int k = orderKeyOf(key);
  return k == 'o' || k == 'k' || k == 'w' || k == 's';
}

// The keys the loop acts on: every named key (one without an action only
// redraws the page), Enter, Esc, the grid's letters and the order keys. Other
// characters are passed over without a redraw.
bool inKeyTable(int key) {
  return console::isNamedKey(key) || key == console::keyEnter || key == console::keyEsc || view::isGridKey(key) ||
         isOrderKey(key);
}

Drive act(table::Table& tb, int key);

// The mouse: the wheel scrolls three rows; a click on the key line presses the
// key of the label there, a click on a row of the grid makes its record the
// current (top) row. Returns true when it was the mouse's.
bool mouse(table::Table& tb, int key, Drive& drive) {
  view::ViewState& v = view::viewState();
  if (key == console::keyWheelUp || key == console::keyWheelDown) {
    v.currentRecord = clampRecord(tb, static_cast<int64_t>(v.currentRecord) + (key == console::keyWheelUp ? -3 : 3));
    return true;
  }
  if (key != console::keyClick) return false;
  const console::CellPoint p = console::lastClick();
  const int rows = state::screen().screenRows;
  if (p.row == rows) {
    const int pressed = view::keyAtColumn(state::screen().screenColumns, p.column);
    if (pressed != 0) {
      v.lastKey = pressed;
      drive = act(tb, pressed);
    }
  } else if (v.browseMode && p.row >= 3 && p.row <= rows - 2) {
    v.currentRecord = clampRecord(tb, static_cast<int64_t>(v.currentRecord) + p.row - 3);
  }
  return true;
}

// Acts on an order key (o, k, w or s in lower case). The row shown stays the
// row it was when the order is the same; in a new order the view jumps to the
// row now current.
void orderKey(table::Table& tb, int key) {
  view::ViewState& v = view::viewState();
  if (key == 'o' || key == 'w') {
    // What tells one order from another: a new order is a new list or walk.
    const auto same = [&v, name = v.order.name, rows = v.order.rows, list = v.order.records.data(),
                       walk = v.order.walk.get()] {
      return v.order.name == name && v.order.rows == rows && v.order.records.data() == list &&
             v.order.walk.get() == walk;
    };
    if (key == 'o') view::orderByDialog(tb);
    else view::filterDialog(tb);
    if (!same()) jumpTo(tb, clampRecord(tb, v.currentRecord));
  } else if (key == 's') {
    view::summaryDialog(tb);
  } else if (key == 'k') {
    view::seekDialog(tb);
    v.currentRecord = clampRecord(tb, v.currentRecord);
  }
}

// Acts on one key; returns what the loop does next.
Drive act(table::Table& tb, int key) {
  view::ViewState& v = view::viewState();
  Drive byMouse = Drive::keyboard;
  if (mouse(tb, key, byMouse)) return byMouse;
  // The four scrolling rows, one after another.
  if (key == console::keyUp) v.currentRecord = clampRecord(tb, static_cast<int64_t>(v.currentRecord) - 1);
  if (key == console::keyPgUp)
    v.currentRecord = clampRecord(tb, static_cast<int64_t>(v.currentRecord) - pageStep());
  if (key == console::keyDown) v.currentRecord = clampRecord(tb, static_cast<int64_t>(v.currentRecord) + 1);
  if (key == console::keyPgDn)
    v.currentRecord = clampRecord(tb, static_cast<int64_t>(v.currentRecord) + pageStep());
  // The rest as one chain.
  if (key == console::keyLeft) {
    sideways(tb, -1, -1, false);
  } else if (key == console::keyCtrlLeft) {
    sideways(tb, -10, -1, true);
  } else if (key == console::keyRight) {
    sideways(tb, 1, 1, false);
  } else if (key == console::keyCtrlRight) {
    sideways(tb, 10, 1, true);
  } else if (key == console::keyHome || key == console::keyCtrlPgUp) {
    jumpTo(tb, 1);
  } else if (key == console::keyEnd || key == console::keyCtrlPgDn) {
    jumpTo(tb, clampRecord(tb, rowLimit(tb)));
  } else if (key == console::keyF1) {
    view::showHelpScreen(tb);
  } else if (key == console::keyF2) {
    view::showInfoScreen();
  } else if (key == console::keyF3) {
    v.browseMode = !v.browseMode;
    view::drawViewFrame();
  } else if (key == console::keyF4) {
    gotoDialog(tb);
  } else if (key == console::keyF5) {
    print::printRecord(tb, recordOfRow(v.currentRecord), v.browseMode);
  } else if (key == console::keyF6) {
    switchCodePage(tb);
  } else if (key == console::keyF7) {
    return newSearch(tb, false);
  } else if (key == console::keyF8) {
    return nextSearch(tb, false);
  } else if (key == console::keyF9 || key == console::keyF10) {
    view::editSearchConditions(tb);
  } else if (key == console::keyEnter) {
    memoWindow(tb);
  } else if (view::isGridKey(key)) {
    view::gridKey(tb, key);
  } else if (isOrderKey(key)) {
    orderKey(tb, orderKeyOf(key));
  }
  return Drive::keyboard;
}

}  // namespace

void actOnKey(table::Table& tb, int key) { act(tb, key); }

void runKeyLoop(table::Table& tb, bool searchAtOnce) {
  view::ViewState& v = view::viewState();
  // Beneath the dialogs, lists and windows laid out again on a resize: the view.
  const std::function<void()> backdrop = tui::setBackdrop([&tb] {
    layOutAgain(tb);
    draw(tb);
  });
  Drive drive = searchAtOnce ? Drive::searchAtOnce : Drive::keyboard;
  for (;;) {
    if (sizeChanged()) layOutAgain(tb);
    draw(tb);
    if (drive == Drive::memoHit) {  // over the page of the hit's record, just drawn
      drive = Drive::keyboard;
      memoWindow(tb, true);
    }
    if (drive == Drive::printRun && v.foundFlag) {
      // A print error ends the run.
      if (!print::printIntoRun(tb, recordOfRow(v.currentRecord), v.browseMode)) drive = Drive::keyboard;
    } else {
      // A print-all run ends on the first turn that prints nothing, without the box.
      const bool notFound = !v.foundFlag && drive != Drive::printRun;
      if (drive == Drive::printRun) drive = Drive::keyboard;
      print::endRun();
      if (notFound) notFoundBox();
    }
    if (drive != Drive::keyboard) {
      v.foundFlag = true;
      drive = drive == Drive::searchAtOnce ? newSearch(tb, true) : nextSearch(tb, true);
      continue;
    }
    if (view::awaitViewOrder()) continue;  // an order read to its end: drawn again, with its count
    int key;
    do {
      key = console::readKey();
    } while (!inKeyTable(key));
    v.lastKey = key;
    v.foundFlag = true;
    drive = act(tb, key);
    // The key that closed Help or Info is in lastKey: Esc there leaves the table too.
    if (v.lastKey == console::keyEsc) {
      print::endRun();
      tui::setBackdrop(backdrop);
      return;
    }
  }
}

}  // namespace keyloop
