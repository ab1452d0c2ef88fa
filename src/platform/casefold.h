// The case-blind fold of the code page in force: the form every byte of a
// search block and of a search text is compared in. One fold for the run, as
// there is one code page in force (platform/codepage); the table layer sets it
// whenever it puts a page in force.
//
// Bytes below 0x80 fold by the byte rule, b AND 0xDF (a-z to A-Z, and every
// other byte with bit 5 set onto its partner without it); in a single-byte or
// double-byte page a byte from 0x80 up folds to its upper-case letter in the
// code page, or stays itself. UTF-8 text folds by whole characters instead,
// every script alike (platform/unifold: Unicode's simple case folding, the
// byte rule below 0x80): the byte table then folds only the bytes below 0x80.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

struct CaseFold {
  std::array<uint8_t, 256> fold;                    // the fold of each byte standing alone
  bool utf8;                                        // the text is UTF-8: texts fold by characters
  std::array<std::array<uint8_t, 3>, 256> members;  // the bytes whose fold is b, b itself first
  std::array<uint8_t, 256> memberCount;             // how many: 0 (b is no fold), 1, 2 or 3
};

// Sets the fold from `upper`, each byte's upper-case letter in the code page
// (the fold from 0x80 up). Bytes below 0x80 always keep the byte rule, whatever
// `upper` says; from 0x80 up, a byte whose upper-case letter is not itself its
// own fold, or would be the fold of more than three bytes, stays itself. `utf8`
// says the text is UTF-8 (then `upper` should leave every byte from 0x80 up as
// it is, as codepage::upperBytes does for UTF-8). Until it is first called (and after resetCaseFold)
// the fold is the byte rule below 0x80 and every other byte stays itself.
void setCaseFold(const std::array<uint8_t, 256>& upper, bool utf8);

// Back to the fold of the start.
void resetCaseFold();

// The fold in force.
const CaseFold& caseFold();

struct CodePage;  // platform/codepage

// The fold of the code page `page` as a value, made as setCaseFold makes the
// one in force when `page` is put in force (codepage::upperBytes, UTF-8 for
// the page "utf-8"). What a job that searches one table's text holds, so that
// jobs on tables of different pages may run at once; the process-wide fold is
// left as it is. Safe on any thread.
CaseFold makeCaseFold(const CodePage& page);

// The folded form of the byte at text[i] standing alone: its fold in the byte
// table (in UTF-8 text a byte from 0x80 up stays itself here; characters fold
// as a whole in foldText and the scanner).
inline uint8_t foldAt(const CaseFold& f, const unsigned char* text, size_t i) { return f.fold[text[i]]; }

// The shown form of a search text: with ignoreCase, a-z become A-Z, every byte
// from 0x80 up becomes its fold, and every other byte stays (in UTF-8 text,
// every character from U+0080 up becomes its fold when that takes as many
// bytes: unifold::upperUtf8; the length never changes); without it, s
// unchanged. Its match form is the text's.
std::string upperText(std::string_view s, bool ignoreCase);

// upperText in the fold `f`. Safe on any thread.
std::string upperText(const CaseFold& f, std::string_view s, bool ignoreCase);

// The match form: with ignoreCase, every byte becomes its fold (the fold the
// scanner compares block bytes in; in UTF-8 text every character, and the
// form may be longer or shorter than s: unifold::foldUtf8); without it, s
// unchanged. This is the one fold for any search text, wherever it is searched.
std::string foldText(std::string_view s, bool ignoreCase);

// foldText in the fold `f`. Safe on any thread.
std::string foldText(const CaseFold& f, std::string_view s, bool ignoreCase);

}  // namespace codepage
