// Code pages: the glyph each byte of the screen's code page shows, and the way
// back from typed or named Unicode text to those bytes.
//
// Code page 437 is built in. Others are made with iconv at start-up; bytes
// 0x00-0x1F and 0x7F, the C1 range 0x80-0x9F of the ISO 8859 parts, and every
// byte a code page leaves undefined keep their code page 437 glyphs, so no byte of
// the grid can ever become a terminal control.
#pragma once

#include <string>
#include <string_view>

namespace codepage {

// Chooses the screen's code page by name: "437", "850", "852", "857", "860",
// "863", "865", "866", "1250", "1251", "1252", "1253", "1254", "1257", or
// "8859-1" ... "8859-16". Returns false with a reason in `error` for any other
// name or when iconv cannot convert it; the active code page is unchanged then.
bool select(std::string_view name, std::string& error);

// The name of the active code page ("437" at start).
const std::string& activeName();

// The Unicode code point shown for byte b in the active code page. Never a
// control character: byte 0 is a blank, 0x01 is U+263A, 0x1B is U+2190, ...
char32_t glyph(unsigned char b);

// The byte of the active code page whose glyph is `cp`, or -1 when there is none.
// Printable ASCII maps to itself.
int byteFor(char32_t cp);

// Bytes of the active code page as UTF-8 glyphs.
std::string toUtf8(std::string_view bytes);

// UTF-8 text as bytes of the active code page. Returns false (and leaves `out`
// partly filled) when the text is not valid UTF-8 or holds a character the code
// page lacks.
bool fromUtf8(std::string_view utf8, std::string& out);

// A file name or path (bytes in the locale's encoding, UTF-8 here) as shown on
// the screen: each character that the code page has becomes its byte; every other
// character, and every byte of invalid UTF-8, becomes "?".
std::string nameToScreen(std::string_view name);

}  // namespace codepage
