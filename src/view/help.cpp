#include "view/help.h"

#include <algorithm>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "table/indexes.h"
#include "table/codepage_choice.h"
#include "table/table.h"
#include "table/values.h"
#include "tui/layout.h"
#include "tui/popup.h"
#include "tui/screen.h"
#include "view/frame.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace view {
namespace {

constexpr int helpLeft = 5, helpRight = 75;  // the Help popup's columns on 80 columns

// Right-aligned by the cells the text takes in `page` (a name in UTF-8 may
// take fewer than its bytes).
std::string rightAligned(const codepage::CodePage& page, const std::string& text, size_t width) {
  size_t cells = 0;
  for (size_t pos = 0; pos < text.size();) {
    const codepage::TextChar c = codepage::nextChar(page, text, pos);
    cells += static_cast<size_t>(c.cells);
    pos += c.length;
  }
  return cells >= width ? text : std::string(width - cells, ' ') + text;
}

// The lines from `top` on, as many as the window holds, straight into the
// cells: a line is cut at the window's edge and nothing ever scrolls.
void writeLines(const std::vector<std::string>& lines, size_t top, int rows) {
  console::clearWindow();
  for (int r = 0; r < rows && top + r < lines.size(); ++r)
    tui::writeDataAt(1, r + 1, lines[top + r], console::textAttr());  // names and paths in them
}

// Shows `lines` in the active window and waits for a key, left in lastKey.
// Lines that do not all fit open at the top; then Up, Down, PgUp, PgDn, Home and
// End scroll them and any other key closes.
// A resize lays them out again in the window as it is then.
void showLines(const std::vector<std::string>& lines) {
  size_t top = 0;
  for (;;) {
    const console::WindowBounds& w = console::windowBounds();
    const int windowRows = w.bottom - w.top + 1;
    const size_t maxTop = lines.size() > static_cast<size_t>(windowRows) ? lines.size() - windowRows : 0;
    top = std::min(top, maxTop);
    writeLines(lines, top, windowRows);
    const int key = console::readKey();
    if (key == console::keyResize) continue;
    if (maxTop == 0) {
      view::viewState().lastKey = key;
      break;
    }
    const size_t page = static_cast<size_t>(std::max(windowRows - 1, 1));
    if (!scrollLines(key, top, maxTop, page)) {
      view::viewState().lastKey = key;
      break;
    }
  }
}

}  // namespace

namespace {

// The first line of the structure: the path, the record count and the date.
std::string firstLine(const table::Table& tb, std::string_view pathText) {
  const table::TableInfo& t = tb.tableInfo();
  // At least one blank between the path and a count of any length.
  return " " + std::string(pathText) + " " + numberText(t.recordCount, 6) + " Records,  Date: " + t.lastUpdate;
}

}  // namespace

bool scrollLines(int key, size_t& top, size_t maxTop, size_t page) {
  if (key == console::keyUp)
    top = top > 0 ? top - 1 : 0;
  else if (key == console::keyDown)
    top = std::min(top + 1, maxTop);
  else if (key == console::keyPgUp)
    top = top > page ? top - page : 0;
  else if (key == console::keyPgDn)
    top = std::min(top + page, maxTop);
  else if (key == console::keyHome)
    top = 0;
  else if (key == console::keyEnd)
    top = maxTop;
  else
    return false;
  return true;
}

std::vector<std::string> structureLines(const table::Table& tb, std::string_view pathText) {
  return structureLines(tb, pathText, *codepage::activePage());
}

