#include "search/scanner.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "state/state.h"
#include "support/dbf.h"
#include "support/searchref.h"
#include "table/header.h"
#include "table/table.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace {

table::Table tb;  // the table under test

using search::noHit;
using search::ScanPath;

// Every path this processor runs, narrowest first.
std::vector<ScanPath> paths() {
  std::vector<ScanPath> out = {ScanPath::portable};
  if (search::widestScanPath() >= ScanPath::sse2) out.push_back(ScanPath::sse2);
  if (search::widestScanPath() >= ScanPath::avx2) out.push_back(ScanPath::avx2);
  return out;
}

const char* name(ScanPath p) {
  return p == ScanPath::avx2 ? "avx2" : p == ScanPath::sse2 ? "sse2" : "portable";
}

using searchref::folded;
using searchref::naiveFind;
using searchref::naiveFoldedFind;

// Upper-case tables for the random scans: none (the fold the program starts
// with), one that folds up to three bytes onto one (as 8859-9 folds the dotless i
// onto I), and the UTF-8 rule.
struct FoldCase {
  const char* name;
  std::vector<std::pair<uint8_t, uint8_t>> upper;  // byte, its upper case
  bool utf8;
};
const FoldCase foldCases[] = {
    {"no page", {}, false},
    {"triples", {{0xE1, 0xC1}, {0x81, 0xC1}, {0xFD, 'A'}, {0xF1, 0xD1}, {0x91, 'B'}}, false},
    {"utf-8", {}, true},
};

void useFold(const FoldCase& f) {
  std::array<uint8_t, 256> upper{};
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b);
  for (auto [b, u] : f.upper) upper[b] = u;
  codepage::setCaseFold(upper, f.utf8);
}

// `bytes` placed so that the byte after the last one is the first of a page no
// access is allowed to: any read past the block faults.
class GuardedBlock {
 public:
  explicit GuardedBlock(const std::string& bytes) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    size_ = (bytes.size() + page - 1) / page * page + page;
    base_ = static_cast<unsigned char*>(
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ::mprotect(base_ + size_ - page, page, PROT_NONE);
    block_ = base_ + size_ - page - bytes.size();
    std::copy(bytes.begin(), bytes.end(), block_);
  }
  ~GuardedBlock() { ::munmap(base_, size_); }
  const unsigned char* bytes() const { return block_; }

 private:
  unsigned char* base_;
  unsigned char* block_;
  size_t size_;
};

// The record buffer filled from a file of raw bytes, as a search block read
// leaves it.
class ScanBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view::resetAll();
    table::TableInfo info;
    info.recordCount = 1;
    info.headerLength = 0;
    info.recordLength = 1;
    table::FieldDesc f{"F", 'C', 1, 0};
    table::setHeader(tb, info, &f, 1);
  }
  void TearDown() override {
    table::closeTable(tb);
    search::setScanPath(search::widestScanPath());
  }
  // Opens a table file of `bytes` and reads `count` of them from `offset` into
  // the buffer.
  void load(const std::string& bytes, int64_t offset = 0, size_t count = 65535) {
    table::closeTable(tb);
    tb.path = testdbf::writeFile("scan.bin", bytes);
    table::openTable(tb, 25, 80);
    table::readBlockAt(tb, offset, count);
  }
  void readAgain(int64_t offset, size_t count) { table::readBlockAt(tb, offset, count); }
  std::string held(size_t n) const {
    return std::string(reinterpret_cast<const char*>(tb.recordBuffer()), n);
  }
};

