#include "view/fieldlist.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "state/state.h"
#include "table/values.h"
#include "tui/layout.h"
#include "tui/popup.h"
#include "tui/screen.h"

namespace view {
namespace {

constexpr int listWidth = 26;  // cells of a line inside the frame: name, blank, type word

// One run of the list.
struct FieldList {
  int count = 0;     // fields
  int selected = 0;  // index under the bar (field selected + 1)
  int top = 0;       // index on the first line
  int rows = 1;      // lines the window holds
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWith(const std::string& name, const std::string& typed) {
  if (typed.size() > name.size()) return false;
  for (size_t k = 0; k < typed.size(); ++k)
    if (upper(name[k]) != upper(typed[k])) return false;
  return true;
}

void drawLines(const table::Table& tb, const FieldList& l) {
  const state::ColourScheme& c = state::colours();
  const console::WindowBounds& w = console::windowBounds();
  const int width = w.right - w.left + 1;
  for (int r = 0; r < l.rows; ++r) {
    const int i = l.top + r;
    const uint8_t attr = i == l.selected ? c.hitAttr : c.dialogAttr;
    tui::writeCharRepeated(1, r + 1, width, ' ', attr);
    if (i >= l.count) continue;
    const table::FieldDesc& d = tb.field(i + 1);
    tui::writeDataAt(2, r + 1, d.fieldName, attr);
    tui::writeTextAt(14, r + 1, values::typeWord(d.fieldType, tb.tableInfo().version), attr);
  }
}

// The next field from `from` on (round the end) whose name starts with `typed`; -1 for none.
int nextMatch(const table::Table& tb, const FieldList& l, int from, const std::string& typed) {
  for (int k = 0; k < l.count; ++k) {
    const int i = (from + k) % l.count;
    if (startsWith(tb.field(i + 1).fieldName, typed)) return i;
  }
  return -1;
}

}  // namespace

int chooseFieldFromList(const table::Table& tb, int current) {
  FieldList l;
  l.count = tb.tableInfo().fieldCount;
  if (l.count <= 0) return 0;
  l.selected = std::clamp(current - 1, 0, l.count - 1);
  const state::ColourScheme& c = state::colours();
  tui::openPlacedPopup(tui::Rect{26, 3, 26 + listWidth + 1, 22}, "Column", c.dialogAttr, c.dialogAttr);
  const console::WindowBounds& w = console::windowBounds();
  std::string typed;
  int chosen = 0;
  for (;;) {
    l.rows = std::max(1, w.bottom - w.top + 1);  // a resize may change them
    l.top = std::clamp(l.top, std::max(0, l.selected - l.rows + 1), l.selected);
    drawLines(tb, l);
    console::gotoXY(1, l.selected - l.top + 1);
    const int key = console::readKey();
    if (key == console::keyEnter) {
      chosen = l.selected + 1;
      break;
    }
    if (key == console::keyEsc) break;
    if (key == console::keyClick) {
      // A click on a line chooses it.
      const console::CellPoint p = console::lastClick();
      const int line = p.row - 1 - w.top;
      if (p.column - 1 >= w.left && p.column - 1 <= w.right && line >= 0 && line < l.rows && l.top + line < l.count) {
        l.selected = l.top + line;
        chosen = l.selected + 1;
        break;
      }
    }
    if (key == console::keyWheelUp) l.selected = std::max(0, l.selected - 3);
    if (key == console::keyWheelDown) l.selected = std::min(l.count - 1, l.selected + 3);
    const int before = l.selected;
    if (key == console::keyUp) l.selected = std::max(0, l.selected - 1);
    if (key == console::keyDown) l.selected = std::min(l.count - 1, l.selected + 1);
    if (key == console::keyPgUp) l.selected = std::max(0, l.selected - l.rows);
    if (key == console::keyPgDn) l.selected = std::min(l.count - 1, l.selected + l.rows);
    if (key == console::keyHome) l.selected = 0;
    if (key == console::keyEnd) l.selected = l.count - 1;
    if (l.selected != before) typed.clear();
    if (key == console::keyBackspace && !typed.empty()) typed.pop_back();
    if (key > ' ' && key < 256 && key != 127) {
      // The name typed so far from the bar on; a new name from the next field when it fits none.
      typed += static_cast<char>(key);
      int at = nextMatch(tb, l, l.selected, typed);
      if (at < 0) {
        typed = std::string(1, static_cast<char>(key));
        at = nextMatch(tb, l, (l.selected + 1) % l.count, typed);
      }
      if (at >= 0) l.selected = at;
    }
  }
  tui::closePopup();
  return chosen;
}

}  // namespace view
