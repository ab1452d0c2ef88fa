#include "view/pagelist.h"

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "state/state.h"
#include "tui/layout.h"
#include "tui/popup.h"
#include "tui/screen.h"
#include "view/frame.h"

namespace view {
namespace {

constexpr int listWidth = 12;  // cells of a line inside the frame

// One run of the list.
struct PageList {
  std::vector<std::string> names;  // the pages, in list order
  std::string current;             // the page in force
  int selected = 0;                // index under the bar
  int top = 0;                     // index on the first line
  int rows = 1;                    // lines the window holds
};

void drawLines(const PageList& l) {
  const state::ColourScheme& c = state::colours();
  for (int r = 0; r < l.rows; ++r) {
    const int i = l.top + r;
    std::string line;
    if (i < static_cast<int>(l.names.size()))
      line = (l.names[static_cast<size_t>(i)] == l.current ? " * " : "   ") + l.names[static_cast<size_t>(i)];
    line.resize(listWidth, ' ');
    tui::writeTextAt(1, r + 1, line, i == l.selected ? c.hitAttr : c.dialogAttr);
  }
}

}  // namespace

std::string choosePageFromList(const std::string& current) {
  PageList l;
  l.names = codepage::pageNames();
  l.current = current;
  const auto at = std::find(l.names.begin(), l.names.end(), current);
  l.selected = at == l.names.end() ? 0 : static_cast<int>(at - l.names.begin());
  const state::ColourScheme& c = state::colours();
  tui::openPlacedPopup(tui::Rect{34, 3, 34 + listWidth + 1, 22}, "Code page", c.dialogAttr, c.dialogAttr);
  const console::WindowBounds& w = console::windowBounds();
  l.rows = std::max(1, w.bottom - w.top + 1);
  const int count = static_cast<int>(l.names.size());
  std::string chosen;
  for (;;) {
    l.top = std::clamp(l.top, std::max(0, l.selected - l.rows + 1), l.selected);
    drawLines(l);
    console::gotoXY(1, l.selected - l.top + 1);
    const int key = console::readKey();
    if (key == console::keyEnter) {
      chosen = l.names[static_cast<size_t>(l.selected)];
      break;
    }
    if (key == console::keyEsc) break;
    if (key == console::keyUp) l.selected = std::max(0, l.selected - 1);
    if (key == console::keyDown) l.selected = std::min(count - 1, l.selected + 1);
    if (key == console::keyPgUp) l.selected = std::max(0, l.selected - l.rows);
    if (key == console::keyPgDn) l.selected = std::min(count - 1, l.selected + l.rows);
    if (key == console::keyHome) l.selected = 0;
    if (key == console::keyEnd) l.selected = count - 1;
  }
  tui::closePopup();
  return chosen;
}

}  // namespace view
