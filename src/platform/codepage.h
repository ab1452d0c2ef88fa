// Code pages: the characters the table's text shows in its code page (the
// active one), and the way back from typed or named Unicode text to its bytes.
// The program's own drawing is always code page 437 (ownGlyph).
//
// Code page 437 is built in. Others are made with iconv when chosen; bytes
// 0x00-0x1F and 0x7F, the C1 range 0x80-0x9F of the ISO 8859 parts, and every
// byte a code page leaves undefined keep their code page 437 glyphs, so no byte of
// the grid can ever become a terminal control.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace codepage {

// Chooses the code page of the table's text by name: "437", "737", "850",
// "852", "857", "860", "861", "862", "863", "865", "866", "874", "1250" ...
// "1258", "8859-1" ... "8859-16", the double-byte "932", "936", "949", "950",
// or "utf-8" (also "utf8" and "65001", any case). Returns false with a reason in
// `error` for any other name or when iconv cannot convert it; the active code
// page is unchanged then. activeName() is the name as listed here.
bool select(std::string_view name, std::string& error);

// A code page as a value: what a job that works on one table's text holds, so
// that jobs on tables of different pages may run at once. Pages are never
// changed once made; the functions below that take one are safe on any thread.
struct CodePage;
using Page = std::shared_ptr<const CodePage>;

// The page `name` (as select takes it) made without making it active. False,
// with the reason in `error`, as select.
bool makePage(std::string_view name, Page& page, std::string& error);

// The active page, as a value that stays as it is when another is selected.
Page activePage();

// Every name select() takes in its own spelling ("437", "737", ..., "8859-16",
// "932", ..., "utf-8"), in the order a list shows them. 8859-12 was never made.
const std::vector<std::string>& pageNames();

// True when `name` is one of pageNames() (spelled as listed).
bool isPageName(std::string_view name);

// The characters of bytes 0x80-0xFF of the single-byte page `name` (a name of
// pageNames() other than UTF-8 and the double-byte pages), without making it
// active: glyphs[b - 0x80] is byte b's character, 0 where the page defines none
// or where it stands for a control (the C1 range of the ISO 8859 parts). False
// for any other name or when iconv cannot convert the page.
bool highGlyphsOf(std::string_view name, std::array<char32_t, 128>& glyphs);

// The name of the active code page ("437" at start).
const std::string& activeName();

// True when the active code page writes some characters with more than one byte
// (UTF-8, and the double-byte pages 932, 936, 949, 950).
bool multiByte();

// multiByte and activeName for the code page `page`.
bool multiByte(const CodePage& page);
const std::string& pageName(const CodePage& page);

// The code page 437 glyph of byte b, whatever the active code page: what the
// program's own drawing (frames, bars, arrows, marks) always shows.
char32_t ownGlyph(unsigned char b);

// One character of text in the active code page, as the screen shows it.
struct TextChar {
  size_t length;   // bytes it takes, at least 1
  char32_t glyph;  // what it shows: never 0, never a control character
  int cells;       // cells it takes: 1, or 2 for an east-Asian wide character
};

// The character of `text` that starts at byte `pos` (pos < text.size()). In a
// single-byte page every byte is one character, shown as glyph() gives it. In a
// multi-byte page a valid sequence is one character; a byte that starts none (an
// invalid, truncated or cut sequence, or one that stands for a control) is a
// character of its own showing its code page 437 glyph. A character never takes
// more cells than bytes.
TextChar nextChar(std::string_view text, size_t pos);

// nextChar in the code page `page`.
TextChar nextChar(const CodePage& page, std::string_view text, size_t pos);

// The cells `text` takes on the screen, character by character.
int textCells(std::string_view text);

// The upper-case letter of a letter of the code pages here (Latin, Greek,
// Cyrillic), or cp itself. Simple one-to-one mapping: "ß" stays "ß".
char32_t upperCase(char32_t cp);

// Each byte's upper-case letter in the active code page: from 0x80 up, the byte
// of its glyph's upper case when the page itself has one (ü to Ü in 437 and 850,
// я to Я in 866, ő to Ő in 852, ı to I in 8859-9); every other byte itself, and
// every byte of UTF-8 and the double-byte pages. What codepage::setCaseFold takes.
std::array<uint8_t, 256> upperBytes();

// upperBytes in the code page `page`.
std::array<uint8_t, 256> upperBytes(const CodePage& page);

// True for the east-Asian wide characters, which take two cells.
bool isWide(char32_t cp);

// The Unicode code point shown for byte b in the active code page. Never a
// control character: byte 0 is a blank, 0x01 is U+263A, 0x1B is U+2190, ...
char32_t glyph(unsigned char b);

// The byte of the active code page whose glyph is `cp`, or -1 when there is none.
// Printable ASCII maps to itself.
int byteFor(char32_t cp);

// Text in the active code page as UTF-8: each character of nextChar() as its
// glyph (so a control byte becomes its code page 437 picture, never a control).
// This is how a field's bytes become UTF-8 anywhere outside the screen.
std::string toUtf8(std::string_view bytes);

// toUtf8 in the code page `page`.
std::string toUtf8(const CodePage& page, std::string_view bytes);

// One character as UTF-8.
std::string glyphToUtf8(char32_t cp);

// UTF-8 text as bytes of the active code page. Returns false (and leaves `out`
// partly filled) when the text is not valid UTF-8 or holds a character the code
// page lacks.
bool fromUtf8(std::string_view utf8, std::string& out);

// fromUtf8 into the code page `page`.
bool fromUtf8(const CodePage& page, std::string_view utf8, std::string& out);

// The bytes of one typed character in the active code page (one byte, or two
// to four in a multi-byte page). False when the page lacks it.
bool encodeChar(char32_t cp, std::string& out);

// A file name or path (bytes in the locale's encoding, UTF-8 here) as shown on
// the screen: each character that the code page has becomes its byte; every other
// character, and every byte of invalid UTF-8, becomes "?".
std::string nameToScreen(std::string_view name);

// nameToScreen in the code page `page`.
std::string nameToScreen(const CodePage& page, std::string_view name);

}  // namespace codepage
