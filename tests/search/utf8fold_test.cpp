// Case-blind search in UTF-8 text: characters of every script found in any of
// their cases, at the stored bytes they take, on every scan path.
#include "search/utf8fold.h"

#include <utf8proc.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/casefold.h"
#include "platform/codepage.h"
#include "search/driver.h"
#include "search/scanner.h"
#include "support/dbf.h"
#include "table/codepage_choice.h"
#include "table/header.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace {

using search::noHit;
using search::ScanPath;

std::vector<ScanPath> paths() {
  std::vector<ScanPath> out = {ScanPath::portable};
  if (search::widestScanPath() >= ScanPath::sse2) out.push_back(ScanPath::sse2);
  if (search::widestScanPath() >= ScanPath::avx2) out.push_back(ScanPath::avx2);
  return out;
}

// The fold of UTF-8 text in force for a test, and the start's back after it.
class Utf8Fold : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<uint8_t, 256> upper{};
    for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b);
    codepage::setCaseFold(upper, true);
  }
  void TearDown() override {
    view::resetAll();
    search::setScanPath(search::widestScanPath());
  }
};

// The first occurrence from `start` on of typed text `typed` in `block` (its
// bytes only, in an allocation of exactly their size): where it starts and
// its stored bytes.
struct Found {
  uint16_t at;
  size_t length;
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Found& f) { return o << f.at << "+" << f.length; }

Found scan(const std::string& block, const std::string& typed, size_t start = 0, size_t fill = std::string::npos) {
  fill = std::min(fill, block.size());
  const std::unique_ptr<unsigned char[]> bytes(new unsigned char[std::max<size_t>(fill, 1)]);
  std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(fill), bytes.get());
  search::ScanPattern p;
  search::preparePattern(codepage::foldText(typed, true), true, p);
  const uint16_t at = search::findPrepared(bytes.get(), fill, start, p, fill > start ? fill - start : 0);
  const Found f{at, at == noHit ? 0 : search::occurrenceLength(bytes.get(), fill, at, p)};
  EXPECT_LE(f.length, p.longest) << typed;
  return f;
}

