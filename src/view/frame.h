// The viewer's screen frame: row 1 is the status line, row 2 and row
// screenRows - 1 are separators, row screenRows is the key line, and the rows
// between the separators are the data area. Also the status-line helpers that
// the browse and record views share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace view {

// Longest separator; a separator is its first screenColumns - 1 characters.
constexpr int maxSeparator = 92;

// The key line, written whole on the last row.
constexpr std::string_view keyLine =
    "F1=Help  F2=Info  F3=Browse  F4=Goto  F5=Print  F7=Search  F8=Next  F9=Search_C";

// Clears the screen in normalAttr and draws both separators and the key line.
// The record view draws its own name column with its values.
void drawViewFrame();

// `text` (screen bytes) cut from the left with "..." so that it takes at most
// `width` characters; a text that fits is returned as it is.
std::string shortenLeft(std::string_view text, int width);

// Writes the status line's path (tablePath in the screen's code page, shortened
// from the left) right-aligned in `width`, as data. A width below 4 writes nothing.
void writeStatusPath(int width);

// The width the status line leaves for the path when `used` characters stand
// before it: at most `nominal`, and never so much that the line reaches the last
// two columns.
int statusPathWidth(int used, int nominal);

}  // namespace view
