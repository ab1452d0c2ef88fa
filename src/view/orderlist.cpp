/*
 * Lists the orders a table can be shown in, puts the chosen one in force and seeks keys in it. All
 * but the list work on the shared view state, where the order, the index file and tag behind it,
 * the seek's rows and the current row must agree. Choosing an index only starts a walk; settling
 * later swaps in the finished list, or the natural order when the walk met damage. A seek needs
 * the finished rows, so it waits for the walk first.
 */
#include "view/orderlist.h"

#include <algorithm>

#include "platform/console.h"
#include "state/state.h"
#include "search/workers.h"
#include "table/indexes.h"
#include "table/indexwalk.h"
#include "tui/editor.h"
#include "tui/layout.h"
#include "tui/msgbox.h"
#include "tui/popup.h"
#include "tui/screen.h"
#include "view/viewstate.h"

namespace view {

std::vector<OrderChoice> orderChoices(const table::Table& tb) {
  std::vector<OrderChoice> out;
  out.push_back({"Natural order", -1, -1});
  for (const table::IndexTag& it : table::indexTags(tb)) {
    const ix::IndexFile& f = *tb.indexes[static_cast<size_t>(it.file)];
    const ix::Tag& t = f.tags[static_cast<size_t>(it.tag)];
    std::string line = table::tagLabel(tb, it) + ": " + t.expression;
    if (!t.forCondition.empty()) line += " FOR " + t.forCondition;
    if (t.descending) line += " (descending)";
    if (t.unique) line += " (unique)";
    // `jump` stays empty here, so typed characters never move the bar to a tag. The two numbers
    // are positions in tb.indexes and in that file's tags.
    out.push_back({line, it.file, it.tag});
  }
  return out;
}

namespace {

// True when `entry` starts with `typed`, letters in either case.
bool jumpsTo(const std::string& entry, const std::string& typed) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // An empty `typed` would fit every entry, so it is refused; an entry with an empty `jump` is
  // always too short to fit.
  if (typed.empty() || typed.size() > entry.size()) return false;
  for (size_t k = 0; k < typed.size(); ++k)
    if (upper(entry[k]) != upper(typed[k])) return false;
  return true;
}

// The next entry from `from` on (round the end) that `typed` jumps to; -1 for none.
int nextJump(const std::vector<OrderChoice>& choices, int from, const std::string& typed) {
  const int count = static_cast<int>(choices.size());
  // `from` itself is tried first: with 5 entries and from = 3 the order is 3, 4, 0, 1, 2. An empty
  // list skips the loop, so the remainder by 0 is never taken.
  for (int k = 0; k < count; ++k) {
    const int i = (from + k) % count;
    if (jumpsTo(choices[static_cast<size_t>(i)].jump, typed)) return i;
  }
  return -1;
}

}  // namespace

int chooseOrder(const std::vector<OrderChoice>& choices, int selected, const std::string& title) {
  const state::ColourScheme& c = state::colours();
  // As wide and as high as the screen in force lets it be.
  tui::openPopupAt(
      [] {
        // The frame takes one cell on each side of `width`: 80 columns ask for a box from 3 to 74,
        // 60 columns (width 54) for one from 3 to 58.
        const int width = std::min(70, console::screenColumns() - 6);
        return tui::placePopup(tui::Rect{3, 3, 3 + width + 1, std::min(22, console::screenRows() - 2)});
      },
      title, c.dialogAttr, c.dialogAttr);
  // Held by reference, so that each pass of the loop below works with the bounds then in force.
  const console::WindowBounds& w = console::windowBounds();
  const int count = static_cast<int>(choices.size());
  int top = 0;
  // `choices` must have at least one entry, as clamp needs its bounds in order.
  selected = std::clamp(selected, 0, count - 1);
  int chosen = -1;
  std::string typed;  // the name typed so far
  for (;;) {
    const int width = w.right - w.left + 1;
    const int rows = std::max(1, w.bottom - w.top + 1);
    // Scrolls no further than it takes to keep the bar in sight: with 18 rows, top 0 and the bar
    // on 20, the lower bound 20 - 18 + 1 moves top to 3.
    top = std::clamp(top, std::max(0, selected - rows + 1), selected);
    for (int r = 0; r < rows; ++r) {
      const int i = top + r;
      std::string line = i < count ? " " + choices[static_cast<size_t>(i)].line : std::string();
      // Padding wipes what the row showed before, also on rows past the last entry; a longer line
      // is cut at the window's edge.
      line.resize(static_cast<size_t>(width), ' ');
      tui::writeDataAt(1, r + 1, line, i == selected ? c.hitAttr : c.dialogAttr);
    }
    console::gotoXY(1, selected - top + 1);
    const int key = console::readKey();
    if (key == console::keyEnter) {
      chosen = selected;
      break;
    }
    if (key == console::keyEsc) break;
    // Window rows count from 1, so row 1 is entry `top`. The last test leaves out the blank rows
    // below a short list.
    if (key == console::keyClick && tui::clickedWindowRow() > 0 && top + tui::clickedWindowRow() - 1 < count) {
      chosen = top + tui::clickedWindowRow() - 1;  // a click on a line chooses it
      break;
    }
    if (key == console::keyWheelUp) selected = std::max(0, selected - 3);
    if (key == console::keyWheelDown) selected = std::min(count - 1, selected + 3);
    if (key == console::keyUp) selected = std::max(0, selected - 1);
    if (key == console::keyDown) selected = std::min(count - 1, selected + 1);
    if (key == console::keyPgUp) selected = std::max(0, selected - rows);
    if (key == console::keyPgDn) selected = std::min(count - 1, selected + rows);
    if (key == console::keyHome) selected = 0;
    if (key == console::keyEnd) selected = count - 1;
    if (console::isNamedKey(key)) typed.clear();
    // Bytes from 128 up are taken as well; they must match exactly, since only a to z are folded.
    if (key > ' ' && key < 256 && key != 127) {
      // The name typed so far from the bar on; a new name from the next entry when it fits none.
      typed += static_cast<char>(key);
      int at = nextJump(choices, selected, typed);
      if (at < 0) {
        // Typing S twice where no name starts with SS leaves S as the name and looks from the
        // entry after the bar, so a repeated letter steps through its names. If that finds nothing
        // either, the bar stays.
        typed = std::string(1, static_cast<char>(key));
        at = nextJump(choices, (selected + 1) % count, typed);
      }
      if (at >= 0) selected = at;
    }
  }
  tui::closePopup();
  return chosen;
}

