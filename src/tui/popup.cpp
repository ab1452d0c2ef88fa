#include "tui/popup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "state/state.h"
#include "tui/screen.h"

namespace tui {
namespace {

// One open popup.
struct PopupWindow {
  WindowState savedState;     // window, cursor and text attribute in force when it opened
  std::string title;          // the title as drawn, at most 63 characters
  uint8_t titleAttr;          // title colour while on top, and the text attribute inside
  uint8_t frameAttr;          // frame colour, and the title's while covered
  uint8_t* cells;             // the rectangle's cells before the popup was drawn (owned)
  PopupPlace place;           // where it stands on the screen in force
  console::WindowBounds inner;  // its inner rectangle as drawn last
};

// The stack of open popups.
struct PopupStack {
  std::vector<PopupWindow> popups;  // bottom first; the last one is the top popup
  uint8_t attrBeforePopup = 0;      // text attribute found by the latest openPopup
  std::function<void()> backdrop;   // draws the screen beneath the popups (empty: a blank screen)
};

PopupStack P;

// Redraws the top popup's frame, double-line (active) or single-line in
// frameAttr (covered). The active window is its inner rectangle before and after.
void redrawTopFrame(bool active) {
  if (P.popups.empty()) return;
  const PopupWindow& top = P.popups.back();
  growWindow();
  if (active)
    drawFrame(top.title, doubleLineFrame, top.titleAttr, top.frameAttr);
  else
    drawFrame(top.title, singleLineFrame, top.frameAttr, top.frameAttr);
}

// A rectangle moved and cut onto the screen in force.
Rect onScreen(Rect r) {
  const int columns = console::screenColumns(), rows = console::screenRows();
  r.x1 = std::clamp(r.x1, 1, columns);
  r.y1 = std::clamp(r.y1, 1, rows);
  r.x2 = std::clamp(r.x2, r.x1, columns);
  r.y2 = std::clamp(r.y2, r.y1, rows);
  return r;
}

bool sameBounds(const console::WindowBounds& a, const console::WindowBounds& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The inside of a popup as it stood before the resize, top-left on top-left,
// into the active window; what the old inside did not cover is blank in attr.
void copyInside(const console::WindowBounds& from, uint8_t attr) {
  const console::ScreenBefore& b = console::screenBeforeResize();
  const console::WindowBounds& to = console::windowBounds();
  console::Cell* cells = console::cells();
  const int columns = console::screenColumns();
  for (int r = 0; r <= to.bottom - to.top; ++r) {
    for (int c = 0; c <= to.right - to.left; ++c) {
      const int oc = from.left + c, orow = from.top + r;
      const bool inside = oc <= from.right && orow <= from.bottom && oc < b.columns && orow < b.rows;
      cells[static_cast<size_t>(to.top + r) * columns + to.left + c] =
          inside ? b.grid[static_cast<size_t>(orow) * b.columns + oc] : console::Cell{' ', attr};
    }
  }
}

}  // namespace

void resetPopups() {
  for (PopupWindow& p : P.popups) files::releaseBlock(p.cells);
  P = PopupStack{};
}

void openPopupAt(const PopupPlace& place, std::string_view title, uint8_t titleAttr, uint8_t frameAttr) {
  const Rect r = place();
  title = title.substr(0, std::min(title.size(), maxPopupTitle));
  redrawTopFrame(false);
  PopupWindow p{};
  saveWindowState(p.savedState);
  p.title = std::string(title);
  p.titleAttr = titleAttr;
  p.frameAttr = frameAttr;
  p.place = place;
  console::setWindow(r.x1, r.y1, r.x2, r.y2);  // a refused rectangle keeps the window in force
  const uint32_t bytes = windowCellBytes();
  p.cells = files::allocateBlock(bytes == 0 ? 1 : bytes);
  saveWindowCells(p.cells);
  drawFrame(p.title, doubleLineFrame, titleAttr, frameAttr);
  p.inner = console::windowBounds();
  P.popups.push_back(std::move(p));
  P.attrBeforePopup = console::textAttr();
  console::setTextAttr(titleAttr);
}

void openPopup(int x1, int y1, int x2, int y2, std::string_view title, uint8_t titleAttr,
               uint8_t frameAttr) {
  openPopupAt([=] { return Rect{x1, y1, x2, y2}; }, title, titleAttr, frameAttr);
}

void closePopup() {
  if (!P.popups.empty()) {
    PopupWindow& top = P.popups.back();
    growWindow();
    restoreWindowCells(top.cells);
    files::releaseBlock(top.cells);
    restoreWindowState(top.savedState);
    P.popups.pop_back();
    redrawTopFrame(true);
  }
  console::setTextAttr(P.attrBeforePopup);
}

int popupCount() { return static_cast<int>(P.popups.size()); }

uint8_t attrBeforePopup() { return P.attrBeforePopup; }

std::function<void()> setBackdrop(std::function<void()> draw) {
  std::function<void()> before = std::move(P.backdrop);
  P.backdrop = std::move(draw);
  return before;
}

void layOutPopupsAgain() {
  if (P.popups.empty()) return;
  const console::ScreenBefore& b = console::screenBeforeResize();
  const console::WindowBounds oldWhole{0, 0, static_cast<uint8_t>(std::max(b.columns - 1, 0)),
                                       static_cast<uint8_t>(std::max(b.rows - 1, 0))};
  // The cursor and attribute the top popup's caller had.
  const console::WindowBounds& was = b.window;
  const int cursorX = b.cursorColumn - was.left + 1, cursorY = b.cursorRow - was.top + 1;
  const uint8_t attr = console::textAttr();

  const int columns = console::screenColumns(), rows = console::screenRows();
  console::setWindow(1, 1, columns, rows);
  if (P.backdrop) {
    P.backdrop();
  } else {
    console::setTextAttr(state::colours().normalAttr);
    console::clearWindow();
  }
  const console::WindowBounds whole{0, 0, static_cast<uint8_t>(columns - 1), static_cast<uint8_t>(rows - 1)};
  console::WindowBounds below = whole;  // the window in force beneath the next popup
  for (size_t i = 0; i < P.popups.size(); ++i) {
    PopupWindow& p = P.popups[i];
    const console::WindowBounds savedBounds{p.savedState.left, p.savedState.top, p.savedState.right, p.savedState.bottom};
    // Opened over the whole screen or a popup's inside: over the same one now.
    if (i > 0 || sameBounds(savedBounds, oldWhole)) {
      p.savedState.left = below.left;
      p.savedState.top = below.top;
      p.savedState.right = below.right;
      p.savedState.bottom = below.bottom;
    }
    const Rect r = onScreen(p.place());
    console::windowBounds() = below;
    console::setWindow(r.x1, r.y1, r.x2, r.y2);
    files::releaseBlock(p.cells);
    const uint32_t bytes = windowCellBytes();
    p.cells = files::allocateBlock(bytes == 0 ? 1 : bytes);
    saveWindowCells(p.cells);
    const bool top = i + 1 == P.popups.size();
    if (top)
      drawFrame(p.title, doubleLineFrame, p.titleAttr, p.frameAttr);
    else
      drawFrame(p.title, singleLineFrame, p.frameAttr, p.frameAttr);
    copyInside(p.inner, p.titleAttr);
    p.inner = console::windowBounds();
    below = p.inner;
  }
  console::windowBounds() = below;
  console::gotoXY(cursorX, cursorY);
  console::setTextAttr(attr);
}

}  // namespace tui
