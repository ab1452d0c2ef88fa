// Regular expressions for the search: a pattern compiled once for a search
// (PCRE2, with its JIT where the processor has one), matched against one text
// at a time (a field's value, a memo's text) from any thread.
//
// The pattern is in the code page in force, as the table's text is. In a UTF-8
// table it is matched as UTF-8, case-blind by Unicode's rules when asked; in a
// single-byte page on the bytes as stored, case-blind by the page's own letters
// (the case pairs of codepage::caseFold, and its letters, digits and blanks for
// \w, \d, \s and the POSIX classes). A sequence that is not UTF-8 in a UTF-8
// text matches nothing, but the text around it is matched.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/casefold.h"

namespace search {

// A compiled pattern; shared, never changed after it is made.
struct Regex;

using RegexPtr = std::shared_ptr<const Regex>;

// The text a pattern is matched in: a code page and its case fold
// (codepage::makeCaseFold of that page). Null for the ones in force.
struct RegexText {
  const codepage::CodePage* page = nullptr;  // the page; null: the active one
  const codepage::CaseFold* fold = nullptr;  // its fold; null: codepage::caseFold()
};

// Compiles `pattern` case-blind when `ignoreCase`, for the code page and case
// fold of `text` (those in force are read here, on the caller's thread; a page
// and fold given make it safe on any thread). Null with the library's message
// and the byte offset of the fault ("missing closing parenthesis at 7") in
// `error` when the pattern does not compile.
RegexPtr compileRegex(std::string_view pattern, bool ignoreCase, std::string* error, const RegexText& text = {});

// True when `r` is `pattern` compiled with `ignoreCase` for the code page and
// fold of `text` (by default those in force now): a caller that keeps a
// compiled pattern asks this before reusing it.
bool regexFits(const Regex& r, std::string_view pattern, bool ignoreCase, const RegexText& text = {});

// The fold `r` was compiled in: the one its literal (regexLiteral) is folded in.
const codepage::CaseFold& regexFold(const Regex& r);

// Where a match lies in a text.
struct RegexMatch {
  size_t start = 0;   // its first byte
  size_t length = 0;  // its bytes (0 for an empty match)
};

// The leftmost match of `r` in text[0 .. length - 1], the text standing alone
// (^ and $ at its ends; the newline is NUL, so . takes every other byte and
// a text that ends in NUL has $ before it too). Safe on any thread at once;
// the text is only read. False when there is none (a match that runs into the
// library's limits counts as none).
bool matchRegex(const Regex& r, const unsigned char* text, size_t length, RegexMatch& m);

// True when `r` can be matched on many texts at once, each followed by a NUL
// (matchJoined): the pattern has nothing that could tell a NUL and more text
// after a text from the text's end, but by taking the NUL itself (no \A, \z,
// \Z, \G, \K, lookaround, atomic group, possessive quantifier, verb or option
// setting).
bool regexJoins(const Regex& r);

// The leftmost match at or after `from` of `r` in texts joined as above, ^
// and $ at each text's ends too. A match that does not take a NUL lies in one
// text and is that text's leftmost match from where it starts, as matchRegex
// gives it, unless the text holds a NUL of its own; every text's matchRegex
// match is found so or by a match that takes a NUL before it.
// REQUIRES: regexJoins(r).
bool matchJoined(const Regex& r, const unsigned char* text, size_t length, size_t from, RegexMatch& m);

// A literal that every match holds, in the scanner's match form (folded by
// codepage::foldText when regexLiteralFolded), for a scan that picks out the
// records that can match; empty when the pattern names none.
const std::string& regexLiteral(const Regex& r);
bool regexLiteralFolded(const Regex& r);

// The fewest bytes a text must have for `r` to match in it: a shorter text
// never matches (0 when the pattern may match an empty text or the library
// gives no bound).
size_t regexMinLength(const Regex& r);

// The longest run of plain characters that every match of `pattern` holds, as
// written in it (a simple reading of the pattern: characters outside groups and
// classes, none that a quantifier may leave out; nothing when the pattern has
// an alternative at its top, sets options, or quotes). With `unicodeCase` (a
// case-blind UTF-8 pattern) only the ASCII characters that no other character
// matches case-blind take part (not K, S and non-ASCII letters, which Unicode
// pairs with letters the scanner does not fold); `utf8` keeps multi-byte
// characters whole.
std::string requiredLiteral(std::string_view pattern, bool utf8, bool unicodeCase);

}  // namespace search