TEST_F(Utf8Fold, EveryCaseOfACharacterFindsTheOthers) {
  const std::string pad(70, '.');  // long enough for the vector paths
  struct Case {
    const char* what;
    std::string block, typed;
    Found expected;
  } cases[] = {
      {"Czech capitals find small letters", "Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD", "HN\xC4\x9AVO\xC5\xA0ICK\xC3\x9D", {0, 13}},
      {"Ě finds ě", "x\xC4\x9B", "\xC4\x9A", {1, 2}},
      {"Greek capitals find small letters", "\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF", "\xCE\x97\xCE\x95\xCE\x9B\xCE\x9B\xCE\x9F", {0, 10}},
      {"σ finds final ς", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCF\x83", {0, 8}},
      {"ς finds Σ", "..\xCE\xA3", "\xCF\x82", {2, 2}},
      {"Ѐ finds ѐ", "\xD1\x90", "\xD0\x80", {0, 2}},
      {"ǅ finds Ǆ", "a\xC7\x84", "\xC7\x85", {1, 2}},
      {"ǆ finds ǅ", "a\xC7\x85", "\xC7\x86", {1, 2}},
      {"k finds the Kelvin sign, 3 bytes", "x\xE2\x84\xAA", "k", {1, 3}},
      {"the Kelvin sign finds K", "xK", "\xE2\x84\xAA", {1, 1}},
      {"KK over a Kelvin sign and a k", "\xE2\x84\xAAk", "kk", {0, 4}},
      {"SMITH finds ſmith", "\xC5\xBFmith", "SMITH", {0, 6}},
      {"smith's leftmost start with a longer first letter", "x\xC5\xBFmith smith", "smith", {1, 6}},
      {"ß finds ẞ", "\xE1\xBA\x9E", "\xC3\x9F", {0, 3}},
      {"ẞ finds ß", "gro\xC3\x9F", "GRO\xE1\xBA\x9E", {0, 5}},
      {"Å finds the Angstrom sign", "\xE2\x84\xAB", "\xC3\xA5", {0, 3}},
      {"ÿ finds Ÿ", "\xC5\xB8", "\xC3\xBF", {0, 2}},
      {"Deseret, 4 bytes", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", {0, 4}},
      {"İ is not i", "i", "\xC4\xB0", {noHit, 0}},
      {"I is not ı", "\xC4\xB1", "I", {noHit, 0}},
      {"÷ is not ×", "\xC3\x97", "\xC3\xB7", {noHit, 0}},
      {"Ή is not Ω", "\xCE\x89", "\xCE\xA9", {noHit, 0}},
      {"a stray byte finds itself", "\xC3(", "\xC3(", {0, 2}},
      {"a stray byte is no part of a character", "\xC3\xA9", "\xC3", {noHit, 0}},
  };
  for (ScanPath path : paths()) {
    search::setScanPath(path);
    for (const Case& c : cases) {
      EXPECT_EQ(scan(c.block + pad, c.typed), c.expected) << c.what << " " << static_cast<int>(path);
      const Found moved{static_cast<uint16_t>(c.expected.at + pad.size()), c.expected.length};
      EXPECT_EQ(scan(pad + c.block, c.typed), c.expected.at == noHit ? c.expected : moved)
          << c.what << " after the pad " << static_cast<int>(path);
    }
  }
}

// The most bytes an occurrence of a text may take: each character's longest case.
TEST_F(Utf8Fold, LongestOccurrenceTakesEachCharactersLongestCase) {
  struct Case {
    std::string typed;
    size_t longest;
  } cases[] = {
      {"abc", 3}, {"k", 3}, {"SMITH", 6}, {"\xC3\x9F", 3}, {"\xC4\x9A", 2}, {"\xCE\xB9", 3}, {"\xF0\x90\x90\xA8", 4},
  };
  for (const Case& c : cases) {
    search::ScanPattern p;
    search::preparePattern(codepage::foldText(c.typed, true), true, p);
    EXPECT_EQ(p.longest, c.longest) << c.typed;
  }
}

// An occurrence needs all its stored bytes before the block's end, and its
// start in the stretch scanned, however long its first character is.
TEST_F(Utf8Fold, StoredBytesDecideTheEdges) {
  const std::string k = "\xE2\x84\xAA";  // the Kelvin sign
  for (ScanPath path : paths()) {
    search::setScanPath(path);
    EXPECT_EQ(scan("....xk", "XK"), (Found{4, 2}));
    EXPECT_EQ(scan("...x" + k, "XK"), (Found{3, 4}));
    EXPECT_EQ(scan("...x" + k, "XK", 0, 6), (Found{noHit, 0})) << "the Kelvin sign cut by the end";
    EXPECT_EQ(scan(k + "elvin " + k + "elvin", "kelvin", 1), (Found{9, 8})) << "the start before the stretch";
    EXPECT_EQ(scan("\xC5\xBFmith", "smith", 1), (Found{noHit, 0}));
  }
}

// ---- Against the fold done the slow way ------------------------------------------------

// Unicode's fold of c from utf8proc where it is one code point, the byte rule
// below 0x80.
uint32_t slowKey(uint32_t c) {
  utf8proc_int32_t out[8];
  int boundary = 0;
  const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), out, 8, UTF8PROC_CASEFOLD, &boundary);
  const uint32_t f = n == 1 ? static_cast<uint32_t>(out[0]) : c;
  return f < 0x80 ? f & 0xDF : f;
}

// Valid UTF-8 text folded code point by code point, with the stored offset of
// each folded byte (and one past the end).
struct SlowFold {
  std::u32string text;
  std::vector<size_t> stored;
};
SlowFold slowFold(const std::string& s) {
  SlowFold f;
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &c);
    f.text += static_cast<char32_t>(slowKey(static_cast<uint32_t>(c)));
    f.stored.push_back(i);
    i += static_cast<size_t>(n);
  }
  f.stored.push_back(s.size());
  return f;
}

