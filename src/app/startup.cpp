#include "app/startup.h"

#include <cstdio>

#include "app/keyloop.h"
#include "platform/codepage.h"
#include "table/codepage_choice.h"
#include "tui/msgbox.h"
#include "state/state.h"
#include "filesel/selector.h"
#include "platform/console.h"
#include "platform/files.h"
#include "table/table.h"
#include "table/tablecheck.h"
#include "tui/toolkit.h"
#include "view/frame.h"
#include "view/help.h"
#include "view/orderlist.h"
#include "table/indexes.h"
#include "view/arranging.h"
#include "view/browse.h"
#include "view/record.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace startup {
namespace {

// What start-up keeps for the first table.
struct Startup {
  std::string path;         // the FILE argument before the first table, then the selector's next path
  std::string pendingText;  // the command-line search text (UTF-8) until a table takes it; "" when none
  std::string order;        // --order for the first table, "" when none (or once it is used)
  std::string sort;         // --sort for the first table, "" when none (or once it is used)
  std::string where;        // --where (UTF-8) for the first table, "" when none (or once it is used)
};

Startup S;

}  // namespace

std::string& tablePath() { return S.path; }

void initScreen(const cmdline::Options& options) {
  state::setStartupMode(console::startMode());
  for (int mode : options.modes) console::setTextMode(mode);
  const console::WindowBounds& w = console::windowBounds();
  state::screen() = state::ScreenSize{w.right + 1, w.bottom + 1};
  state::chooseColourScheme(state::startupMode());
  console::setTextAttr(state::colours().normalAttr);
  console::clearWindow();
  tui::initToolkit();
}

void applyOptions(const cmdline::Options& options, const std::string& searchText) {
  S.path = options.haveFile ? options.file : std::string();
  if (options.exactCase) view::searchSettings().ignoreCase = false;
  if (options.skipDeleted) view::searchSettings().skipDeleted = true;
  if (options.regex) view::searchSettings().regex = true;
  if (options.memo) view::searchSettings().searchMemos = true;
  if (options.recordView) view::viewState().browseMode = false;
  S.pendingText = searchText;
  S.order = options.order;
  S.sort = options.haveSort ? options.sort : std::string();
  S.where = options.haveWhere ? options.where : std::string();
  std::string bytes;
  view::setSearchText1(codepage::fromUtf8(searchText, bytes) ? bytes : std::string());
}

bool searchTextsInPage(const std::string& text1, bool pattern1, const std::string& text2) {
  view::SearchSettings& s = view::searchSettings();
  std::string b1, b2;
  const bool ok1 = codepage::fromUtf8(text1, b1);
  const bool ok2 = codepage::fromUtf8(text2, b2);
  const bool pattern2 = !s.pattern2.empty();
  view::setSearchText1(ok1 ? b1 : std::string());
  view::setSearchText2(ok2 ? b2 : std::string());
  if (!pattern1) s.pattern1.clear();
  if (!pattern2) s.pattern2.clear();
  return ok1 && ok2;
}

void sayTextNotInPage() {
  tui::messageBox("A search text has a character that code page " + codepage::activeName() + " lacks", "");
}

void useTablePage(table::Table& tb) {
  const view::SearchSettings& s = view::searchSettings();
  const bool pending = !S.pendingText.empty();
  const std::string text1 = pending ? S.pendingText : codepage::toUtf8(s.text1);
  const std::string text2 = codepage::toUtf8(s.text2);
  const bool pattern1 = pending || !s.pattern1.empty();
  S.pendingText.clear();
  table::useTablesPage(tb);
  if (!searchTextsInPage(text1, pattern1, text2)) sayTextNotInPage();
}

bool checkArrangement(const cmdline::Options& options) {
  if ((!options.haveSort && !options.haveWhere) || !options.haveFile || !files::canOpenForReading(options.file))
    return true;
  table::Table tb;
  table::readTableHeader(tb, options.file);  // a table that cannot be read ends the program as the viewer would
  if (!tb.tableInfo().notTable.empty()) return true;  // the viewer says so in its box
  table::useTablesPage(tb);
  std::string err;
  const bool ok = view::checkArranged(tb, options.haveSort ? options.sort : std::string(),
                                      options.haveWhere ? options.where : std::string(), &err);
  if (!ok) std::fprintf(stderr, "virelo: %s\n", files::messageText(codepage::toUtf8(err)).c_str());
  table::closeTable(tb);
  return ok;
}

