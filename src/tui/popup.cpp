#include "tui/popup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "tui/screen.h"

namespace tui {
namespace {

// One open popup.
struct PopupWindow {
  WindowState savedState;  // window, cursor and text attribute in force when it opened
  std::string title;       // the title as drawn, at most 63 characters
  uint8_t titleAttr;       // title colour while on top, and the text attribute inside
  uint8_t frameAttr;       // frame colour, and the title's while covered
  uint8_t* cells;          // the rectangle's cells before the popup was drawn (owned)
};

// The stack of open popups.
struct PopupStack {
  std::vector<PopupWindow> popups;  // bottom first; the last one is the top popup
  uint8_t attrBeforePopup = 0;      // text attribute found by the latest openPopup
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

}  // namespace

void resetPopups() {
  for (PopupWindow& p : P.popups) files::releaseBlock(p.cells);
  P = PopupStack{};
}

void openPopup(int x1, int y1, int x2, int y2, std::string_view title, uint8_t titleAttr,
               uint8_t frameAttr) {
  title = title.substr(0, std::min(title.size(), maxPopupTitle));
  redrawTopFrame(false);
  PopupWindow p{};
  saveWindowState(p.savedState);
  p.title = std::string(title);
  p.titleAttr = titleAttr;
  p.frameAttr = frameAttr;
  console::setWindow(x1, y1, x2, y2);  // a refused rectangle keeps the window in force
  const uint32_t bytes = windowCellBytes();
  p.cells = files::allocateBlock(bytes == 0 ? 1 : bytes);
  saveWindowCells(p.cells);
  drawFrame(p.title, doubleLineFrame, titleAttr, frameAttr);
  P.popups.push_back(std::move(p));
  P.attrBeforePopup = console::textAttr();
  console::setTextAttr(titleAttr);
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

}  // namespace tui