// Text of many scripts, with the letters whose cases differ in length, and
// patterns cut from it in other cases; the scanner finds what std::u32string's
// find finds in the slowly folded text, where it starts and what it takes.
TEST_F(Utf8Fold, RandomTextFindsWhatTheSlowFoldFinds) {
  const std::vector<std::u32string> classes = {
      U"Kk\u212A", U"Ss\u017F", U"\u03A3\u03C3\u03C2", U"\u011A\u011B", U"\u01C4\u01C5\u01C6", U"\u0400\u0450",
      U"\u00C5\u00E5\u212B", U"\U00010400\U00010428", U"Aa", U" ", U"\u00E9\u00C9", U"\u0398\u03B8\u03D1\u03F4",
      U"\u00DF", U"x", U"\u65E5",
  };
  auto utf8 = [](char32_t c) {
    unsigned char b[4];
    return std::string(reinterpret_cast<const char*>(b), unifold::encodeUnit(c, b));
  };
  std::mt19937 rng(2412);
  size_t foundCount = 0;  // rounds whose pattern is found
  for (ScanPath path : paths()) {
    search::setScanPath(path);
    for (int round = 0; round < 1500; ++round) {
      const size_t units = round % 40 == 0 ? 3000 + rng() % 9000 : rng() % 120;
      std::vector<size_t> cls(units);
      std::string text;
      const size_t letters = 2 + rng() % (classes.size() - 1);
      for (size_t& c : cls) {
        c = rng() % letters;
        text += utf8(classes[c][rng() % classes[c].size()]);
      }
      // A pattern of 1 to 12 characters from the text, or made up, in any case.
      const size_t n = 1 + rng() % 12;
      const size_t from = units > 0 ? rng() % units : 0;
      std::string typed;
      for (size_t k = 0; k < n; ++k) {
        const size_t c = rng() % 4 != 0 && from + k < units ? cls[from + k] : rng() % letters;
        typed += utf8(classes[c][rng() % classes[c].size()]);
      }
      const size_t start = text.empty() ? 0 : rng() % text.size();

      const SlowFold hay = slowFold(text);
      const std::u32string needle = slowFold(typed).text;
      Found expected{noHit, 0};
      for (size_t i = hay.text.find(needle); i != std::u32string::npos; i = hay.text.find(needle, i + 1)) {
        if (hay.stored[i] < start) continue;
        if (hay.stored[i] < noHit) expected = Found{static_cast<uint16_t>(hay.stored[i]), hay.stored[i + n] - hay.stored[i]};
        break;
      }
      if (expected.at != noHit) ++foundCount;
      ASSERT_EQ(scan(text, typed, start), expected)
          << "path " << static_cast<int>(path) << " round " << round << " start " << start << " typed " << typed;
    }
  }
  EXPECT_GT(foundCount, paths().size() * 150) << "too few patterns found for the test to say much";
}

// ---- Through the search ----------------------------------------------------------------

