// Regular expressions for the search.
//
// How. A pattern is compiled by PCRE2 and, where the library has its JIT for
// this processor, compiled again to machine code (pcre2_jit_compile); without
// the JIT the library's interpreter matches, with the same results. UTF-8
// tables are matched in UTF mode with Unicode's case and classes (PCRE2_UTF,
// PCRE2_UCP), and PCRE2_MATCH_INVALID_UTF so that stored bytes that are no
// UTF-8 never stop a match. Single-byte pages are matched byte by byte under
// character tables made here from the page: its case pairs are the case fold's
// (the fold the scanner compares in, so every pair the matcher takes
// case-blind the scanner takes too), its letters and symbols are those of the
// characters its bytes stand for (utf8proc's categories); below 0x80 the tables
// are the C locale's whatever the program's locale is. The tables' layout is
// the library's own (pcre2_maketables): it is checked against the library's
// tables once, and a library that lays them out otherwise is given none (its
// built-in ASCII tables: case-blind for A-Z alone).
//
// Threads. A compiled pattern is only read by matching; each thread that
// matches keeps one match block of its own for the whole run (thread_local),
// so a match costs no allocation. A match that runs out of the JIT's stack is
// matched again by the interpreter, which keeps its own within the library's
// limits; a match past those limits is no match, on every thread alike.
#include "search/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/casefold.h"
#include "platform/codepage.h"
#include "search/scanner.h"

namespace search {
namespace {

// The library's character tables: lower case, flipped case, ten class bitmaps
// and the character types, 256 + 256 + 320 + 256 bytes.
constexpr size_t lowerAt = 0, flipAt = 256, classesAt = 512, typesAt = 832, tablesLength = 1088;
enum ClassMap { space = 0, xdigit, digit, upper, lower, word, graph, print, punct, cntrl };
constexpr uint8_t typeSpace = 0x01, typeLetter = 0x02, typeLowerLetter = 0x04, typeDigit = 0x08, typeWord = 0x10;

}  // namespace

struct Regex {
  std::string source;           // the pattern as compiled
  bool ignoreCase = true;       // compiled case-blind
  std::string page;             // the code page in force then
  codepage::CaseFold fold{};    // and its case fold
  bool utf8 = false;            // matched as UTF-8
  bool ownTables = false;       // `tables` are in use (single-byte pages)
  std::array<uint8_t, tablesLength> tables{};  // the page's character tables
  pcre2_code* code = nullptr;   // the compiled pattern
  bool jit = false;             // code holds the JIT's machine code
  pcre2_code* joined = nullptr; // the pattern compiled for texts joined by NULs (multi-line), or null
  bool joinedJit = false;       // joined holds the JIT's machine code
  std::string literal;          // regexLiteral
  bool literalFolded = false;   // regexLiteralFolded
  size_t minLength = 0;         // regexMinLength

