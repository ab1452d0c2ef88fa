#include "platform/unifold.h"

#include <utf8proc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Unicode's fold of c straight from utf8proc, where it is one code point (else
// c), with the byte rule below 0x80: two code points share it exactly when a
// case-blind search takes one for the other (those whose full fold is several
// code points aside).
uint32_t utf8procKey(uint32_t c, bool* several) {
  utf8proc_int32_t out[8];
  int boundary = 0;
  const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), out, 8, UTF8PROC_CASEFOLD, &boundary);
  *several = n > 1;
  const uint32_t f = n == 1 ? static_cast<uint32_t>(out[0]) : c;
  return f < 0x80 ? f & 0xDF : f;
}

// Every code point folds into its own class and nowhere else, is one of its
// fold's members, and folding twice is folding once.
TEST(Unifold, EveryCodePointFoldsAsUtf8procSays) {
  for (uint32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const uint32_t f = unifold::foldUnit(c);
    ASSERT_EQ(unifold::foldUnit(f), f) << std::hex << c;
    uint32_t members[unifold::maxMembers];
    const size_t n = unifold::foldMembers(f, members);
    ASSERT_NE(std::find(members, members + n, c), members + n) << std::hex << c << " is no member of its fold";
    bool several = false, again = false;
    const uint32_t key = utf8procKey(c, &several);
    if (several) continue;  // ß, ẞ, İ, ᾈ: below
    ASSERT_EQ(utf8procKey(f, &again), key) << std::hex << c;
    ASSERT_EQ(unifold::foldUnit(key), f) << std::hex << c;
  }
}

// The shown and the match forms, character by character; strays stay.
TEST(Unifold, FormsOfEveryAlphabet) {
  struct Case {
    const char* what;
    std::string text, shown, match;
  } cases[] = {
      {"Czech", "Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD", "HN\xC4\x9AVO\xC5\xA0ICK\xC3\x9D", "HN\xC4\x9AVO\xC5\xA0ICK\xC3\x9D"},
      {"Greek", "\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF", "\xCE\x97\xCE\x95\xCE\x9B\xCE\x9B\xCE\x9F",
       "\xCE\x97\xCE\x95\xCE\x9B\xCE\x9B\xCE\x9F"},
      {"sigma, small sigma, final sigma", "\xCE\xA3\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3\xCE\xA3", "\xCE\xA3\xCE\xA3\xCE\xA3"},
      {"Cyrillic E with grave", "\xD1\x90\xD0\x80", "\xD0\x80\xD0\x80", "\xD0\x80\xD0\x80"},
      {"DZ with caron: small, title, capital", "\xC7\x86\xC7\x85\xC7\x84", "\xC7\x84\xC7\x84\xC7\x84",
       "\xC7\x84\xC7\x84\xC7\x84"},
      {"Kelvin sign: K, shown as typed", "\xE2\x84\xAAk", "\xE2\x84\xAAK", "KK"},
      {"long s: S", "\xC5\xBF", "\xC5\xBF", "S"},
      {"sharp s and its capital", "\xC3\x9F\xE1\xBA\x9E", "\xC3\x9F\xE1\xBA\x9E", "\xE1\xBA\x9E\xE1\xBA\x9E"},
      {"y with diaeresis", "\xC3\xBF", "\xC5\xB8", "\xC5\xB8"},
      {"dotted and dotless i stay", "\xC4\xB0\xC4\xB1i", "\xC4\xB0\xC4\xB1I", "\xC4\xB0\xC4\xB1I"},
      {"Deseret, four bytes", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", "\xF0\x90\x90\x80"},
      {"ASCII by the byte rule", "a 1{", "A 1{", std::string("A\x00\x11[", 4)},
      {"strays stay", "\xC3(\xA9\xE2\x84", "\xC3(\xA9\xE2\x84", "\xC3\x08\xA9\xE2\x84"},
      {"overlong and surrogate bytes stay", "\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unifold::upperUtf8(c.text), c.shown) << c.what;
    EXPECT_EQ(unifold::foldUtf8(c.text), c.match) << c.what;
    EXPECT_EQ(unifold::foldUtf8(c.shown), c.match) << c.what;
  }
}

// The members of a fold: the fold itself first, then every other case of it;
// none for a unit that folds on.
TEST(Unifold, MembersOfAFold) {
  struct Case {
    uint32_t fold;
    std::u32string members;  // the fold first
  } cases[] = {
      {'K', U"Kk\u212A"},
      {'S', U"Ss\u017F"},
      {0x3A3, U"\u03A3\u03C2\u03C3"},
      {0x1C4, U"\u01C4\u01C5\u01C6"},
      {0x398, U"\u0398\u03B8\u03D1\u03F4"},
      {0x1E9E, U"\u1E9E\u00DF"},
      {0, std::u32string(U"\0 ", 2)},
      {'k', U""},
      {0x3C3, U""},
  };
  for (const Case& c : cases) {
    uint32_t out[unifold::maxMembers];
    const size_t n = unifold::foldMembers(c.fold, out);
    std::u32string got(out, out + n);
    std::u32string want = c.members;
    if (n > 1) std::sort(got.begin() + 1, got.end());
    if (want.size() > 1) std::sort(want.begin() + 1, want.end());
    EXPECT_EQ(got, want) << std::hex << c.fold;
  }
}

}  // namespace