TEST_F(ScanBlockTest, CasesOfTheBlockScan) {
  struct Case {
    const char* what;
    std::string bytes;  // delivered from index 0
    size_t start;
    std::string pattern;
    size_t count;
    bool fold;
    uint16_t expected;
    std::string heldAfter;  // the buffer's first bytes afterwards ("" : not checked)
  } cases[] = {
      {"a hit at the first scanned byte is its buffer index", std::string(100, '.') + "KEY", 100, "KEY", 3, false, 100, ""},
      {"folded block: smith found by SMITH, left upper-case", "@@@@@@@@@@smith@@@@@", 0, "SMITH", 20, true, 10, "@@@@@@@@@@SMITH@@@@@"},
      {"folded a1 (65, 17) matches a1", "xxa1", 0, "\x41\x11", 4, true, 2, ""},
      {"folded a1 matches A1", "xxA1", 0, "\x41\x11", 4, true, 2, ""},
      {"folded a1 matches A and byte 17", "xxA\x11", 0, "\x41\x11", 4, true, 2, ""},
      {"an absent single byte", "abcdef", 0, "z", 6, false, noHit, ""},
      {"count 0 finds nothing, whatever is at start", "KEY", 0, "K", 0, false, noHit, ""},
      {"count 0 with fold", "KEY", 0, "K", 0, true, noHit, ""},
      {"a candidate on the last counted byte uses the bytes after", "....KEYS", 0, "KEYS", 5, false, 4, ""},
      {"a pattern longer than the stretch", "KEYS", 0, "KEYS", 1, false, 0, ""},
      {"odd count folds the byte after the stretch", "abcdef", 0, "Q", 3, true, noHit, "ABCDef"},
      {"even count folds only the stretch", "abcdef", 0, "Q", 2, true, noHit, "ABcdef"},
      {"fold from start onwards only", "abcdef", 2, "Q", 2, true, noHit, "abCDef"},
      {"overlapping occurrences give the leftmost", "xAAAAx", 0, "AAA", 6, false, 1, ""},
      {"exact case leaves lower case unmatched", "smith", 0, "SMITH", 5, false, noHit, ""},
      {"exact: a folded pattern does not match unfolded bytes", "a 1", 0, std::string("A\x00\x11", 3), 3, false, noHit, ""},
      {"folded blanks and digits match", "a 1", 0, std::string("A\x00\x11", 3), 3, true, 0, ""},
      {"a pattern byte with bit 5 set never matches a folded block", "abc", 0, "b", 3, true, noHit, "ABC"},
      {"occurrence before start is not seen", "KEY.KEY", 1, "KEY", 6, false, 4, ""},
      {"occurrence after the stretch is not seen", "....KEY", 0, "KEY", 4, false, noHit, ""},
  };
  for (ScanPath p : paths()) {
    search::setScanPath(p);
    for (const Case& c : cases) {
      load(c.bytes);
      EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), c.start, c.pattern, c.count, c.fold), c.expected) << name(p) << ": " << c.what;
      if (!c.heldAfter.empty()) {
        EXPECT_EQ(held(c.heldAfter.size()), c.heldAfter) << name(p) << ": " << c.what;
      }
    }
  }
}

TEST_F(ScanBlockTest, BytesTheLastReadDidNotDeliverNeverMatch) {
  // "PATTERN" at 0; a later read delivers only "PAT": the stale "TERN" after it
  // must not complete an occurrence. Bytes delivered past the stretch do.
  load("PATTERN--PAT");
  EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 0, "PATTERN", 1, false), 0);
  readAgain(9, 3);  // the buffer holds "PATTERN--PAT" still; "PAT" delivered
  EXPECT_EQ(tb.bufferFill(), 3u);
  EXPECT_EQ(held(7), "PATTERN");
  EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 0, "PATTERN", 3, false), noHit);
  EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 0, "PAT", 1, false), 0);
  EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 0, "PATT", 3, true), noHit);
  // A stale first byte is no candidate either.
  EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 3, "T", 4, false), noHit);
}

TEST_F(ScanBlockTest, LongestBlockReachesTheLastIndex) {
  std::string bytes(65535, 'x');
  bytes[65534] = 'Q';
  for (ScanPath p : paths()) {
    search::setScanPath(p);
    load(bytes);
    EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 0, "Q", 65535, false), 65534) << name(p);
    EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 0, "xQ", 65535, false), 65533) << name(p);
    EXPECT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), 0, "QQ", 65535, false), noHit) << name(p);
  }
}

// Random blocks over a small alphabet (so candidates abound), patterns of every
// interesting length taken from the block, mostly, with case flipped here and
// there; every path against the slow scan, with a guard page right after the block.
TEST(ScanRandom, EveryPathFindsWhatTheNaiveScanFinds) {
  const std::string alphabet =
      std::string("aAbB 1!", 7) + std::string("\x00\x11\x01\xE1\xC1\xC3\x81\xFD\xA9\x89\xB7\x97\xF1\xD1", 14);
  const size_t lengths[] = {1, 2, 3, 4, 5, 38, 6, 17, 31, 33};
  for (const FoldCase& f : foldCases) {
    useFold(f);
    for (ScanPath p : paths()) {
      search::setScanPath(p);
      std::mt19937 rng(20240601);
      for (int round = 0; round < 2000; ++round) {
        const size_t fill = round % 50 == 0 ? 60000 + rng() % 5536 : rng() % 400;
        std::string bytes(fill, ' ');
        const size_t letters = 2 + rng() % (alphabet.size() - 1);
        for (char& c : bytes) c = alphabet[rng() % letters];
        if (round % 7 == 0)  // long runs of one byte: the worst case of the filter
          for (char& c : bytes) c = 'a';
        const size_t n = lengths[rng() % std::size(lengths)];
        std::string pattern(n, 'a');
        if (fill > 0 && rng() % 10 < 7) {
          const size_t at = rng() % fill;
          for (size_t k = 0; k < n; ++k) pattern[k] = at + k < fill ? bytes[at + k] : alphabet[rng() % letters];
        } else {
          for (char& c : pattern) c = alphabet[rng() % letters];
        }
        if (rng() % 4 == 0) pattern[rng() % n] ^= 0x20;
        const bool fold = rng() % 2 == 0;
        if (fold && rng() % 5 != 0) pattern = f.utf8 ? codepage::foldText(pattern, true) : folded(pattern);
        const size_t start = rng() % (fill + 3);
        const size_t count = std::min<size_t>(rng() % (fill + 50), 65535 - std::min<size_t>(start, 65535));

        const GuardedBlock block(bytes);
        const uint16_t expected = fold ? naiveFoldedFind(bytes, fill, start, pattern, count)
                                       : naiveFind(bytes, fill, start, pattern, count);
        const uint16_t got = search::findInBlock(block.bytes(), fill, start, pattern, count, fold);
        ASSERT_EQ(got, expected) << f.name << " " << name(p) << " round " << round << " fill " << fill
                                 << " start " << start << " count " << count << " n " << n << " fold " << fold;
      }
    }
  }
  view::resetAll();
  search::setScanPath(search::widestScanPath());
}

