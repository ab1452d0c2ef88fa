// The table target: any file as a table, through every reader of its header and
// records, in one of four code pages, and the Info screen, on the screen sizes
// taken from the file. The sanitizers and the buffers' exact sizes catch every
// read or write outside a buffer, and the screen may show no control character.
#include "app/startup.h"
#include "fuzz/fuzz.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "print/printjob.h"
#include "state/state.h"
#include "table/header.h"
#include "table/table.h"
#include "tui/toolkit.h"
#include "view/browse.h"
#include "view/help.h"
#include "view/record.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace fuzz {
namespace {

table::Table tb;  // the table under test

struct Screen {
  int columns;  // 40 ... 255
  int rows;     // 12 ... 131
};

// Where the views are put, taken from the file's last bytes.
struct Choices {
  Screen screen;     // the second screen (the first is 80 x 25)
  uint32_t record;   // a record, modulo the record limit
  uint32_t scroll;   // a first column, modulo maxFirstColumn; a first field
  uint8_t hits;      // the marked texts' lengths
  const char* page;  // the code page of the table's text
};

// Single-byte, UTF-8 and double-byte text, drawn a byte or a character a cell.
constexpr const char* pages[] = {"437", "utf-8", "932", "1252"};

Choices choose(const uint8_t* data, size_t size) {
  Input tail{data, size};
  Choices c;
  c.screen.columns = 40 + takeBack(tail) % 216;
  c.screen.rows = 12 + takeBack(tail) % 120;
  c.record = takeBack32(tail);
  c.scroll = takeBack32(tail);
  c.hits = takeBack(tail);
  c.page = pages[takeBack(tail) % std::size(pages)];
  return c;
}

// The Help and Info screens scrolled to their ends and back, then closed.
void showHelpAndInfo() {
  using namespace console;
  for (int screen = 0; screen < 2; ++screen) {
    pushKeys({keyEnd, keyUp, keyPgUp, keyPgDn, keyDown, keyHome, keyEsc});
    if (screen == 0)
      view::showHelpScreen(tb);
    else
      view::showInfoScreen();
  }
}

// Record n in both views, at both ends of the sideways scroll and in between,
// with a search hit marked near it, and printed in both forms.
void drawRecord(int32_t n, const Choices& c) {
  view::ViewState& v = view::viewState();
  view::SearchSettings& s = view::searchSettings();
  const int64_t recordLength = tb.tableInfo().recordLength;
  s.pattern1.assign(1 + c.hits % 38, 'A');
  s.pattern2.assign(c.hits / 38, 'B');
  s.hit1Offset = (n - 1) * recordLength + c.scroll % (recordLength * view::pageRecords(true) + 2);
  s.hit2Offset = s.hit1Offset + static_cast<int8_t>(c.scroll >> 24);
  s.hit1Length = s.pattern1.size();
  s.hit2Length = s.pattern2.size();

  const int32_t columns[] = {1, view::viewState().maxFirstColumn,
                             1 + static_cast<int32_t>(c.scroll % static_cast<uint32_t>(view::viewState().maxFirstColumn))};
  v.browseMode = true;
  for (int32_t first : columns) {
    v.firstColumn = first;
    view::computeColumnStops(tb);
    view::drawBrowsePage(tb, n);
  }
  view::revealHitColumn(tb, n);
  view::drawBrowsePage(tb, n);
  checkScreenShowsNoControls();
  (void)print::formatRecord(tb, n, true, print::printerLineEnd);

  v.browseMode = false;
  view::resetFirstField();
  view::drawRecordView(tb, n);
  (void)print::formatRecord(tb, n, false, print::printerLineEnd);
  view::moveFirstField(tb, static_cast<int>(c.scroll % 4096));
  view::drawRecordView(tb, n);
  view::moveFirstFieldByScreens(tb, 1);
  view::drawRecordView(tb, n);
  view::moveFirstFieldByScreens(tb, -2);
  view::revealHitField(tb, n);
  view::drawRecordView(tb, n);
  checkScreenShowsNoControls();
  (void)print::formatRecord(tb, n, false, "\n");
}

}  // namespace

void tableViews(const uint8_t* data, size_t size) {
  const std::string path = writeTable(std::string(reinterpret_cast<const char*>(data), size));
  const Choices c = choose(data, size);
  std::string error;
  if (codepage::activeName() != c.page) check(codepage::select(c.page, error), "a code page would not be chosen");
  for (const Screen& screen : {Screen{80, 25}, c.screen}) {
    table::closeTable(tb);
    view::resetAll();
    console::startHeadless(screen.columns, screen.rows);
    startup::initScreen(cmdline::Options{});
    table::readTableHeader(tb, path);
    (void)view::structureLines(tb, path);
    if (tb.hasRecords()) {
      startup::beginView(tb);
      const int32_t limit = tb.recordLimit();
      for (int32_t n : {1, limit, 1 + static_cast<int32_t>(c.record % static_cast<uint32_t>(limit))})
        drawRecord(n, c);
    }
    showHelpAndInfo();
  }
  table::closeTable(tb);
  view::resetAll();
}

}  // namespace fuzz
