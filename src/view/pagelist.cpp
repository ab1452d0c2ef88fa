/*
 * Shows the code pages in a popup list and returns the name of the one chosen, leaving the switch
 * to the caller. The names come from the codepage module; a table here adds the words that are
 * both shown beside them and searched by typing. One PageList holds the state of a run, and each
 * pass of the loop fits it to the window, draws it and then lets one key change it. Nothing is
 * kept between runs.
 */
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

// The longest line made from the table below, 8859-16 with its word, takes 3 + 7 + 1 + 25 = 36
// cells, so it fits uncut.
constexpr int listWidth = 40;  // cells of a line inside the frame

// What each page is, by its listed name.
struct PageWord {
  const char* name;  // as codepage::pageNames() lists it
  const char* word;  // its script or region, and its family
};

// Names must be spelled exactly as the codepage module lists them. A page without an entry here is
// still listed and can be chosen, but shows no word and is found by its name only.
constexpr PageWord pageWords[] = {
    {"437", "United States (DOS)"},        {"737", "Greek (DOS)"},
    {"850", "Western European (DOS)"},     {"852", "Central European (DOS)"},
    {"857", "Turkish (DOS)"},              {"860", "Portuguese (DOS)"},
    {"861", "Icelandic (DOS)"},            {"862", "Hebrew (DOS)"},
    {"863", "French Canadian (DOS)"},      {"865", "Nordic (DOS)"},
    {"866", "Cyrillic (DOS)"},             {"874", "Thai (Windows)"},
    {"1250", "Central European (Windows)"}, {"1251", "Cyrillic (Windows)"},
    {"1252", "Western European (Windows)"}, {"1253", "Greek (Windows)"},
    {"1254", "Turkish (Windows)"},         {"1255", "Hebrew (Windows)"},
    {"1256", "Arabic (Windows)"},          {"1257", "Baltic (Windows)"},
    {"1258", "Vietnamese (Windows)"},      {"8859-1", "Western European (ISO)"},
    {"8859-2", "Central European (ISO)"},  {"8859-3", "South European (ISO)"},
    {"8859-4", "North European (ISO)"},    {"8859-5", "Cyrillic (ISO)"},
    {"8859-6", "Arabic (ISO)"},            {"8859-7", "Greek (ISO)"},
    {"8859-8", "Hebrew (ISO)"},            {"8859-9", "Turkish (ISO)"},
    {"8859-10", "Nordic (ISO)"},           {"8859-11", "Thai (ISO)"},
    {"8859-13", "Baltic (ISO)"},           {"8859-14", "Celtic (ISO)"},
    {"8859-15", "Western European (ISO)"}, {"8859-16", "South-East European (ISO)"},
    {"932", "Japanese (Shift JIS)"},       {"936", "Chinese Simplified (GBK)"},
    {"949", "Korean (Unified Hangul)"},    {"950", "Chinese Traditional (Big5)"},
    {"utf-8", "Unicode (UTF-8)"},
};

// One run of the list.
struct PageList {
  std::vector<std::string> names;  // the pages, in list order
  std::string current;             // the page in force
  int selected = 0;                // index under the bar
  int top = 0;                     // index on the first line
  int rows = 1;                    // lines the window holds
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only a to z are folded. An empty `typed` would fit everything; the callers add a character
// before they search.
bool startsWith(std::string_view text, const std::string& typed) {
  if (typed.size() > text.size()) return false;
  for (size_t k = 0; k < typed.size(); ++k)
    if (upper(text[k]) != upper(typed[k])) return false;
  return true;
}

// The next page from index `from` on (round the end) whose name or word starts
// with `typed`; -1 for none.
int nextMatch(const PageList& l, int from, const std::string& typed) {
  // Name and word are tried page by page, so the nearest page wins whichever of the two fits: 125
  // finds 1250 to 1258 by name, cy the Cyrillic pages by word.
  const int count = static_cast<int>(l.names.size());
  for (int k = 0; k < count; ++k) {
    const int i = (from + k) % count;
    const std::string& name = l.names[static_cast<size_t>(i)];
    if (startsWith(name, typed) || startsWith(pageWord(name), typed)) return i;
  }
  return -1;
}

// The star and the bar are independent: the star stays on the page in force while the bar's colour
// follows `selected`.
void drawLines(const PageList& l) {
  const state::ColourScheme& c = state::colours();
  for (int r = 0; r < l.rows; ++r) {
    const int i = l.top + r;
    std::string line;
    if (i < static_cast<int>(l.names.size()))
      line = (l.names[static_cast<size_t>(i)] == l.current ? " * " : "   ") + l.names[static_cast<size_t>(i)] + " " +
             std::string(pageWord(l.names[static_cast<size_t>(i)]));
    // Every row is written at full width, blank past the last page, so nothing of the previous
    // drawing stays behind after a scroll.
    line.resize(listWidth, ' ');
    tui::writeTextAt(1, r + 1, line, i == l.selected ? c.hitAttr : c.dialogAttr);
  }
}

}  // namespace

