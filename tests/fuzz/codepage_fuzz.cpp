// The code page target: any bytes as text of one of the code pages, decoded a
// character at a time as the screen shows them and as UTF-8. No character may
// show as a control or take more cells than bytes, the UTF-8 form must be valid
// and free of controls, and typed characters must come back to bytes.
//
// Input: the code page (a byte, modulo the pages listed), then the text. The
// page stays chosen afterwards, so that a run of inputs of one page chooses it once.
#include <algorithm>

#include "fuzz/fuzz.h"
#include "platform/codepage.h"
#include "table/codepage_choice.h"

namespace fuzz {
namespace {

constexpr const char* pages[] = {"437",    "737",    "850",    "852",  "857",  "860",  "861",  "862",
                                 "863",    "865",    "866",    "874",  "1250", "1251", "1252", "1253",
                                 "1254",   "1255",   "1256",   "1257", "1258", "8859-1", "8859-2",
                                 "8859-5", "8859-7", "8859-15", "932", "936",  "949",  "950",  "utf-8"};

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

void codepageDecoding(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t first = size > 0 ? data[0] : 0;
  const char* page = pages[takeFront(in) % std::size(pages)];
  const std::string text = takeText(in, in.size);
  std::string error;

  // The table's page as the .cpg text, the driver byte or the records choose it:
  // a page named is one that can be chosen, and UTF-8 is judged as validUtf8 does.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (const std::string& named : {table::pageOfCpgText(text), table::pageOfDriver(first)})
    if (!named.empty()) check(codepage::select(named, error), "a page named for a table cannot be chosen");
  const bool high = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  check(table::looksLikeUtf8(bytes, text.size(), false) == (high && validUtf8(text, true)),
        "UTF-8 detection differs from validUtf8");
  const table::PageChoice choice =
      table::choosePage("", first & 1, text, first, bytes, text.size(), first & 2);
  check(!table::pageLine(choice).empty(), "no line for a page choice");
  (void)table::chooseForTable(writeTable(text), "", static_cast<uint16_t>(text.size() / 2));

  if (codepage::activeName() != page && !codepage::select(page, error)) return;  // iconv lacks it

  int cells = 0;
  for (size_t pos = 0; pos < text.size();) {
    const codepage::TextChar c = codepage::nextChar(text, pos);
    check(c.length >= 1 && pos + c.length <= text.size(), "a character outside its text");
    check(c.glyph != 0 && !control(c.glyph), "a character shows as a control");
    check(c.cells >= 1 && c.cells <= 2 && static_cast<size_t>(c.cells) <= c.length,
          "a character takes more cells than bytes");
    std::string typed;
    if (codepage::encodeChar(c.glyph, typed)) check(!typed.empty() && typed.size() <= 4, "a typed character's bytes");
    cells += c.cells;
    pos += c.length;
  }
  check(codepage::textCells(text) == cells, "textCells differs from the characters' cells");

  const std::string utf8 = codepage::toUtf8(text);
  check(validUtf8(utf8, false), "a text's UTF-8 form is invalid or holds a control");
  std::string back;
  (void)codepage::fromUtf8(utf8, back);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t g = codepage::glyph(static_cast<unsigned char>(text[i]));
    check(g != 0 && !control(g), "a byte's glyph is a control");
    const int b = codepage::byteFor(g);
    check(b >= -1 && b <= 255, "a glyph's byte out of range");
  }
  const std::string named = codepage::nameToScreen(text);
  check(named.size() <= text.size() * 4, "a shown name longer than its bytes allow");
}

}  // namespace fuzz
