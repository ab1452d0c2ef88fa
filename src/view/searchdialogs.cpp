#include "view/searchdialogs.h"

#include <climits>
#include <cstdint>
#include <string>

#include "state/state.h"
#include "platform/console.h"
#include "table/sort.h"
#include "table/table.h"
#include "tui/toolkit.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace view {
namespace {

constexpr size_t maxAnswer = 15;  // an answer text keeps at most this many characters
constexpr int fieldColumn = 25;   // every field of the conditions dialog begins here

// True for the keys that go back to the field before: Shift-Tab and Up.
bool backKey(int key) { return key == console::keyShiftTab || key == console::keyUp; }

// The first byte of an answer, 0 for an empty one (an answer is never empty).
char firstOf(const std::string& answer) { return answer.empty() ? 0 : answer[0]; }

bool yesNo(char c) { return c == 'Y' || c == 'y' || c == 'N' || c == 'n'; }

// `text` read as a decimal integer with an optional sign. False (and 0) for a
// text that is no such number or does not fit 32 bits; the empty text too.
bool readRecordNumber(const std::string& text, int64_t& value) {
  value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = v;
  return true;
}

// Edits a record number at (fieldColumn, row), starting from `text`; leaves the
// text as typed (cut to 15) in `text`. Returns its value, 0 when it is invalid,
// and whether it was a non-empty invalid text.
int64_t editRecordNumber(int row, std::string& text, bool& invalid) {
  console::gotoXY(fieldColumn, row);
  text = tui::editLine(text, false).substr(0, maxAnswer);
  int64_t value;
  invalid = !readRecordNumber(text, value) && !text.empty();
  return value;
}

// Shows a record number in its field, the rest of the line cleared.
void showRecordNumber(int row, int32_t value) {
  console::gotoXY(fieldColumn, row);
  console::clearToEndOfLine();
  console::writeNumber(value);
}

// Edits a Y/N answer at (fieldColumn, row), offering its first character; an
// empty result keeps the answer. Shows the first character again.
void editAnswer(int row, std::string& answer) {
  console::gotoXY(fieldColumn, row);
  const std::string typed = tui::editLine(answer.substr(0, 1), true);
  if (!typed.empty()) answer = typed.substr(0, maxAnswer);
  console::gotoXY(fieldColumn, row);
  console::writeData(answer.substr(0, 1));
  console::clearToEndOfLine();
}

// The In field answer for field `f` of `t`: its name, or "all" for 0.
std::string fieldShown(const table::Table& t, int f) {
  return f >= 1 && f <= t.tableInfo().fieldCount ? t.field(f).fieldName : std::string("all");
}

// Puts the texts in the form of a regular expression (`on`) or of a text: as
// typed, or shown and matched case-blind. A text that is not to be searched
// for (its pattern empty) stays so.
void useRegex(bool on) {
  view::SearchSettings& s = view::searchSettings();
  if (s.regex == on) return;
  const bool pattern1 = !s.pattern1.empty(), pattern2 = !s.pattern2.empty();
  s.regex = on;
  view::setSearchText1(std::string(s.text1));
  view::setSearchText2(std::string(s.text2));
  if (!pattern1) s.pattern1.clear();
  if (!pattern2) s.pattern2.clear();
}

// Edits the In field answer at (fieldColumn, row): a field's name (any case),
// "all" or "*" for every field; an empty answer keeps the field. False, with
// the name offered again, for a name that is no field of `t`.
bool editInField(const table::Table& t, int row) {
  view::SearchSettings& s = view::searchSettings();
  console::gotoXY(fieldColumn, row);
  std::string typed = tui::editLine(fieldShown(t, s.field), true);
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  std::string upper = typed;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  int f = s.field;
  if (upper == "ALL" || upper == "*")
    f = 0;
  else if (!typed.empty())
    f = table::findField(t, typed);
  const bool known = f != 0 || typed.empty() || upper == "ALL" || upper == "*";
  if (known) s.field = f;
  console::gotoXY(fieldColumn, row);
  console::clearToEndOfLine();
  console::writeData(fieldShown(t, s.field));
  return known;
}

}  // namespace

void enterSearchTexts() {
  view::SearchSettings& s = view::searchSettings();
  const uint8_t attr = state::colours().dialogAttr;
  tui::openPlacedPopup(tui::Rect{5, 19, 60, 22}, "Enter search string(s) ?", attr, attr);
  console::clearWindow();
  tui::setCursorVisible(true);
  console::writeText(" 1: ");
  console::newLine();
  console::writeText(" 2: ");
  console::writeData(s.regex ? s.text2 : codepage::upperText(s.text2, view::searchSettings().ignoreCase));

  for (;;) {
    // Field 1, always from an empty text: what it showed goes first.
    console::gotoXY(5, 1);
    console::clearToEndOfLine();
    const std::string typed = tui::editLine("", true);
    view::setSearchText1(typed);
    console::gotoXY(5, 1);
    console::clearToEndOfLine();
    console::writeData(s.text1);
    if (backKey(tui::lastEditKey())) continue;

    // Field 2, from the text it holds; Enter in field 1 passes over the edit.
    if (tui::lastEditKey() != console::keyEnter) {
      console::gotoXY(5, 2);
      view::setSearchText2(tui::editLine(s.text2, true));
    } else {
      view::setSearchText2(std::string(s.text2));
    }
    console::gotoXY(5, 2);
    console::clearToEndOfLine();
    console::writeData(s.text2);
    if (!backKey(tui::lastEditKey())) break;
  }

  tui::setCursorVisible(false);
  tui::closePopup();
  view::moveLoneText2();
}