// The result points into the constant table, so it stays valid after `name` is gone.
std::string_view pageWord(std::string_view name) {
  for (const PageWord& p : pageWords)
    if (name == p.name) return p.word;
  return "";
}

std::string choosePageFromList(const std::string& current) {
  PageList l;
  l.names = codepage::pageNames();
  l.current = current;
  const auto at = std::find(l.names.begin(), l.names.end(), current);
  // A page that is not in the list puts the bar on the first entry, and then no line carries the
  // star.
  l.selected = at == l.names.end() ? 0 : static_cast<int>(at - l.names.begin());
  const state::ColourScheme& c = state::colours();
  tui::openPlacedPopup(tui::Rect{34, 3, 34 + listWidth + 1, 22}, "Code page", c.dialogAttr, c.dialogAttr);
  // A reference to the bounds in force, read again on each pass; a copy would miss a resize.
  const console::WindowBounds& w = console::windowBounds();
  const int count = static_cast<int>(l.names.size());
  std::string chosen;
  std::string typed;
  for (;;) {
    l.rows = std::max(1, w.bottom - w.top + 1);  // a resize may change them
    // Moves `top` only when the bar would leave the window: with top 10 and the bar moved up to 7,
    // the upper bound pulls top to 7.
    l.top = std::clamp(l.top, std::max(0, l.selected - l.rows + 1), l.selected);
    drawLines(l);
    console::gotoXY(1, l.selected - l.top + 1);
    const int key = console::readKey();
    if (key == console::keyEnter) {
      chosen = l.names[static_cast<size_t>(l.selected)];
      break;
    }
    if (key == console::keyEsc) break;
    if (key == console::keyClick) {
      // A click on a line chooses it.
      const console::CellPoint p = console::lastClick();
      const int line = p.row - 1 - w.top;
      if (p.column - 1 >= w.left && p.column - 1 <= w.right && line >= 0 && line < l.rows && l.top + line < count) {
        l.selected = l.top + line;
        chosen = l.names[static_cast<size_t>(l.selected)];
        break;
      }
    }
    if (key == console::keyWheelUp) l.selected = std::max(0, l.selected - 3);
    if (key == console::keyWheelDown) l.selected = std::min(count - 1, l.selected + 3);
    if (key == console::keyUp) l.selected = std::max(0, l.selected - 1);
    if (key == console::keyDown) l.selected = std::min(count - 1, l.selected + 1);
    if (key == console::keyPgUp) l.selected = std::max(0, l.selected - l.rows);
    if (key == console::keyPgDn) l.selected = std::min(count - 1, l.selected + l.rows);
    if (key == console::keyHome) l.selected = 0;
    if (key == console::keyEnd) l.selected = count - 1;
    // Shortens the typed text without moving the bar; the next character is added to what is left.
    if (key == console::keyBackspace && !typed.empty()) typed.pop_back();
    if (key > ' ' && key < 127) {
      // What was typed so far, from the bar on; a fresh start from the next page when it fits none.
      typed += static_cast<char>(key);
      // Searching from the bar itself lets a longer text keep its page: after 85 has found 850, a
      // 2 makes 852 and moves on to that page.
      int at = nextMatch(l, l.selected, typed);
      if (at < 0) {
        // A second g makes gg, which fits no page, so g alone is sought from the page after the
        // bar and steps through the Greek ones. The remainder takes a bar on the last page round
        // to the first.
        typed = std::string(1, static_cast<char>(key));
        at = nextMatch(l, (l.selected + 1) % count, typed);
      }
      if (at >= 0) l.selected = at;
    } else if (key != console::keyBackspace) {
      // Moving the bar starts the typing afresh. So does a blank, which means a word is matched
      // only up to its first blank.
      typed.clear();
    }
  }
  // Enter, Esc and a click all leave the loop by break, so the popup is closed here on every way
  // out; after Esc `chosen` is still empty.
  tui::closePopup();
  return chosen;
}

}  // namespace view
