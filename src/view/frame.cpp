#include "view/frame.h"

#include <algorithm>
#include <array>
#include <span>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "tui/screen.h"
#include "view/viewstate.h"

namespace view {
namespace {


// One form of the key line: its entries and the blanks between them.
struct KeyForm {
  std::span<const std::string_view> entries;  // in key order
  int gap;                                    // blanks between two entries at the least
  bool widens;                                // the gaps grow to fill the line
  int fromColumns;                            // the screens it is for start this wide
};

// The wide forms name every key the views take: the F keys, F6 and F10 among
// them, and the letters. The longest in whole words; the next with shorter words
// for the F keys; the compact one (from 100 columns) names the F keys as the
// brief form does and each letter by a word that starts with it. Only the
// widest screens have room for the filter and summary keys as well.
constexpr std::string_view everyKeyAndFilter[] = {"F1=Help",  "F2=Info",     "F3=View",   "F4=Goto",  "F5=Print",
                                                  "F6=Codepage", "F7=Search", "F8=Next", "F9/F10=Conditions",
                                                  "V=Values", "C=Column",    "-=Hide",    "+=Show",   "F=Hold",
                                                  "O=Order",  "K=Seek",      "W=Filter",  "S=Summary"};
constexpr std::string_view everyKey[] = {"F1=Help",  "F2=Info",     "F3=View",   "F4=Goto",  "F5=Print",
                                         "F6=Codepage", "F7=Search", "F8=Next", "F9/F10=Conditions",
                                         "V=Values", "C=Column",    "-=Hide",    "+=Show",   "F=Hold",
                                         "O=Order",  "K=Seek"};
constexpr std::string_view shortWords[] = {"F1=Help",  "F2=Info",  "F3=View", "F4=Goto", "F5=Print", "F6=Page",
                                           "F7=Find",  "F8=Next",  "F9/F10=Cond", "V=Values", "C=Column",
                                           "-=Hide",   "+=Show",   "F=Hold",  "O=Order", "K=Seek"};
constexpr std::string_view compact[] = {"1Help",  "2Info",  "3View", "4Goto", "5Print", "6Page",
                                        "7Find",  "8Next",  "9/10Cond", "Values", "Column", "-Hide",
                                        "+Show",  "Fix",    "Order", "Key"};
constexpr std::string_view full[] = {"F1=Help",  "F2=Info",   "F3=Browse", "F4=Goto",
                                     "F5=Print", "F7=Search", "F8=Next",   "F9=Search_C"};
constexpr std::string_view brief[] = {"1Help", "2Info", "3View", "4Goto", "5Print", "7Find", "8Next", "9Cond"};
constexpr std::string_view packed[] = {"1Help", "2Info", "3View", "4Go", "5Prn", "7Find", "8Next", "9Cond"};

// Longest first; the first that fits the screen and is for it is taken.
constexpr KeyForm keyForms[] = {
    {everyKeyAndFilter, 1, true, 100}, {everyKey, 1, true, 100}, {shortWords, 1, true, 100}, {compact, 1, true, 100},
    {full, 2, true, 0},       {brief, 1, true, 0},        {packed, 0, false, 0},
};

int formLength(const KeyForm& form) {
  int n = form.gap * static_cast<int>(form.entries.size() - 1);
  for (std::string_view e : form.entries) n += static_cast<int>(e.size());
  return n;
}

}  // namespace

std::string keyLineFor(int columns) {
  const KeyForm* form = &keyForms[std::size(keyForms) - 1];
  for (const KeyForm& f : keyForms) {
    // A wide form ends a column before the screen's edge, as the separators do.
    const int room = f.fromColumns > 0 ? columns - 1 : columns;
    if (formLength(f) <= room && columns >= f.fromColumns) {
      form = &f;
      break;
    }
  }
  // Extra blanks spread over the gaps so that the line ends in column columns - 1.
  const int gaps = static_cast<int>(form->entries.size()) - 1;
  const int extra = form->widens ? std::max(0, columns - 1 - formLength(*form)) : 0;
  std::string line;
  for (int i = 0; i <= gaps; ++i) {
    line += form->entries[static_cast<size_t>(i)];
    if (i < gaps)
      line.append(static_cast<size_t>(form->gap + extra * (i + 1) / gaps - extra * i / gaps), ' ');
  }
  return line.substr(0, static_cast<size_t>(std::max(columns, 0)));
}

namespace {

// The key an entry of the key line names: "F9/F10=Conditions", "9/10Cond" and
// "9Cond" F9, "V=Values" and "Values" v (a letter's entry starts with it).
int keyOfEntry(std::string_view e) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (e.size() >= 2 && e[0] == 'F' && digit(e[1])) {
    const int n = e.size() >= 3 && digit(e[2]) ? (e[1] - '0') * 10 + (e[2] - '0') : e[1] - '0';
    return n >= 1 && n <= 10 ? console::keyF1 + n - 1 : 0;
  }
  if (!e.empty() && digit(e[0])) return e[0] == '0' ? console::keyF10 : console::keyF1 + e[0] - '1';
  if (e.empty()) return 0;
  return e[0] >= 'A' && e[0] <= 'Z' ? e[0] - 'A' + 'a' : static_cast<unsigned char>(e[0]);
}

}  // namespace