// A search's hit is where the stored bytes of the texts lie: the field limits
// and the record's end take those bytes, not the match form's.
TEST_F(Utf8Fold, FieldsHoldTheStoredBytes) {
  table::Table t;
  // Field A: positions 1-9, B: 10-19.
  const std::string image = testdbf::makeTable({{"A", 'C', 9}, {"B", 'C', 10}},
                                               {
                                                   "   \xC5\xBFmith",   // 1: ſmith in A's positions 4-9
                                                   "    \xC5\xBFmith",  // 2: ſmith from position 5: its h is B's
                                                   "       \xC3\x9F",    // 3: ß at A's end
                                                   "         x\xE2\x84\xAA",  // 4: x and the Kelvin sign in B
                                               });
  table::readTableHeader(t, testdbf::writeFile("utf8fields.dbf", image));
  table::useTablesPage(t);
  table::openTable(t, 25, 80);
  table::computeSearchBlockSize(t);
  ASSERT_EQ(codepage::activeName(), "utf-8");
  struct Case {
    const char* what;
    std::string text1;
    int field;
    int32_t record;  // 0: not found
    int64_t offset;  // record-area offset of the hit
    size_t length;   // its stored bytes
  } cases[] = {
      {"ſmith inside A", "SMITH", 1, 1, 4, 6},
      {"ſmith anywhere", "SMITH", 0, 1, 4, 6},
      {"ẞ's 3 bytes fit as ß's 2", "\xE1\xBA\x9E", 1, 3, 2 * 20 + 8, 2},
      {"xk in B, 4 bytes", "XK", 2, 4, 3 * 20 + 10, 4},
      {"xk not in A", "XK", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    search::Query q;
    q.pattern1 = codepage::foldText(c.text1, true);
    q.field = c.field;
    q.lastRecord = 4;
    const search::Outcome o = search::find(t, q, false, search::Position{});
    if (c.record == 0) {
      EXPECT_EQ(o.status, search::Status::notFound) << c.what;
      continue;
    }
    ASSERT_EQ(o.status, search::Status::hit) << c.what;
    EXPECT_EQ(o.at.record, c.record) << c.what;
    EXPECT_EQ(o.at.hit1Offset, c.offset) << c.what;
    EXPECT_EQ(o.at.hit1Length, c.length) << c.what;
  }
  // Record 2's ſmith runs into B: A alone has it only in record 1, and on from there none.
  search::Query q;
  q.pattern1 = codepage::foldText("smith", true);
  q.field = 1;
  q.lastRecord = 4;
  const search::Outcome o = search::find(t, q, true, search::Position{1, 4, 0, 6, 0});
  EXPECT_EQ(o.status, search::Status::notFound);
  // Text 2's stored bytes too.
  q.field = 0;
  q.pattern2 = codepage::foldText("k", true);
  const search::Outcome both = search::find(t, q, false, search::Position{});
  EXPECT_EQ(both.status, search::Status::notFound);
  q.pattern1 = codepage::foldText("x", true);
  const search::Outcome xk = search::find(t, q, false, search::Position{});
  ASSERT_EQ(xk.status, search::Status::hit);
  EXPECT_EQ(xk.at.hit2Offset, 3 * 20 + 11);
  EXPECT_EQ(xk.at.hit2Length, 3u);
  table::closeTable(t);
}

// An occurrence lies wholly inside its block, as every search's does: one that
// runs from the last record of a block into the next is never examined, while
// the same one between two records of a block is (and turned down, as it runs
// out of its record), whatever bytes its first character takes.
TEST_F(Utf8Fold, AnOccurrenceNeedsAllItsStoredBytesInItsBlock) {
  for (const int32_t at : {1, 3276}) {  // the record whose last 3 bytes hold the Kelvin sign
    std::vector<std::string> records(3300, std::string(19, 'x'));
    records[static_cast<size_t>(at - 1)] = std::string(16, 'x') + "\xE2\x84\xAA";
    table::Table t;
    table::readTableHeader(t, testdbf::writeFile("utf8blocks.dbf", testdbf::makeTable({{"A", 'C', 19}}, records)));
    table::useTablesPage(t);
    table::openTable(t, 25, 80);
    table::computeSearchBlockSize(t);
    ASSERT_EQ(t.searchBlockSize(), 65520u);  // 3276 records
    ASSERT_EQ(codepage::activeName(), "utf-8");
    search::Query q;
    q.pattern1 = codepage::foldText("k ", true);  // the Kelvin sign and the next record's flag
    q.lastRecord = 3300;
    const search::Outcome o = search::find(t, q, false, search::Position{});
    EXPECT_EQ(o.status, search::Status::notFound);
    EXPECT_EQ(o.at.hit1Offset, at == 1 ? 17 : 0) << "record " << at;
    table::closeTable(t);
  }
}

}  // namespace
