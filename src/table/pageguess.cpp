#include "table/pageguess.h"

#include <array>
#include <algorithm>

#include <utf8proc.h>

#include "platform/codepage.h"

namespace table {
namespace {

// The scripts a letter can be of.
enum Script : uint8_t { none, latin, greek, cyrillic, hebrew, arabic, thai, otherScript };

// The groups of languages whose letters occur together.
enum Group : uint8_t {
  western = 1,   // French, German, Spanish, Portuguese, Italian, Dutch, Nordic
  central = 2,   // Czech, Slovak, Polish, Hungarian, Slovene, Croatian, Romanian
  baltic = 4,    // Lithuanian, Latvian, Estonian
  turkish = 8,   // Turkish
  icelandic = 16,  // Icelandic and Faroese
  scriptOnly = 32,  // Greek, Cyrillic, Hebrew, Arabic, Thai: every letter of the script
};

// The small letters of each Latin group (their capitals count alike): first
// the ones its languages use often, which count twice, then the others.
struct LetterGroup {
  Group group;
  const char32_t* often;
  const char32_t* seldom;
};
constexpr LetterGroup letterGroups[] = {
    {western, U"éèàâäöüåøñçáóíúãêôæß", U"ëìîïòõùûÿœ"},
    {central, U"áčéěíóřšúůýžąćęłńśżőűöüășțşţ", U"ďĺľňôŕťźđâîä"},
    {baltic, U"ąčęėįšųūžāēīķļņģõäöü", U""},
    {turkish, U"çğıöşüİ", U"âîû"},  // İ, whose small letter is i
    {icelandic, U"", U"áæéíóöúýðþø"},
};
// Letters too rare to count for a page (a Cyrillic reading of Hebrew is full of them).
constexpr char32_t rareLetters[] = U"ъщЪЩ";
constexpr int groupKinds = 6;  // the Group bits

// What the guess knows of one character.
struct CharInfo {
  bool defined = false;   // the page has a character for the byte
  bool letter = false;
  bool upper = false;
  bool lower = false;
  bool box = false;       // a box-drawing or block piece
  bool rare = false;      // a letter too rare to count
  Script script = none;
  uint8_t weight[groupKinds] = {};  // what it counts for each group (bit k of Group): 0, 1 or 2
};

Script scriptOf(char32_t c) {
  if (c < 0x250 || (c >= 0x1E00 && c <= 0x1EFF)) return latin;
  if (c >= 0x370 && c <= 0x3FF) return greek;
  if (c >= 0x400 && c <= 0x52F) return cyrillic;
  if (c >= 0x590 && c <= 0x5FF) return hebrew;
  if (c >= 0x600 && c <= 0x6FF) return arabic;
  if (c >= 0xE00 && c <= 0xE7F) return thai;
  return otherScript;
}

bool inList(const char32_t* list, char32_t c) {
  for (; *list != 0; ++list)
    if (*list == c) return true;
  return false;
}

CharInfo infoOf(char32_t c) {
  CharInfo i;
  if (c == 0) return i;
  i.defined = true;
  i.box = c >= 0x2500 && c <= 0x259F;
  const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  i.letter = cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT ||
             cat == UTF8PROC_CATEGORY_LO || cat == UTF8PROC_CATEGORY_MN;  // Thai and Hebrew marks go with letters
  if (!i.letter) return i;
  i.upper = cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LT;
  i.lower = cat == UTF8PROC_CATEGORY_LL;
  i.script = scriptOf(c);
  i.rare = inList(rareLetters, c);
  if (i.script != latin) {
    i.weight[5] = 2;  // scriptOnly
    return i;
  }
  const char32_t small = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
  for (const LetterGroup& g : letterGroups) {
    int k = 0;
    while ((1 << k) != g.group) ++k;
    if (inList(g.often, small) || inList(g.often, c)) i.weight[k] = 2;
    else if (inList(g.seldom, small) || inList(g.seldom, c)) i.weight[k] = 1;
  }
  return i;
}

// One page as the guess reads it: every byte's character information.
struct PageTable {
  bool ok = false;
  std::array<CharInfo, 256> info{};
};

PageTable buildTable(const std::string& name) {
  PageTable t;
  std::array<char32_t, 128> high{};
  if (!codepage::highGlyphsOf(name, high)) return t;
  for (int b = 0; b < 0x80; ++b) t.info[b] = infoOf(static_cast<char32_t>(b));
  for (int b = 0x80; b < 0x100; ++b) t.info[b] = infoOf(high[b - 0x80]);
  t.ok = true;
  return t;
}

// The tables of every page, built once (the pages come from iconv).
const std::vector<PageTable>& tables() {
  static const std::vector<PageTable> all = [] {
    std::vector<PageTable> v;
    for (const std::string& name : guessPages()) v.push_back(buildTable(name));
    return v;
  }();
  return all;
}

// Points of one character in context.
constexpr long good = 1;          // a letter that fits its word
constexpr long inGroup = 1;       // more for a letter of the page's best group
constexpr long wrongCase = -2;    // a capital after a small letter
constexpr long repeated = -2;     // the same letter three times over
constexpr long foreign = -3;      // a sign or a letter of another script in a word
constexpr long undefinedByte = -5;  // a byte the page does not define
constexpr long boxRun = 1;        // box drawing next to box drawing

// Points of the sign, box piece or undefined byte at b[i].
long signPoints(const PageTable& t, const unsigned char* b, size_t n, size_t i) {
  const CharInfo& c = t.info[b[i]];
  if (!c.defined) return undefinedByte;
  const CharInfo* before = i > 0 ? &t.info[b[i - 1]] : nullptr;
  const CharInfo* after = i + 1 < n ? &t.info[b[i + 1]] : nullptr;
  if ((before != nullptr && before->box) || (after != nullptr && after->box)) return c.box ? boxRun : 0;
  if ((before != nullptr && before->letter) || (after != nullptr && after->letter)) return foreign;
  return 0;
}

long score(const PageTable& t, const unsigned char* b, size_t n) {
  long points = 0;
  long groupCount[groupKinds] = {};
  for (size_t i = 0; i < n;) {
    if (!t.info[b[i]].letter) {
      if (b[i] >= 0x80) points += signPoints(t, b, n, i);
      ++i;
      continue;
    }
    size_t end = i;  // the word is b[i] ... b[end - 1]
    size_t latinHigh = 0;
    while (end < n && t.info[b[end]].letter) {
      if (b[end] >= 0x80 && t.info[b[end]].script == latin) ++latinHigh;
      ++end;
    }
    const size_t length = end - i;
    // A Latin word of accented letters nearly alone is another script misread.
    const bool misread = length >= 5 && latinHigh * 10 > length * 7;
    for (size_t k = i; k < end && length > 1; ++k) {
      if (b[k] < 0x80) continue;
      const CharInfo& c = t.info[b[k]];
      const CharInfo* before = k > i ? &t.info[b[k - 1]] : nullptr;
      const CharInfo* after = k + 1 < end ? &t.info[b[k + 1]] : nullptr;
      if ((before != nullptr && before->script != c.script) || (after != nullptr && after->script != c.script)) {
        points += foreign;
      } else if (c.upper && before != nullptr && before->lower) {
        points += wrongCase;
      } else if (k > i && k + 1 < end && b[k - 1] == b[k] && b[k + 1] == b[k]) {
        points += repeated;
      } else if (!c.rare && !(misread && c.script == latin)) {
        points += good;
        for (int g = 0; g < groupKinds; ++g) groupCount[g] += c.weight[g];
      }
    }
    i = end;
  }
  long best = 0;
  for (long g : groupCount) best = std::max(best, g);
  return points + inGroup * best;
}

}  // namespace

const std::vector<std::string>& guessPages() {
  // 1255 and 1258 are left out: iconv writes their letters with combining
  // marks, so they have no single-byte table here.
  static const std::vector<std::string> pages = {"437",  "1252", "850", "1250", "852", "1251", "866",
                                                 "1253", "737",  "1254", "857", "1257", "865", "860",
                                                 "861",  "863",  "862",  "1256", "874"};
  return pages;
}

long pageScore(const std::string& name, const unsigned char* bytes, size_t n) {
  const std::vector<std::string>& names = guessPages();
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return tables()[k].ok ? score(tables()[k], bytes, n) : 0;
  return 0;
}

std::string guessPage(const unsigned char* bytes, size_t n) {
  const std::vector<PageTable>& all = tables();
  long best = 0;
  size_t chosen = 0;
  bool first = true;
  for (size_t k = 0; k < all.size(); ++k) {
    if (!all[k].ok) continue;
    const long s = score(all[k], bytes, n);
    if (first || s > best) {
      best = s;
      chosen = k;
      first = false;
    }
  }
  if (first || chosen == 0 || best <= 0) return {};
  return guessPages()[chosen];
}

}  // namespace table