int keyAtColumn(int columns, int column) {
  const std::string line = keyLineFor(columns);
  if (column < 1 || column > static_cast<int>(line.size())) return 0;
  const size_t at = static_cast<size_t>(column - 1);
  if (line[at] == ' ') return 0;
  const size_t from = line.rfind(' ', at);
  const size_t start = from == std::string::npos ? 0 : from + 1;
  const size_t end = line.find(' ', at);
  // The packed form has no blanks: each entry starts with its digit.
  std::string_view entry(line.data() + start, (end == std::string::npos ? line.size() : end) - start);
  if (entry.size() > 12 && entry.find('=') == std::string::npos) {
    size_t s = at;
    while (s > start && !(line[s] >= '0' && line[s] <= '9')) --s;
    return keyOfEntry(std::string_view(line).substr(s, 1));
  }
  return keyOfEntry(entry);
}

void drawViewFrame() {
  const int columns = state::screen().screenColumns;
  const int rows = state::screen().screenRows;
  const uint8_t attr = state::colours().normalAttr;
  console::setTextAttr(attr);
  console::clearWindow();
  // Straight into the cells: nothing here can wrap or scroll the frame.
  tui::writeCharRepeated(1, 2, columns - 1, separatorChar, attr);
  tui::writeCharRepeated(1, rows - 1, columns - 1, separatorChar, attr);
  const std::string keys = keyLineFor(columns);
  tui::writeTextAt(1, rows, keys, attr);
  console::gotoXY(std::min(static_cast<int>(keys.size()) + 1, columns), rows);
}

std::string shortenLeft(std::string_view text, int width) {
  if (width < 0) width = 0;
  if (static_cast<int>(text.size()) <= width) return std::string(text);
  if (width <= 3) return std::string(static_cast<size_t>(width), '.');
  return "..." + std::string(text.substr(text.size() - static_cast<size_t>(width - 3)));
}

std::string numberText(int64_t n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

void writeStatusLine(std::string_view lead, std::string_view tablePath) {
  const int columns = state::screen().screenColumns;
  const int room = std::max(0, columns - 2);  // the last two columns stay blank
  std::string full(lead);
  const ViewState& v = viewState();
  // Another order than the file's: the record the row is, then the order's name.
  if (!v.order.natural() && v.currentRecord >= 1 && table::rowsUpTo(v.order, 0, v.currentRecord) >= v.currentRecord)
    full += "  record " + std::to_string(table::recordOf(v.order, v.currentRecord));
  if (!v.order.name.empty()) full += "  " + v.order.name;
  std::string line(full.substr(0, std::min(full.size(), static_cast<size_t>(room))));
  const int pathWidth = room - static_cast<int>(line.size());
  if (pathWidth >= 4) {
    const std::string path = shortenLeft(codepage::nameToScreen(tablePath), pathWidth - 1);
    line.append(static_cast<size_t>(pathWidth) - path.size(), ' ');
    line += path;
  }
  const uint8_t attr = state::colours().normalAttr;
  console::setTextAttr(attr);
  tui::writeCharRepeated(1, 1, columns, ' ', attr);
  tui::writeDataAt(1, 1, line, attr);  // the path is a name from outside
  console::gotoXY(static_cast<int>(line.size()) + 1, 1);
}

}  // namespace view
