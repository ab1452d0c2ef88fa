#include "tui/msgbox.h"

#include <algorithm>

#include "state/state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tui/layout.h"
#include "tui/popup.h"
#include "tui/screen.h"

namespace tui {
namespace {

// What the list steps know of the file selector's list window.
struct ListState {
  int listRows = 0;  // rows of the list window
};

ListState L;

// Columns a message box takes beyond its text: 8 to its left, the frame and a
// blank on each side.
constexpr int boxExtraColumns = 12;
constexpr int boxFrameColumns = 4;  // the frame and a blank on each side

}  // namespace

void messageBox(std::string_view text, std::string_view title) {
  // From column 9 on 80 columns and more; a narrower screen moves the box left
  // and gives the text all but the frame and its two blanks.
  const int columns = console::screenColumns();
  const int extra = columns < designColumns ? boxFrameColumns : boxExtraColumns;
  const size_t room = static_cast<size_t>(std::max(0, columns - extra));
  text = text.substr(0, std::min(text.size(), room));
  const uint8_t attr = state::colours().hitAttr;
  openPlacedPopup(Rect{9, 5, static_cast<int>(text.size()) + boxExtraColumns, 7}, title, attr, attr);
  console::clearWindow();
  console::writeText(" ");
  console::writeData(text);  // the not-found box shows search texts
  while (console::readKey() == console::keyResize) {
  }  // laid out again, it waits on
  closePopup();
}

void scrollListDown(std::string_view text) {
  const int column = console::whereX();
  console::gotoXY(1, 1);
  console::insertLine();
  writeDataAt(1, 1, text, console::textAttr());
  console::gotoXY(column, 2);
}

void scrollListUp(std::string_view text) {
  const int column = console::whereX();
  console::newLine();
  writeDataAt(1, console::whereY(), text, console::textAttr());
  console::gotoXY(column, L.listRows - 1);
}

bool fileExists(const std::string& name) {
  if (name.empty()) return false;
  return files::canOpenForReading(name);
}

void setListRows(int rows) { L.listRows = rows; }

int listRows() { return L.listRows; }

}  // namespace tui
