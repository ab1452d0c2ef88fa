#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// Every test leaves code page 437 in force, as the program starts.
class CodepageTest : public ::testing::Test {
 protected:
  void TearDown() override { use("437"); }
  static void use(const char* name) {
    std::string error;
    ASSERT_TRUE(codepage::select(name, error)) << name << ": " << error;
  }
};

// Controls, and the format marks (U+200E, U+200F, ...) that steer a terminal's text direction.
bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

const char* const allPages[] = {"437",    "850",    "852",    "857",    "860",    "863",
                                "865",    "866",    "1250",   "1251",   "1252",   "1253",
                                "1254",   "1257",   "8859-1", "8859-2", "8859-3", "8859-4",
                                "8859-5", "8859-6", "8859-7", "8859-8", "8859-9", "8859-10",
                                "8859-11", "8859-13", "8859-14", "8859-15", "8859-16",
                                "737",    "861",    "862",    "874",    "1255",   "1256",
                                "1258"};

TEST_F(CodepageTest, Cp437KnownGlyphs) {
  const struct {
    unsigned char byte;
    char32_t cp;
  } cases[] = {{0x00, 0x0020}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x0D, 0x266A},
               {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x41, 'A'},    {0x7F, 0x2302}, {0x81, 0x00FC},
               {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xCD, 0x2550},
               {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  EXPECT_EQ(codepage::activeName(), "437");
  for (const auto& c : cases) EXPECT_EQ(codepage::glyph(c.byte), c.cp) << std::hex << int(c.byte);
}

// The upper half must agree with the system's own table of code page 437.
TEST_F(CodepageTest, Cp437UpperHalfMatchesIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b < 0x100; ++b) {
    char in[1] = {static_cast<char>(b)};
    unsigned char out[4];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = 4;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1));
    const char32_t cp = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    EXPECT_EQ(codepage::glyph(static_cast<unsigned char>(b)), cp) << std::hex << b;
  }
  iconv_close(cd);
}

// In every page: no byte shows as a control, the control range keeps its 437
// pictures, printable ASCII is itself, and byteFor finds a byte showing the glyph.
TEST_F(CodepageTest, EveryPageIsSafeAndReversible) {
  for (const char* page : allPages) {
    SCOPED_TRACE(page);
    use(page);
    EXPECT_EQ(codepage::activeName(), page);
    EXPECT_EQ(codepage::glyph(0x1B), 0x2190u);
    EXPECT_EQ(codepage::glyph(0x7F), 0x2302u);
    for (int b = 0; b < 256; ++b) {
      const char32_t g = codepage::glyph(static_cast<unsigned char>(b));
      EXPECT_FALSE(isControl(g)) << std::hex << b;
      if (b >= 0x20 && b < 0x7F) {
        EXPECT_EQ(g, static_cast<char32_t>(b));
      }
      const int back = codepage::byteFor(g);
      ASSERT_GE(back, 0) << std::hex << b;
      EXPECT_EQ(codepage::glyph(static_cast<unsigned char>(back)), g) << std::hex << b;
    }
  }
}

TEST_F(CodepageTest, Cp437ByteForIsExactForUniqueGlyphs) {
  for (int b = 1; b < 256; ++b)  // byte 0 is a blank like 0x20
    EXPECT_EQ(codepage::byteFor(codepage::glyph(static_cast<unsigned char>(b))), b) << b;
  EXPECT_EQ(codepage::byteFor(U' '), 0x20);
  EXPECT_EQ(codepage::byteFor(0x20AC), -1);  // €
  EXPECT_EQ(codepage::byteFor(0x0009), -1);  // a control is no glyph
}

TEST_F(CodepageTest, OtherPagesSpotChecks) {
  const struct {
    const char* page;
    unsigned char byte;
    char32_t cp;
  } cases[] = {
      {"850", 0x82, 0x00E9},    {"850", 0x9B, 0x00F8},    {"850", 0xD5, 0x0131},
      {"866", 0x80, 0x0410},    {"1252", 0xE9, 0x00E9},   {"1252", 0x80, 0x20AC},
      {"1252", 0x81, 0x00FC},   // undefined in 1252: the 437 glyph
      {"1253", 0xAA, 0x00AC},   // undefined in 1253
      {"8859-1", 0xE9, 0x00E9}, {"8859-1", 0x85, 0x00E0},  // C1 range: the 437 glyph
      {"8859-1", 0xA0, 0x00A0}, {"8859-2", 0xB1, 0x0105},  {"8859-15", 0xA4, 0x20AC},
      {"8859-3", 0xA5, 0x00D1}, // undefined in 8859-3
      {"8859-8", 0xFD, 0x00B2},  // the left-to-right mark stays the 437 glyph
  };
  for (const auto& c : cases) {
    use(c.page);
    EXPECT_EQ(codepage::glyph(c.byte), c.cp) << c.page << " " << std::hex << int(c.byte);
  }
}

