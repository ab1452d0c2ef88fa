// The case-blind fold of the code page in force: the form every byte of a
// search block and of a search text is compared in. One fold for the run, as
// there is one code page in force (platform/codepage); the table layer sets it
// whenever it puts a page in force.
//
// Bytes below 0x80 fold by the byte rule, b AND 0xDF (a-z to A-Z, and every
// other byte with bit 5 set onto its partner without it); a byte from 0x80 up
// folds to its upper-case letter in the code page, or stays itself. In UTF-8
// text the letters U+00E0-U+00FE (but U+00F7) fold to U+00C0-U+00DE: the byte
// after 0xC3 loses 0x20.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

struct CaseFold {
  std::array<uint8_t, 256> fold;                    // the fold of each byte standing alone
  bool utf8;                                        // the UTF-8 rule for the byte after 0xC3 applies
  std::array<std::array<uint8_t, 3>, 256> members;  // the bytes whose fold is b, b itself first
  std::array<uint8_t, 256> memberCount;             // how many: 0 (b is no fold), 1, 2 or 3
};

// Sets the fold from `upper`, each byte's upper-case letter in the code page
// (the fold from 0x80 up). Bytes below 0x80 always keep the byte rule, whatever
// `upper` says; from 0x80 up, a byte whose upper-case letter is not itself its
// own fold, or would be the fold of more than three bytes, stays itself. `utf8`
// turns on the UTF-8 rule. Until it is first called (and after resetCaseFold)
// the fold is the byte rule below 0x80 and every other byte stays itself.
void setCaseFold(const std::array<uint8_t, 256>& upper, bool utf8);

// Back to the fold of the start.
void resetCaseFold();

// The fold in force.
const CaseFold& caseFold();

// The folded form of the byte at text[i], with text[i - 1] before it (0 when i
// is 0): the fold of a byte standing alone, or the UTF-8 rule after 0xC3.
inline uint8_t foldAt(const CaseFold& f, const unsigned char* text, size_t i) {
  const uint8_t b = text[i];
  if (f.utf8 && i > 0 && text[i - 1] == 0xC3 && b >= 0xA0 && b <= 0xBE && b != 0xB7)
    return static_cast<uint8_t>(b - 0x20);
  return f.fold[b];
}

// The shown form of a search text: with ignoreCase, a-z become A-Z, every byte
// from 0x80 up becomes its fold, and every other byte stays; without it, s
// unchanged.
std::string upperText(std::string_view s, bool ignoreCase);

// The match form: with ignoreCase, every byte becomes its fold (the fold the
// scanner compares block bytes in); without it, s unchanged.
std::string foldText(std::string_view s, bool ignoreCase);

}  // namespace codepage