  Regex() = default;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex() {
    pcre2_code_free(code);
    pcre2_code_free(joined);
  }
};

namespace {

void setBit(std::array<uint8_t, tablesLength>& t, ClassMap map, int b) {
  t[classesAt + 32 * map + static_cast<size_t>(b) / 8] |= static_cast<uint8_t>(1u << (b % 8));
}

// True when the library lays its tables out as this file does: its own tables
// (from the locale in force) agree at bytes every locale agrees on.
bool libraryLayoutKnown() {
  const uint8_t* lib = pcre2_maketables(nullptr);
  if (lib == nullptr) return false;
  auto bit = [&](ClassMap map, int b) { return (lib[classesAt + 32 * map + b / 8] >> (b % 8)) & 1; };
  const bool known = lib[lowerAt + 'A'] == 'a' && lib[flipAt + 'a'] == 'A' && lib[flipAt + 'A'] == 'a' &&
                     lib[typesAt + 'a'] == (typeLetter | typeLowerLetter | typeWord) &&
                     lib[typesAt + 'A'] == (typeLetter | typeWord) && lib[typesAt + '0'] == (typeDigit | typeWord) &&
                     lib[typesAt + ' '] == typeSpace && lib[typesAt + '_'] == typeWord && bit(digit, '7') &&
                     !bit(digit, 'a') && bit(xdigit, 'f') && bit(word, '_') && bit(punct, '!') && bit(cntrl, 1) &&
                     bit(space, ' ') && bit(upper, 'Q') && bit(lower, 'q') && bit(graph, '~') && bit(print, ' ');
  pcre2_maketables_free(nullptr, lib);
  return known;
}

// The character tables of the single-byte page in force with fold `f`.
void makeTables(const codepage::CaseFold& f, std::array<uint8_t, tablesLength>& t) {
  t.fill(0);
  for (int b = 0; b < 256; ++b) {
    bool isUpper = false, isLower = false, isDigit = false, isSpace = false, isGraph = false, isPunct = false,
         isControl = false, isLetter = false;
    uint8_t lowerOf = static_cast<uint8_t>(b), flipOf = static_cast<uint8_t>(b);
    if (b < 0x80) {  // the C locale
      isUpper = b >= 'A' && b <= 'Z';
      isLower = b >= 'a' && b <= 'z';
      isDigit = b >= '0' && b <= '9';
      isSpace = b == ' ' || (b >= 0x09 && b <= 0x0D);
      isGraph = b > 0x20 && b < 0x7F;
      isControl = b < 0x20 || b == 0x7F;
      isLetter = isUpper || isLower;
      isPunct = isGraph && !isLetter && !isDigit;
      if (isUpper) lowerOf = flipOf = static_cast<uint8_t>(b + 32);
      if (isLower) flipOf = static_cast<uint8_t>(b - 32);
    } else {
      // Case from the fold: a byte that folds onto another is a small letter,
      // one that others fold onto is a capital.
      const uint8_t u = f.fold[b];
      if (u != b) {
        isLower = true;
        flipOf = u;
      } else if (f.memberCount[b] >= 2) {
        isUpper = true;
        lowerOf = flipOf = f.members[b][1];
      }
      const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(codepage::glyph(static_cast<unsigned char>(b))));
      isLetter = isUpper || isLower || (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO);
      isPunct = cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_SO;
      isGraph = isLetter || isPunct || (cat >= UTF8PROC_CATEGORY_MN && cat <= UTF8PROC_CATEGORY_NO);
      isControl = cat == UTF8PROC_CATEGORY_CC;
    }
    t[lowerAt + b] = lowerOf;
    t[flipAt + b] = flipOf;
    if (isSpace) setBit(t, space, b);
    if (isDigit || (b < 0x80 && ((b | 0x20) >= 'a' && (b | 0x20) <= 'f'))) setBit(t, xdigit, b);
    if (isDigit) setBit(t, digit, b);
    if (isUpper) setBit(t, upper, b);
    if (isLower) setBit(t, lower, b);
    if (isLetter || isDigit || b == '_') setBit(t, word, b);
    if (isGraph) setBit(t, graph, b);
    if (isGraph || b == ' ' || (b >= 0x80 && codepage::glyph(static_cast<unsigned char>(b)) == 0xA0)) setBit(t, print, b);
    if (isPunct) setBit(t, punct, b);
    if (isControl) setBit(t, cntrl, b);
    t[typesAt + b] = static_cast<uint8_t>((isSpace ? typeSpace : 0) | (isLetter ? typeLetter : 0) |
                                          (isLetter && isLower ? typeLowerLetter : 0) | (isDigit ? typeDigit : 0) |
                                          (isLetter || isDigit || b == '_' ? typeWord : 0));
  }
}

// The thread's match block, made on its first match and freed when it ends.
struct ThreadMatch {
  pcre2_match_data* data = nullptr;  // room for the whole match's offsets
  ~ThreadMatch() { pcre2_match_data_free(data); }
};

pcre2_match_data* threadMatchData() {
  thread_local ThreadMatch m;  // one per thread that matches, for its life
  if (m.data == nullptr) m.data = pcre2_match_data_create(1, nullptr);
  return m.data;
}

bool asciiAlnum(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes of the UTF-8 character that starts with byte c (1 for any other byte).
size_t charLength(unsigned char c, bool utf8) {
  if (!utf8 || c < 0xC0) return 1;
  return c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// The index after the class that starts at p[i] == '[', or npos when it does not end.
size_t skipClass(std::string_view p, size_t i) {
  size_t j = i + 1;
  if (j < p.size() && p[j] == '^') ++j;
  if (j < p.size() && p[j] == ']') ++j;  // a first ']' is a member
  while (j < p.size() && p[j] != ']') {
    if (p[j] == '\\') {
      j += 2;
    } else if (p[j] == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
      const size_t end = p.find(std::string{p[j + 1], ']'}, j + 2);
      if (end == std::string_view::npos) return std::string_view::npos;
      j = end + 2;
    } else {
      ++j;
    }
  }
  return j < p.size() ? j + 1 : std::string_view::npos;
}

// The index after the group that starts at p[i] == '(', or npos when it does not end.
size_t skipGroup(std::string_view p, size_t i) {
  int depth = 0;
  for (size_t j = i; j < p.size();) {
    const char c = p[j];
    if (c == '\\') {
      if (j + 1 < p.size() && p[j + 1] == 'Q') return std::string_view::npos;  // quoting: not read here
      j += 2;
    } else if (c == '[') {
      j = skipClass(p, j);
      if (j == std::string_view::npos) return j;
    } else {
      if (c == '(' && j + 1 < p.size() && p[j + 1] == '*') return std::string_view::npos;  // a verb: (*ACCEPT) ends a match early
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return j + 1;
      ++j;
    }
  }
  return std::string_view::npos;
}

// True when `pattern` reads the same on texts joined by NULs as on each text
// alone (regexJoins): it holds none of what sees past a text's end or start
// without taking the NUL there, nor what keeps a match from giving up a NUL
// it took. Read as plainly as requiredLiteral reads; a pattern it cannot tell
// about does not join.
bool joinable(std::string_view p) {
  static const char* const refused[] = {"\\A", "\\z", "\\Z", "\\G", "\\K", "\\Q", "(*", "(?>", "*+", "++", "?+", "}+"};
  for (const char* r : refused)
    if (p.find(r) != std::string_view::npos) return false;
  for (size_t at = p.find("(?"); at != std::string_view::npos; at = p.find("(?", at + 2)) {
    const char c = at + 2 < p.size() ? p[at + 2] : 0;
    const char d = at + 3 < p.size() ? p[at + 3] : 0;
    const bool named = (c == '<' && d != '=' && d != '!') || c == '\'' || (c == 'P' && (d == '<' || d == '=' || d == '>'));
    const bool plainGroup = c == ':' || c == '|' || c == '#' || c == '&' || c == 'R' || (c >= '0' && c <= '9') ||
                            c == '+' || c == '(';  // groups, comments, calls, conditions on groups
    if (c == '(' && (d == '?' || d == '*')) return false;  // a condition that looks around
    if (!named && !plainGroup) return false;              // lookaround, options
  }
  return true;
}

// pcre2_jit_match where the code has machine code, else pcre2_match; a match
// out of the JIT's stack is matched again by the interpreter.
int matchCode(pcre2_code* code, bool jit, const unsigned char* text, size_t length, size_t from,
              pcre2_match_data* data) {
  int rc = jit ? pcre2_jit_match(code, text, length, from, 0, data, nullptr)
               : pcre2_match(code, text, length, from, 0, data, nullptr);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = pcre2_match(code, text, length, from, PCRE2_NO_JIT, data, nullptr);
  return rc;
}

}  // namespace

std::string requiredLiteral(std::string_view p, bool utf8, bool unicodeCase) {
  const size_t none = std::string_view::npos;
  std::string best, run;
  size_t lastChar = none;  // where the last character of `run` starts, while a quantifier may follow it
  auto endRun = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
    lastChar = none;
  };
  // A plain character of the pattern; one the scan may not take ends the run.
  auto take = [&](std::string_view ch) {
    const unsigned char c = static_cast<unsigned char>(ch[0]);
    if (unicodeCase && (c >= 0x80 || (c | 0x20) == 'k' || (c | 0x20) == 's')) {
      endRun();
      return;
    }
    lastChar = run.size();
    run += ch;
  };
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) return "";
      const char n = p[i + 1];
      if (!asciiAlnum(n)) {  // an escaped character stands for itself
        const size_t len = charLength(static_cast<unsigned char>(n), utf8);
        take(p.substr(i + 1, len));
        i += 1 + len;
        continue;
      }
      if (n == 'Q') return "";
      endRun();
      i += 2;
      // What such an escape takes after it: a control letter, hex or decimal
      // digits, a name or number in braces, angle brackets or quotes.
      if (n == 'c') {
        ++i;
      } else if ((n == 'p' || n == 'P') && i < p.size() && p[i] != '{') {
        i += charLength(static_cast<unsigned char>(p[i]), utf8);  // a one-letter property
      } else if (i < p.size() && ((p[i] == '{' && std::strchr("xopPgkN", n) != nullptr) ||
                                  ((p[i] == '<' || p[i] == '\'') && (n == 'g' || n == 'k')))) {
        // Only these escapes take what follows in braces (\x{41}, \p{Lu}, \g{1},
        // \k{name}, \N{U+41}) or, for \g and \k, in angle brackets or quotes;
        // after any other a brace is a count or itself, and a bracket or quote
        // itself, and what they hold (an alternative too) is read on.
        const char close = p[i] == '{' ? '}' : p[i] == '<' ? '>' : '\'';
        const size_t end = p.find(close, i + 1);
        if (end == none) return "";
        i = end + 1;
      } else if (n == 'x') {
        for (int k = 0; k < 2 && i < p.size() && std::isxdigit(static_cast<unsigned char>(p[i])); ++k) ++i;
      } else {
        if (n == 'g' && i < p.size() && (p[i] == '-' || p[i] == '+')) ++i;
        while (i < p.size() && asciiDigit(p[i])) ++i;
      }
      continue;
    }
    switch (c) {
      case '|':
        return "";  // an alternative at the top: no character is in every match
      case ')':
        return "";
      case '(': {
        if (i + 1 < p.size() && p[i + 1] == '*') return "";  // a verb may change what the pattern means
        if (i + 2 < p.size() && p[i + 1] == '?' && std::strchr(":=!<'P>|", p[i + 2]) == nullptr)
          return "";  // options, comments, conditions, calls
        endRun();
        i = skipGroup(p, i);
        if (i == none) return "";
        continue;
      }
      case '[':
        endRun();
        i = skipClass(p, i);
        if (i == none) return "";
        continue;
      case '.':
      case '^':
      case '$':
        endRun();
        ++i;
        continue;
      case '*':
      case '?':
        if (lastChar != none) run.resize(lastChar);  // the character before may be left out
        endRun();
        ++i;
        continue;
      case '+':
        endRun();  // the character before is there at least once
        ++i;
        continue;
      case '{': {
        size_t j = i + 1;
        while (j < p.size() && asciiDigit(p[j])) ++j;
        if (j == i + 1) return "";  // no count: a brace the library may read either way
        const bool least = p.substr(i + 1, j - i - 1).find_first_not_of('0') != none;  // at least once
        if (j < p.size() && p[j] == ',') ++j;
        while (j < p.size() && asciiDigit(p[j])) ++j;
        if (j >= p.size() || p[j] != '}') return "";
        if (!least && lastChar != none) run.resize(lastChar);
        endRun();
        i = j + 1;
        continue;
      }
      default: {
        const size_t len = std::min(charLength(static_cast<unsigned char>(c), utf8), p.size() - i);
        take(p.substr(i, len));
        i += len;
        continue;
      }
    }
  }
  endRun();
  return best;
}

