// The viewer's screen frame: row 1 is the status line, row 2 and row
// screenRows - 1 are separators, row screenRows is the key line, and the rows
// between the separators are the data area. Also the status line itself, which
// the browse and record views fill.
//
// The frame spans the screen on every size: the separators and the key line end
// in column screenColumns - 1 and the status line's path in column
// screenColumns - 2, as on 80 columns, where every piece is the 80 x 25 layout
// to the cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace view {

// The key line of an 80-column screen.
constexpr std::string_view keyLine =
    "F1=Help  F2=Info  F3=Browse  F4=Goto  F5=Print  F7=Search  F8=Next  F9=Search_C";

// The key line for a screen `columns` wide, ending in column columns - 1: from
// 100 columns on every key the views take, F6, F10 and the letters too: in whole
// words from 143 columns ("F1=Help ... F6=Codepage ... F9/F10=Conditions
// V=Values C=Column -=Hide +=Show F=Hold O=Order K=Seek"), with shorter words
// for the F keys from 131 ("F6=Page F7=Find ... F9/F10=Cond"), and from 100 as
// "1Help ... 6Page ... 9/10Cond Values Column -Hide +Show Fix Order Key" (each
// entry starts with its key); from 79 to 99 columns the form above, below that
// "1Help 2Info 3View 4Goto 5Print 7Find 8Next 9Cond", and where even that does
// not fit "1Help2Info3View4Go5Prn7Find8Next9Cond". The blanks between the
// entries of all but the last form widen evenly to fill the line; the last form
// is cut only on a screen narrower than it.
std::string keyLineFor(int columns);

// The key a click on column `column` (from 1) of the key line of a screen
// `columns` wide presses: the F key or letter of the entry there; 0 between
// entries and past the line.
int keyAtColumn(int columns, int column);

// The separators' character, "─".
constexpr uint8_t separatorChar = 196;

// Clears the screen in normalAttr and draws both separators and the key line.
// The record view draws its own name column with its values.
void drawViewFrame();

// `text` (screen bytes) cut from the left with "..." so that it takes at most
// `width` characters; a text that fits is returned as it is.
std::string shortenLeft(std::string_view text, int width);

// n right-aligned in `width` (a wider number is written whole).
std::string numberText(int64_t n, int width);

// Writes the status line on row 1 of the screen in normalAttr: `lead` (the
// program's own text), then the table's path in the screen's code page right-aligned
// to end in column screenColumns - 2, shortened from the left so that at least
// one blank stands before it (left out when fewer than four columns remain).
// The line is cut before the last two columns, so it never wraps whatever it
// holds; the rest of row 1 is blank. The cursor is left on row 1 after the text.
// REQUIRES: the window is the whole screen.
void writeStatusLine(std::string_view lead, std::string_view tablePath);

}  // namespace view
