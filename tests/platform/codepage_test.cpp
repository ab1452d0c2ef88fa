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
                                "8859-11", "8859-13", "8859-14", "8859-15", "8859-16"};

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
                           "8859-1x", "1255", "8859-12"}) {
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

}  // namespace