// The table's letters fold onto their capitals: what a case-blind scan of each
// folded text finds in a block, under the code page's upper case.
TEST(ScanFold, LettersOfTheTablesCodePageFold) {
  struct Case {
    const char* what;
    FoldCase fold;
    std::string block;
    std::string text;  // as typed; the scan gets its folded form
    uint16_t expected;
  } cases[] = {
      {"437: MÜLLER finds müller", {"437", {{0x81, 0x9A}}, false}, "xm\x81ller", "M\x9ALLER", 1},
      {"437: müller finds MÜLLER", {"437", {{0x81, 0x9A}}, false}, "xM\x9ALLER", "m\x81ller", 1},
      {"1252: ÷ is no letter and finds no ×", {"1252", {{0xE9, 0xC9}}, false}, "a\xD7", "\xF7", noHit},
      {"1252: é finds É", {"1252", {{0xE9, 0xC9}}, false}, "a\xC9", "\xE9", 1},
      {"8859-9: I finds the dotless i", {"8859-9", {{0xFD, 'I'}}, false}, "k\xFDz", "KIZ", 0},
      {"utf-8: é finds É", {"utf-8", {}, true}, "LOM\xC3\x89", "lom\xC3\xA9", 0},
      {"utf-8: É finds é", {"utf-8", {}, true}, "lom\xC3\xA9", "LOM\xC3\x89", 0},
      {"utf-8: ÷ finds no ×", {"utf-8", {}, true}, "\xC3\x97", "\xC3\xB7", noHit},
      {"utf-8: ÿ stays itself", {"utf-8", {}, true}, "\xC3\x9F", "\xC3\xBF", noHit},
      {"utf-8: a byte 0x20 apart after another lead", {"utf-8", {}, true}, "\xCE\x89", "\xCE\xA9", noHit},
  };
  for (const Case& c : cases) {
    useFold(c.fold);
    view::searchSettings().ignoreCase = true;
    const std::string pattern = codepage::foldText(c.text, view::searchSettings().ignoreCase);
    for (ScanPath p : paths()) {
      search::setScanPath(p);
      std::string padded = c.block + std::string(70, '.');  // long enough for the vector paths too
      EXPECT_EQ(search::findInBlock(reinterpret_cast<const unsigned char*>(padded.data()), padded.size(), 0,
                                    pattern, padded.size(), true),
                c.expected)
          << c.what << " " << name(p);
    }
  }
  view::resetAll();
  search::setScanPath(search::widestScanPath());
}

// scanBlock's fold in place: the stretch (one byte more for an odd count) and
// nothing else, on every path, with stale bytes left by a longer earlier read.
TEST_F(ScanBlockTest, RandomScansFoldAndFindAsTheSlowScan) {
  std::mt19937 rng(7);
  std::string file(70000, ' ');
  const std::string alphabet = "aAbBcC 1";
  for (char& c : file) c = alphabet[rng() % alphabet.size()];
  for (ScanPath p : paths()) {
    search::setScanPath(p);
    load(file);
    for (int round = 0; round < 400; ++round) {
      const size_t fill = rng() % 3 == 0 ? rng() % 65535 : rng() % 600;
      readAgain(static_cast<int64_t>(rng() % 4000), fill);
      ASSERT_EQ(tb.bufferFill(), fill);
      const size_t start = rng() % (fill + 2);
      const size_t count = std::min<size_t>(rng() % (fill + 40), 65535 - start);
      const size_t n = 1 + rng() % 6;
      std::string pattern = held(65535).substr(std::min<size_t>(rng() % (fill + 1), 65535 - n), n);
      const bool fold = rng() % 2 == 0;
      if (fold) pattern = folded(pattern);

      const std::string expectHeld = fold ? searchref::foldedStretch(held(65535), start, count) : held(65535);
      const uint16_t expected = naiveFind(expectHeld, fill, start, pattern, count);
      ASSERT_EQ(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), start, pattern, count, fold), expected) << name(p) << " round " << round;
      ASSERT_EQ(held(65535), expectHeld) << name(p) << " round " << round;
    }
  }
}

}  // namespace
