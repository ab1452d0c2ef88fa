#include "view/frame.h"

#include <algorithm>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "tui/screen.h"

namespace view {

void drawViewFrame() {
  const int columns = state::screen().screenColumns;
  const int rows = state::screen().screenRows;
  const std::string separator(static_cast<size_t>(std::clamp(columns - 1, 0, maxSeparator)), '\xC4');
  console::setTextAttr(state::colours().normalAttr);
  console::clearWindow();
  console::newLine();
  console::writeText(separator);
  console::gotoXY(1, rows - 1);
  console::writeText(separator);
  console::newLine();
  // Straight into the cells: on a screen narrower than the key line it is cut at
  // the right edge instead of wrapping and scrolling the whole frame up.
  tui::writeTextAt(1, rows, keyLine, state::colours().normalAttr);
  console::gotoXY(static_cast<int>(std::min<size_t>(keyLine.size() + 1, columns)), rows);
}

std::string shortenLeft(std::string_view text, int width) {
  if (width < 0) width = 0;
  if (static_cast<int>(text.size()) <= width) return std::string(text);
  if (width <= 3) return std::string(static_cast<size_t>(width), '.');
  return "..." + std::string(text.substr(text.size() - static_cast<size_t>(width - 3)));
}

int statusPathWidth(int used, int nominal) {
  return std::max(0, std::min(nominal, state::screen().screenColumns - 2 - used));
}

void writeStatusPath(int width) {
  if (width < 4) return;
  console::writeData(shortenLeft(codepage::nameToScreen(state::tablePath()), width), width);
}

}  // namespace view