bool useOrderChoice(const table::Table& tb, const OrderChoice& c, std::string* err) {
  ViewState& v = viewState();
  if (c.indexFile < 0) {
    v.order = table::Order{};
    v.indexFile = v.indexTag = -1;
    v.indexRows.clear();
  } else {
    // Read as it is shown: the first rows now, the rest on a worker (settleViewOrder).
    table::Order o;
    const table::IndexTag it{c.indexFile, c.indexTag};
    // The walk is started in a local order, so a failure returns before anything in the view has
    // changed.
    if (!table::startIndexWalk(tb, it, search::workerPool(), &o, err)) return false;
    v.order = std::move(o);
    v.indexFile = c.indexFile;
    v.indexTag = c.indexTag;
    v.indexRows.clear();
  }
  // Row numbers mean other records in another order, so the view starts again at its first row.
  v.currentRecord = 1;
  return true;
}

bool settleViewOrder(bool wait) {
  ViewState& v = viewState();
  if (!v.order.walk) return false;
  std::string err;
  switch (table::settleWalk(v.order, wait, &err, &v.indexRows)) {
    case table::WalkState::reading: return false;
    case table::WalkState::done: return true;
    case table::WalkState::damaged: break;
  }
  // The natural order back, on the record shown.
  const int64_t record = table::recordOf(v.order, v.currentRecord);
  // The record had to be looked up before this line, because the old order is what maps the shown
  // row to it.
  v.order = table::Order{};
  v.indexFile = v.indexTag = -1;
  v.indexRows.clear();
  // In natural order the row is the record number itself; the floor of 1 keeps the row valid when
  // the lookup gave less.
  v.currentRecord = static_cast<int32_t>(std::max<int64_t>(record, 1));
  tui::messageBox(" " + err + " ", "Order by");
  return true;
}

bool awaitViewOrder() {
  const ViewState& v = viewState();
  constexpr long slice = 50 * 1000 * 1000;  // ns between looks at the keyboard
  while (v.order.walk) {
    // Settling comes before the look at the keyboard, so a walk that has ended is handed over even
    // when a key is waiting.
    if (settleViewOrder(false)) return true;  // it has ended: handed over (or its damage shown)
    if (console::keyWaiting()) return false;
    table::awaitWalk(v.order, slice);
  }
  return false;
}

void seekDialog(const table::Table& tb) {
  ViewState& v = viewState();
  // The seek finds rows of the whole order; a walk that met damage has said so.
  if (v.order.walk && settleViewOrder(true) && v.indexFile < 0) return;
  // Also catches an order that has no index behind it, where there is no tag to seek in.
  if (v.indexFile < 0 || v.order.natural()) {
    tui::messageBox(" Seek needs an index order: choose one with o ", "Seek");
    return;
  }
  const ix::Tag& t = tb.indexes[static_cast<size_t>(v.indexFile)]->tags[static_cast<size_t>(v.indexTag)];
  const char* what = t.type == ix::KeyType::numeric ? "number" : t.type == ix::KeyType::date ? "date YYYY-MM-DD" : "text";
  const uint8_t attr = state::colours().dialogAttr;
  tui::openPlacedPopup(tui::Rect{5, 20, 60, 22}, std::string("Seek (") + what + ")", attr, attr);
  console::clearWindow();
  tui::setCursorVisible(true);
  console::writeText(" ");
  // The box has 54 cells inside its frame, one taken by the blank: a key of 10 allows 10
  // characters, one of 200 is held to 50.
  const std::string line = console::readLine(std::min(t.keyLength, 50));
  tui::setCursorVisible(false);
  tui::closePopup();
  if (line.empty()) return;  // Esc empties the line: nothing sought
  int64_t row = 0;
  std::string err;
  // `indexRows` was filled when the walk was settled; it lets the seek answer with a row of the
  // view, not a record number.
  if (!table::seekIndexRow(tb, table::IndexTag{v.indexFile, v.indexTag}, v.indexRows, line, &row, &err)) {
    tui::messageBox(" " + err + " ", "Seek");
    return;
  }
  if (row == 0) {
    tui::messageBox(" No key at or after it ", "Seek");
    return;
  }
  v.currentRecord = static_cast<int32_t>(row);
}

}  // namespace view