RegexPtr compileRegex(std::string_view pattern, bool ignoreCase, std::string* error, const RegexText& text) {
  // Whether the library's tables are laid out as here: asked once for the run.
  static const bool layoutKnown = libraryLayoutKnown();
  auto r = std::make_shared<Regex>();
  r->source = std::string(pattern);
  r->ignoreCase = ignoreCase;
  r->page = text.page != nullptr ? codepage::pageName(*text.page) : codepage::activeName();
  r->fold = text.fold != nullptr ? *text.fold : codepage::caseFold();
  r->utf8 = r->page == "utf-8";
  const bool multiByte = text.page != nullptr ? codepage::multiByte(*text.page) : codepage::multiByte();
  uint32_t options = ignoreCase ? PCRE2_CASELESS : 0;
  if (r->utf8) options |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context != nullptr) pcre2_set_newline(context, PCRE2_NEWLINE_NUL);
  if (!r->utf8 && !multiByte && layoutKnown && context != nullptr) {
    makeTables(r->fold, r->tables);
    r->ownTables = true;
    pcre2_set_character_tables(context, r->tables.data());
  }
  int code = 0;
  PCRE2_SIZE offset = 0;
  r->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code, &offset,
                          context);
  if (r->code != nullptr && context != nullptr && joinable(pattern)) {
    r->joined = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options | PCRE2_MULTILINE,
                              &code, &offset, context);
    if (r->joined != nullptr) r->joinedJit = pcre2_jit_compile(r->joined, PCRE2_JIT_COMPLETE) == 0;
  }
  pcre2_compile_context_free(context);
  if (r->code == nullptr) {
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(code, message, sizeof message) < 0) std::strcpy(reinterpret_cast<char*>(message), "bad pattern");
    if (error != nullptr) *error = reinterpret_cast<const char*>(message) + std::string(" at ") + std::to_string(offset);
    return nullptr;
  }
  r->jit = pcre2_jit_compile(r->code, PCRE2_JIT_COMPLETE) == 0;
  // The library's own lower bound on what a match takes, in characters: never
  // more bytes than that. Without one (a pattern it cannot bound) it is 0.
  uint32_t least = 0;
  if (pcre2_pattern_info(r->code, PCRE2_INFO_MINLENGTH, &least) == 0) r->minLength = least;
  // A literal of one byte picks out too many records to be worth the scan.
  std::string literal = requiredLiteral(pattern, r->utf8, r->utf8 && ignoreCase);
  if (literal.size() > maxScanPattern) literal.resize(maxScanPattern);
  if (literal.size() >= 2) {
    r->literal = codepage::foldText(r->fold, literal, ignoreCase);
    r->literalFolded = ignoreCase;
  }
  return r;
}