std::string maskAfter(const std::string& path) {
  const files::SplitPath parts = files::splitPath(path);
  return parts.dir + "*" + parts.ext;
}

namespace {

// A table without records: a short box, then its structure.
void showNoRecords(table::Table& tb) {
  const uint8_t attr = state::colours().normalAttr;
  tui::openPlacedPopup(tui::Rect{33, 5, 47, 7}, "Help", attr, attr);
  console::clearWindow();
  console::writeText(" No records");
  while (console::readKey() == console::keyResize) {
  }  // laid out again, it waits on
  tui::closePopup();
  view::showHelpScreen(tb);
}

}  // namespace

void beginView(table::Table& tb) {
  view::ViewState& v = view::viewState();
  view::SearchSettings& s = view::searchSettings();
  view::drawViewFrame();  // clears the screen in normalAttr first
  tui::setCursorVisible(false);
  v.firstColumn = 1;
  view::resetFirstField();
  view::resetGridColumns(v.grid, tb.tableInfo().fieldCount);
  s.hit1Offset = 0;
  s.firstRecord = 1;
  s.lastRecord = tb.recordLimit();
  s.text2.clear();
  table::computeSearchBlockSize(tb);
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  // Every table opens in the natural order, the first one in that of --order
  // when it was given (main checked that it reads before taking the terminal).
  table::openIndexes(tb);
  view::forgetArrangement();
  view::useOrderChoice(tb, view::OrderChoice{}, nullptr);
  table::IndexTag it;
  std::string err;
  if (!S.order.empty() && table::findIndexTag(tb, S.order, &it, &err))
    view::useOrderChoice(tb, view::OrderChoice{"", it.file, it.tag}, &err);
  S.order.clear();
  v.currentRecord = 1;
  v.lastKey = 0;
  view::computeColumnStops(tb);
  view::computeMaxFirstColumn(tb);
}

void endView(table::Table& tb) {
  view::useOrderChoice(tb, view::OrderChoice{}, nullptr);  // an order still read stops with the table
  table::closeTable(tb);
  view::searchSettings().pattern1.clear();
}

namespace {

void viewTable(table::Table& tb) {
  beginView(tb);
  // The first table in the order and filter of --sort and --where (main read
  // them before it took the terminal; a table chosen later may still lack a
  // field, which a box says).
  if (!S.sort.empty() || !S.where.empty()) {
    std::string err;
    if (!view::startArranged(tb, S.sort, S.where, &err)) tui::messageBox(" " + err + " ", "");
    S.sort.clear();
    S.where.clear();
  }
  keyloop::runKeyLoop(tb, !view::searchSettings().pattern1.empty());  // a search text from the command line
  endView(tb);
}

}  // namespace

int runFileLoop() {
  std::string& path = S.path;
  std::string left;  // the table just left, for the selector's bar
  for (;;) {
    path = filesel::selectFile(path, ".DBF", left);
    if (path.empty()) {
      console::setTextMode(state::startupMode());
      return 0;
    }
    table::Table tb;
    table::readTableHeader(tb, path);
    if (!tb.tableInfo().notTable.empty()) {
      // No table: the selector says so and stays, its bar on the file.
      const std::string name = files::splitPath(path).name + files::splitPath(path).ext;
      tui::messageBox(codepage::nameToScreen(name) + ": " + table::notATableLine(tb.tableInfo().notTable), "");
    } else {
      useTablePage(tb);
      if (tb.hasRecords())
        viewTable(tb);
      else
        showNoRecords(tb);
    }
    left = path;
    path = maskAfter(path);
    // The selector comes on an empty screen: nothing of the table's stays.
    console::setTextAttr(state::colours().normalAttr);
    console::clearWindow();
  }
}

}  // namespace startup