std::vector<std::string> structureLines(const table::Table& tb, std::string_view pathText,
                                        const codepage::CodePage& page) {
  const table::TableInfo& t = tb.tableInfo();
  std::vector<std::string> lines;
  lines.push_back(firstLine(tb, pathText));
  if (tb.countsDisagree()) {
    // Records past the header's count are left out, as dBASE leaves them.
    std::string counts = " Header says " + std::to_string(t.recordCount) + " records; the file holds " +
                         std::to_string(t.fileRecords);
    if (t.fileRecords > static_cast<int64_t>(t.recordCount))
      counts += " (" + std::to_string(t.fileRecords - static_cast<int64_t>(t.recordCount)) + " left out)";
    lines.push_back(counts);
  }
  if (tb.recordsHeld() > table::maxRecordNumber) {
    // Record numbers stop at the largest one moving and searching take.
    lines.push_back(" Only the first " + std::to_string(table::maxRecordNumber) + " records are shown (" +
                    std::to_string(tb.recordsHeld() - table::maxRecordNumber) + " left out)");
  }
  lines.push_back(table::pageLine(tb.page));
  lines.push_back(" Field  Field name  Type       Width    Dec");
  lines.push_back(" -----  ----------  ----       -----    ---");
  for (int f = 1; f <= t.fieldCount; ++f) {
    const table::FieldDesc& d = tb.field(f);
    std::string line = numberText(f, 6) + "  " + rightAligned(page, d.fieldName, 10) + "  " +
                       values::typeWord(d.fieldType, t.version) + numberText(d.fieldWidth, 4);
    if (values::hasDecimals(d.fieldType, t.version)) line += numberText(d.fieldDecimals, 7);
    lines.push_back(line);
  }
  lines.push_back("");
  lines.push_back(" ** Total **                  " + numberText(t.recordLength, 6));
  const std::vector<std::string> indexes = table::indexLines(tb);
  if (!indexes.empty()) {
    lines.push_back("");
    lines.insert(lines.end(), indexes.begin(), indexes.end());
  }
  return lines;
}

void showHelpScreen(const table::Table& tb) {
  const uint8_t attr = state::colours().normalAttr;
  // Every row of the screen in force, whatever its size.
  tui::openPopupAt([] { return tui::placePopup(tui::Rect{helpLeft, 1, helpRight, console::screenRows()}); }, "Help",
                   attr, attr);
  // The path gives way so that the first line, with the record count and the
  // date, stays one line of the popup.
  const console::WindowBounds& w = console::windowBounds();
  const int windowColumns = w.right - w.left + 1;
  const int pathRoom = windowColumns - static_cast<int>(firstLine(tb, "").size());
  const std::vector<std::string> lines =
      structureLines(tb, shortenLeft(codepage::nameToScreen(tb.path), pathRoom));
  showLines(lines);
  tui::closePopup();
}

const std::vector<std::string>& infoLines() {
  static const std::vector<std::string> lines = {
      " VIRELO,  The fastest DBASE file viewer. Version 1.0b",
      " The VIRELO project. Free software under the MIT License.",
      "",
      " The command line, the options and the keys: see README.md.",
      " F6 switches the code page the table's text is shown in.",
      " V: the grid as values that fit, or as stored. C: a column by name.",
      " -: hide the left column, +: show all, F: hold the first column.",
      " Mouse: wheel, click a row, a key label or a list; --no-mouse: off.",
      " o: order by a field or an index, k: seek a key, w: filter, s: summary",
      " Usage:  VIRELO FILE [SEARCHSTRING] [OPTIONS]",
      " Options:  /259  50 line mode for VGA",
      "           /7    Screen in MDA mode",
      "           /E    Exact case on",
      "           /N    Browse off",
      "",
      " E.g.   VIRELO /dbase3/*.DBF",
      "",
      " To print database, use F9 and set \"Print all found\" to Y. Then use F7",
      " to search for empty string.",
      "",
      " Use \x1B\x18\x19\x1A, Home, End , PageUp, PageDown. Also in combination with CTRL",
  };
  return lines;
}

void showInfoScreen() {
  const uint8_t attr = state::colours().normalAttr;
  tui::openPlacedPopup(tui::Rect{4, 2, 76, 24}, "Info", attr, attr);
  showLines(infoLines());
  tui::closePopup();
}

}  // namespace view