// A page's own byte wins over a borrowed 437 glyph: ü is 0xFC in 1252, not 0x81.
TEST_F(CodepageTest, OwnBytesWinTheReverseLookup) {
  use("1252");
  EXPECT_EQ(codepage::byteFor(0x00FC), 0xFC);
  EXPECT_EQ(codepage::byteFor(0x00E9), 0xE9);
  EXPECT_EQ(codepage::byteFor(0x20AC), 0x80);
  EXPECT_EQ(codepage::byteFor(0x263A), 0x01);
  use("8859-1");
  EXPECT_EQ(codepage::byteFor(0x00E0), 0xE0);
}

TEST_F(CodepageTest, SelectRefusesOtherNamesAndKeepsThePage) {
  use("850");
  for (const char* name : {"", "999", "cp850", "CP850", "8859-0", "8859-17", "8859-012", "8859-",
                           "8859-1x", "1259", "8859-12", "utf-16"}) {
    std::string error;
    EXPECT_FALSE(codepage::select(name, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_EQ(codepage::activeName(), "850");
  EXPECT_EQ(codepage::glyph(0xD5), 0x0131u);
}

TEST_F(CodepageTest, ToUtf8) {
  EXPECT_EQ(codepage::toUtf8(std::string("\x00\x01\xB3 A\xFF", 6)), " \u263A\u2502 A\u00A0");
  use("1252");
  EXPECT_EQ(codepage::toUtf8("\x80\xE9"), "\u20AC\u00E9");
}

TEST_F(CodepageTest, FromUtf8) {
  const struct {
    const char* text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"m\u00FCller", true, "m\x81ller"},
      {"a\tb", true, "a\tb"},               // ASCII controls are themselves
      {"\u2502\u263A", true, "\xB3\x01"},   // glyphs of the control range too
      {"\u20AC", false, ""},                // not in 437
      {"\xC3", false, ""},                  // cut short
      {"\x80", false, ""},                  // lone continuation byte
      {"\xC0\xAF", false, ""},              // overlong
      {"\xE0\x80\xAF", false, ""},          // overlong
      {"\xED\xA0\x80", false, ""},          // surrogate
      {"\xF4\x90\x80\x80", false, ""},      // past U+10FFFF
      {"\xC3\x28", false, ""},              // bad continuation
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(codepage::fromUtf8(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
  use("1252");
  std::string out;
  EXPECT_TRUE(codepage::fromUtf8("\u20AC \u00FC", out));
  EXPECT_EQ(out, "\x80 \xFC");
}

TEST_F(CodepageTest, NameToScreen) {
  const struct {
    const char* name;
    std::string screen;
  } cases[] = {
      {"/data/m\u00FCller.dbf", "/data/m\x81ller.dbf"},
      {"\u20AC.dbf", "?.dbf"},
      {"a\xFF" "b", "a?b"},
      {"x\xE2\x82", "x??"},  // each byte of a cut-off character
      {"\xF0\x9F\x98\x80", "?"},  // a valid character the page lacks is one "?"
  };
  for (const auto& c : cases) EXPECT_EQ(codepage::nameToScreen(c.name), c.screen) << c.name;
}

// Text in multi-byte pages: one character a valid sequence, every other byte a
// character of its own with its code page 437 glyph, never more cells than bytes.
TEST_F(CodepageTest, CharactersOfMultiByteText) {
  struct Case {
    const char* page;
    std::string text;
    std::u32string glyphs;  // of each character in turn
    std::vector<int> cells;
  } cases[] = {
      {"utf-8", "\xCE\xB7\xCE\xB5x", U"ηεx", {1, 1, 1}},
      {"utf-8", "\xE6\x97\xA5", U"日", {2}},
      {"utf-8", "\xC3", U"├", {1}},                          // truncated at the end
      {"utf-8", "\xC3(", U"├(", {1, 1}},                     // lead byte without its follower
      {"utf-8", "\xA9\xC0\x80", U"⌐└Ç", {1, 1, 1}},         // lone follower, overlong form
      {"utf-8", "\xED\xA0\x80", U"φáÇ", {1, 1, 1}},         // a surrogate
      {"utf-8", "\xC2\x85\x01", U"┬à☺", {1, 1, 1}},         // C1 control, C0 control: pictures
      {"utf-8", "\xE2\x80\x8F", U"ΓÇÅ", {1, 1, 1}},         // right-to-left mark
      {"932", "\x82\xA0\xB1", U"あｱ", {2, 1}},              // a pair, then half-width katakana
      {"932", "\x82", U"é", {1}},                            // a lead byte cut off
      {"936", "\xC4\xE3" "A", U"你A", {2, 1}},
      {"949", "\xB0\xA1", U"가", {2}},
      {"950", "\xA4\xA4", U"中", {2}},
      {"1252", "\xE9\x81", U"éü", {1, 1}},                  // single-byte: one byte, one character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.text);
    use(c.page);
    ASSERT_TRUE(codepage::multiByte() == (std::string(c.page) != "1252"));
    std::u32string glyphs;
    std::vector<int> cells;
    int total = 0;
    for (size_t pos = 0; pos < c.text.size();) {
      const codepage::TextChar ch = codepage::nextChar(c.text, pos);
      ASSERT_GE(ch.length, 1u);
      ASSERT_LE(static_cast<size_t>(ch.cells), ch.length);
      glyphs += ch.glyph;
      cells.push_back(ch.cells);
      total += ch.cells;
      pos += ch.length;
    }
    EXPECT_TRUE(glyphs == c.glyphs);
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(codepage::textCells(c.text), total);
  }
}

// Typed and command-line text into the bytes of multi-byte pages, and back.
TEST_F(CodepageTest, MultiBytePagesTakeTextBothWays) {
  struct Case {
    const char* page;
    const char* utf8;
    std::string bytes;  // "" when the page lacks a character
  } cases[] = {
      {"utf-8", "Lomé ηελλο", "Lom\xC3\xA9 \xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF"},
      {"932", "あA", "\x82\xA0" "A"},
      {"936", "你", "\xC4\xE3"},
      {"932", "ä", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.utf8);
    use(c.page);
    std::string out;
    EXPECT_EQ(codepage::fromUtf8(c.utf8, out), !c.bytes.empty());
    if (c.bytes.empty()) continue;
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(codepage::toUtf8(out), c.utf8);
    EXPECT_EQ(codepage::nameToScreen(c.utf8), c.bytes);
  }
  use("utf-8");
  EXPECT_EQ(codepage::nameToScreen("a\xFF" "b"), "a?b");
  for (const char* name : {"UTF8", "65001", "Utf-8"}) {
    use(name);
    EXPECT_EQ(codepage::activeName(), "utf-8");
  }
}

// Each page's letters from 0x80 up have their capitals there; everything else
// (ASCII, signs, UTF-8 and the double-byte pages) is its own upper case.
TEST_F(CodepageTest, UpperCaseBytesOfEachPage) {
  struct Case {
    const char* page;
    uint8_t byte, upper;
  } cases[] = {
      {"437", 0x81, 0x9A},    {"437", 0x84, 0x8E},    {"437", 0xE5, 0xE4},  // ü Ü, ä Ä, σ Σ
      {"437", 0xE1, 0xE1},    {"437", 0xB3, 0xB3},    {"437", 'a', 'a'},    // ß stays, │ stays, ASCII untouched
      {"850", 0x81, 0x9A},    {"852", 0x8B, 0x8A},    {"866", 0xEF, 0x9F},  // ő Ő, я Я
      {"1251", 0xFF, 0xDF},   {"1252", 0xF7, 0xF7},   {"1252", 0xFF, 0x9F}, // ÷ stays, ÿ Ÿ
      {"1252", 0xE9, 0xC9},   {"8859-9", 0xFD, 'I'},  {"1253", 0xF2, 0xD3}, // é É, ı I, ς Σ
      {"737", 0xAB, 0x92},    {"utf-8", 0xA9, 0xA9},  {"932", 0x82, 0x82},
  };
  for (const Case& c : cases) {
    use(c.page);
    EXPECT_EQ(codepage::upperBytes()[c.byte], c.upper) << c.page << " " << std::hex << int(c.byte);
  }
}

}  // namespace
