// The one-line input field of the dialogs, and the hardware cursor shape: read,
// set, shown and hidden, and the insert-mode shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// Longest text a typed character can make, and the edit position Right stops at
// (it does not depend on the text's length: the cursor can stand beyond it).
constexpr size_t maxEditText = 71;
constexpr int maxEditPosition = 50;

// Notes the cursor shape in force as the visible shape (savedCursorShape) and sets
// lastEditKey to 0. For start-up, before any setCursorVisible.
void initCursor();

// The visible cursor shape noted by initCursor.
uint16_t savedCursorShape();

// The cursor shape in force (first scan line high, last low).
uint16_t getCursorShape();

// Sets the cursor shape: console::hiddenCursorShape hides the cursor,
// console::insertCursorShape is the insert-mode block.
void setCursorShape(uint16_t shape);

// true: the shape noted at start-up; false: the hidden shape.
void setCursorVisible(bool visible);

// Edits `initial` (its first 255 characters) in a field that starts at the
// cursor and runs to the active window's right edge, in the text attribute in
// force, and returns the edited text with blanks removed at its end and its start.
// REQUIRES: the caller has placed the cursor where the field begins, set the
// field's attribute and shown the cursor.
// Keys: a character is typed over the one at the edit position (overwrite mode,
// the start) or inserted (after Ins, which sets the insert cursor shape; Ins
// again sets back the shape found at entry); only while the text holds at most
// 70 characters, and with allowAll false only codes below 58 (digits, blank,
// punctuation 33-47, control codes). Left, Right (up to position 50, also past
// the text's end), Home, End, Del and Backspace move and delete; F1 shows a help
// box and leaves the field as it was. Tab, Enter, Esc, Shift-Tab, Up and Down end
// the edit; lastEditKey then holds the key (console::keyTab, keyEnter, keyEsc,
// keyShiftTab, keyUp or keyDown). The cursor shape found at entry is set again at the end.
// Nothing is ever written outside the field: a text longer than the field is cut
// at the window's right edge on the screen, never wrapped.
std::string editLine(std::string_view initial, bool allowAll);

// The code of the key that ended the last editLine (0 while one runs or before
// the first).
int lastEditKey();

}  // namespace tui