bool regexFits(const Regex& r, std::string_view pattern, bool ignoreCase, const RegexText& text) {
  const codepage::CaseFold& f = text.fold != nullptr ? *text.fold : codepage::caseFold();
  const std::string& page = text.page != nullptr ? codepage::pageName(*text.page) : codepage::activeName();
  return r.source == pattern && r.ignoreCase == ignoreCase && r.page == page && r.fold.fold == f.fold &&
         r.fold.utf8 == f.utf8;
}

const codepage::CaseFold& regexFold(const Regex& r) { return r.fold; }

bool matchRegex(const Regex& r, const unsigned char* text, size_t length, RegexMatch& m) {
  static const unsigned char empty[1] = {0};
  if (length == 0) text = empty;
  pcre2_match_data* data = threadMatchData();
  if (data == nullptr || matchCode(r.code, r.jit, text, length, 0, data) < 0) return false;
  const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
  m.start = v[0] <= length ? v[0] : length;
  m.length = v[1] > m.start && v[1] <= length ? v[1] - m.start : 0;
  return true;
}

bool regexJoins(const Regex& r) { return r.joined != nullptr; }

bool matchJoined(const Regex& r, const unsigned char* text, size_t length, size_t from, RegexMatch& m) {
  pcre2_match_data* data = threadMatchData();
  if (data == nullptr || from > length || matchCode(r.joined, r.joinedJit, text, length, from, data) < 0) return false;
  const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
  m.start = v[0] <= length ? v[0] : length;
  m.length = v[1] > m.start && v[1] <= length ? v[1] - m.start : 0;
  return true;
}

const std::string& regexLiteral(const Regex& r) { return r.literal; }

size_t regexMinLength(const Regex& r) { return r.minLength; }

bool regexLiteralFolded(const Regex& r) { return r.literalFolded; }

}  // namespace search