void editSearchConditions(const table::Table& t) {
  view::SearchSettings& s = view::searchSettings();
  const int32_t recordCount = t.recordLimit();
  const uint8_t attr = state::colours().dialogAttr;
  tui::openPlacedPopup(tui::Rect{5, 9, 60, 18}, "Search conditions", attr, attr);
  console::clearWindow();
  tui::setCursorVisible(true);

  std::string exactAnswer = s.ignoreCase ? "N" : "Y";
  std::string printAnswer = s.printAllFound ? "Y" : "N";
  std::string skipAnswer = s.skipDeleted ? "Y" : "N";
  std::string regexAnswer = s.regex ? "Y" : "N";
  std::string memoAnswer = s.searchMemos ? "Y" : "N";
  console::writeText("      Exact case [Y/N]: ");
  console::newLine();
  console::writeText("          First record: ");
  console::writeNumber(s.firstRecord);
  console::newLine();
  console::writeText("           Last record: ");
  console::writeNumber(s.lastRecord);
  console::newLine();
  console::writeText(" Print all found [Y/N]: ");
  console::writeData(printAnswer);
  console::newLine();
  console::writeText("    Skip deleted [Y/N]: ");
  console::writeData(skipAnswer);
  console::newLine();
  console::writeText("   Regular expr. [Y/N]: ");
  console::writeData(regexAnswer);
  console::newLine();
  console::writeText("              In field: ");
  console::writeData(fieldShown(t, s.field));
  console::newLine();
  console::writeText("Search memo text [Y/N]: ");
  console::writeData(memoAnswer);

  int field = 1;
  std::string number;  // the text a number field offers
  bool done = false;
  while (!done) {
    switch (field) {
      case 1: {
        editAnswer(1, exactAnswer);
        const char c = firstOf(exactAnswer);
        s.ignoreCase = c == 'N' || c == 'n';
        if (!yesNo(c)) break;  // asked again, offering that character
        if (tui::lastEditKey() == console::keyEnter)
          done = true;
        else
          field = 2;  // Shift-Tab and Up too: there is no field above
        number = std::to_string(s.firstRecord);
        break;
      }
      case 2:
      case 3: {
        bool invalid;
        const int64_t v = editRecordNumber(field, number, invalid);
        int32_t& target = field == 2 ? s.firstRecord : s.lastRecord;
        const int32_t low = field == 2 ? 1 : s.firstRecord;
        int64_t clamped = v > recordCount ? recordCount : v;
        if (clamped < low) clamped = low;
        target = static_cast<int32_t>(clamped);
        showRecordNumber(field, target);
        const int key = tui::lastEditKey();
        if (backKey(key)) {
          --field;
          number = std::to_string(s.firstRecord);
        } else if (key == console::keyEnter) {
          done = true;
        } else if (!invalid) {
          ++field;
          number = std::to_string(s.lastRecord);
        }  // else: asked again, offering the text as typed
        break;
      }
      case 4: {
        editAnswer(4, printAnswer);
        const char c = firstOf(printAnswer);
        s.printAllFound = c == 'Y' || c == 'y';
        if (!yesNo(c)) break;
        if (backKey(tui::lastEditKey())) {
          field = 3;
          number = std::to_string(s.lastRecord);
        } else if (tui::lastEditKey() == console::keyEnter) {
          done = true;
        } else {
          field = 5;
        }
        break;
      }
      case 5: {
        editAnswer(5, skipAnswer);
        const char c = firstOf(skipAnswer);
        s.skipDeleted = c == 'Y' || c == 'y';
        if (!yesNo(c)) break;
        if (backKey(tui::lastEditKey()))
          field = 4;
        else if (tui::lastEditKey() == console::keyEnter)
          done = true;
        else
          field = 6;
        break;
      }
      case 6: {
        editAnswer(6, regexAnswer);
        const char c = firstOf(regexAnswer);
        if (!yesNo(c)) break;
        useRegex(c == 'Y' || c == 'y');
        if (backKey(tui::lastEditKey()))
          field = 5;
        else if (tui::lastEditKey() == console::keyEnter)
          done = true;
        else
          field = 7;
        break;
      }
      case 7: {
        if (!editInField(t, 7)) break;  // asked again
        if (backKey(tui::lastEditKey()))
          field = 6;
        else if (tui::lastEditKey() == console::keyEnter)
          done = true;
        else
          field = 8;
        break;
      }
      default: {
        editAnswer(8, memoAnswer);
        const char c = firstOf(memoAnswer);
        s.searchMemos = c == 'Y' || c == 'y';
        if (!yesNo(c)) break;
        if (backKey(tui::lastEditKey()))
          field = 7;
        else
          done = true;
        break;
      }
    }
  }

  tui::setCursorVisible(false);
  tui::closePopup();
}

}  // namespace view
