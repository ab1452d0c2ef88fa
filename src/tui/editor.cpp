#include "tui/editor.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/console.h"
#include "tui/msgbox.h"
#include "tui/screen.h"

namespace tui {
namespace {

// The editor's state between calls.
struct Editor {
  int lastEditKey = 0;                                 // key that ended the last edit
  uint16_t savedCursorShape = console::normalCursorShape;  // the visible shape
};

Editor E;

// One editLine call.
struct LineEdit {
  std::string text;     // the text as edited so far
  int row;              // the field's window row
  int column;           // the window column before the field's first character
  int pos;              // edit position, 1-based into text; the cursor is at column + pos
  bool insertMode;      // typed characters are inserted (else they overwrite)
  uint16_t entryShape;  // cursor shape found at entry: the overwrite-mode shape
};

constexpr size_t maxInitialText = 255;

// Writes the text from position `from` (1-based) to its end at window column
// `at` of the field's row, clipped at the window's right edge. Returns the column
// after the last character. The field goes straight into its cells, not through
// the console's cursor output: a text longer than the field is cut at the edge
// instead of wrapping onto the row below or scrolling a dialog whose bottom row
// holds the field, and every byte shows as its glyph.
int showFrom(const LineEdit& e, int from, int at) {
  std::string_view rest;
  if (from >= 1 && static_cast<size_t>(from) <= e.text.size())
    rest = std::string_view(e.text).substr(static_cast<size_t>(from) - 1);
  writeDataAt(at, e.row, rest, console::textAttr());
  return at + codepage::textCells(rest);
}

// Positions are bytes; a character of a multi-byte page takes several. The
// position where the character before position p starts (p - 1 past the text's
// end, or in a single-byte page).
int charStartBefore(const LineEdit& e, int p) {
  if (p <= 1) return 1;
  if (static_cast<size_t>(p) > e.text.size() + 1) return p - 1;
  int start = 1;
  for (size_t at = 0; at + 1 < static_cast<size_t>(p);) {
    start = static_cast<int>(at) + 1;
    at += codepage::nextChar(e.text, at).length;
  }
  return start;
}

// The bytes of the character at position p (1 past the text's end).
int charLength(const LineEdit& e, int p) {
  if (p < 1 || static_cast<size_t>(p) > e.text.size()) return 1;
  return static_cast<int>(codepage::nextChar(e.text, static_cast<size_t>(p) - 1).length);
}

// The window column of position p: the cells of the characters before it (a
// position past the text's end one cell each beyond it).
int columnOf(const LineEdit& e, int p) {
  const size_t before = std::min(static_cast<size_t>(p) - 1, e.text.size());
  return e.column + 1 + codepage::textCells(std::string_view(e.text).substr(0, before)) +
         (p - 1 - static_cast<int>(before));
}

// Clears the field's row from window column `at` to the window's right edge.
void clearFrom(const LineEdit& e, int at) {
  const console::WindowBounds& b = console::windowBounds();
  const int width = b.right - b.left + 1;
  writeCharRepeated(at, e.row, width - at + 1, ' ', console::textAttr());
}

// Removes the character at position p (1-based), all its bytes; nothing when p
// is past the end.
void deleteAt(LineEdit& e, int p) {
  if (p >= 1 && static_cast<size_t>(p) <= e.text.size())
    e.text.erase(static_cast<size_t>(p) - 1, static_cast<size_t>(charLength(e, p)));
}

// A typed character: echoed at the cursor, put in place of the one at pos
// (overwrite mode) or before it (insert mode), appended when pos is past the end;
// the text after it is shown again.
// In a multi-byte page a character comes as several keys, one byte each: they
// are always inserted, and the field is shown again from its start.
void takeCharacter(LineEdit& e, uint8_t ch) {
  const bool multi = codepage::multiByte();
  if (!multi)
    writeDataAt(e.column + e.pos, e.row, std::string_view(reinterpret_cast<const char*>(&ch), 1),
                console::textAttr());
  if (!e.insertMode && !multi) deleteAt(e, e.pos);
  const size_t at = std::min(static_cast<size_t>(e.pos) - 1, e.text.size());
  e.text.insert(at, 1, static_cast<char>(ch));
  ++e.pos;
  if (multi)
    clearFrom(e, showFrom(e, 1, e.column + 1));
  else
    showFrom(e, e.pos, e.column + e.pos);
}

// What a named key does to the field (the ending ones do nothing here).
void namedKey(LineEdit& e, int key) {
  switch (key) {
    case console::keyF1:
      messageBox("Use TAB, SHIFT-TAB, ARROWS and ENTER to select", "HELP");
      break;
    case console::keyIns:
      e.insertMode = !e.insertMode;
      setCursorShape(e.insertMode ? console::insertCursorShape : e.entryShape);
      break;
    case console::keyLeft:
      if (e.pos > 1) e.pos = charStartBefore(e, e.pos);
      break;
    case console::keyRight:
      if (e.pos < maxEditPosition) e.pos = std::min(maxEditPosition, e.pos + charLength(e, e.pos));
      break;
    case console::keyDel:
      deleteAt(e, e.pos);
      clearFrom(e, showFrom(e, e.pos, columnOf(e, e.pos)));
      break;
    case console::keyEnd:
      e.pos = static_cast<int>(e.text.size()) + 1;
      break;
    case console::keyHome:
      e.pos = 1;
      break;
    default:
      break;
  }
}

// Tab, Enter, Esc, Shift-Tab, Up and Down.
bool endsEdit(int key) {
  return key == console::keyTab || key == console::keyEnter || key == console::keyEsc ||
         key == console::keyShiftTab || key == console::keyUp || key == console::keyDown;
}

// The text without blanks at its end, then without blanks at its start.
std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);  // all blanks: npos + 1 is 0
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

}  // namespace

void initCursor() {
  E.savedCursorShape = getCursorShape();
  E.lastEditKey = 0;
}

uint16_t savedCursorShape() { return E.savedCursorShape; }

uint16_t getCursorShape() { return console::cursorShape(); }

void setCursorShape(uint16_t shape) { console::setCursorShape(shape); }

void setCursorVisible(bool visible) {
  setCursorShape(visible ? E.savedCursorShape : console::hiddenCursorShape);
}

int lastEditKey() { return E.lastEditKey; }

std::string editLine(std::string_view initial, bool allowAll) {
  LineEdit e{};
  e.text = std::string(initial.substr(0, std::min(initial.size(), maxInitialText)));
  e.insertMode = false;
  e.row = console::whereY();
  e.column = console::whereX() - 1;
  e.pos = 1;
  showFrom(e, 1, e.column + 1);
  e.entryShape = getCursorShape();
  E.lastEditKey = 0;

  int code;
  do {
    console::gotoXY(columnOf(e, e.pos), e.row);
    code = console::readKey();
    if (console::isNamedKey(code)) {
      namedKey(e, code);
    } else if (code == console::keyBackspace) {
      if (e.pos > 1) {
        e.pos = charStartBefore(e, e.pos);
        deleteAt(e, e.pos);
        clearFrom(e, showFrom(e, e.pos, columnOf(e, e.pos)));
      }
    } else if (code != console::keyTab && code != console::keyEnter && code != console::keyEsc) {
      const bool room = e.text.size() < maxEditText;
      if (room && (allowAll || code < 58)) takeCharacter(e, static_cast<uint8_t>(code));
    }
  } while (!endsEdit(code));

  E.lastEditKey = code;
  setCursorShape(e.entryShape);
  return trimmed(e.text);
}

}  // namespace tui
