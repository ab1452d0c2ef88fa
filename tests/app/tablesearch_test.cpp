// A table's search as a value: tables of different code pages searched at
// once on threads of their own, each case-blind in its own page's letters,
// while the page and fold in force stay as they were.
#include "app/tablesearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/batch.h"
#include "platform/casefold.h"
#include "platform/codepage.h"
#include "platform/pool.h"
#include "search/workers.h"
#include "support/dbf.h"

namespace {

// A table of one C(12) field in the page of language driver `driver`.
std::string pagedTable(const std::string& name, char driver, const std::vector<std::string>& records) {
  std::string image = testdbf::makeTable({{"NAME", 'C', 12}}, records);
  image[29] = driver;
  return testdbf::writeFile(name, image);
}

struct Case {
  const char* what;
  std::string path;
  std::string text;    // UTF-8
  bool regex;
  std::string where;   // UTF-8, "" for none
  std::vector<int32_t> hits;
};

// The records the search of `c` finds, in order; "!" and the lines for
// standard error when it does not start.
std::vector<int32_t> searchOf(const Case& c, std::string& errors) {
  batch::FindRequest r;
  r.path = r.name = c.path;
  r.text1 = c.text;
  r.regex = c.regex;
  r.haveWhere = !c.where.empty();
  r.where = c.where;
  batch::TableSearch s;
  s.alone = true;
  s.errors = &errors;
  table::Arrangement a;
  std::vector<int32_t> found;
  if (!batch::readSearch(s, r) || !batch::readArrangement(s, r, a)) return found;
  batch::openRange(s, r);
  batch::arrangeOrder(s, a, nullptr);
  for (bool again = false; batch::nextHit(s, again); again = true) found.push_back(batch::hitRecord(s));
  table::closeTable(s.table);
  return found;
}

TEST(TableSearch, TablesOfTwoPagesAreSearchedAtOnceEachInItsOwnFold) {
  // 866: ПРИВЕТ, пока, привет; 1252: MÜLLER, Mueller, müller.
  const std::string cyrillic =
      pagedTable("search-866.dbf", 0x26, {"\x8F\x90\x88\x82\x85\x92 \xAC\xA8\xE0", "\xAF\xAE\xAA\xA0", "\xAF\xE0\xA8\xA2\xA5\xE2"});
  const std::string western = pagedTable("search-1252.dbf", 0x57, {"M\xDCLLER", "Mueller", "m\xFCller"});
  const std::vector<Case> cases = {
      {"866 text", cyrillic, "привет", false, "", {1, 3}},
      {"866 pattern", cyrillic, "^ПРИВ", true, "", {1, 3}},
      {"1252 text", western, "Müller", false, "", {1, 3}},
      {"1252 condition", western, "", false, "NAME contains \"müll\"", {1, 3}},
      {"1252 text and condition", western, "LER", false, "NAME starts with \"mü\"", {1, 3}},
  };
  const std::string pageBefore = codepage::activeName();
  const codepage::CaseFold foldBefore = codepage::caseFold();
  for (int round = 0; round < 4; ++round) {
    std::vector<std::vector<int32_t>> found(cases.size());
    std::vector<std::string> errors(cases.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < cases.size(); ++k)
      threads.emplace_back([&, k] { found[k] = searchOf(cases[k], errors[k]); });
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < cases.size(); ++k) {
      EXPECT_EQ(found[k], cases[k].hits) << cases[k].what;
      EXPECT_EQ(errors[k], "") << cases[k].what;
    }
  }
  EXPECT_EQ(codepage::activeName(), pageBefore);
  EXPECT_EQ(codepage::caseFold().fold, foldBefore.fold);
}

// What does not start is one line in the search's own lines, in its page.
TEST(TableSearch, ItsLinesForStandardErrorAreItsOwn) {
  const std::string cyrillic = pagedTable("search-866-lines.dbf", 0x26, {"\xAF\xAE\xAA\xA0"});
  const std::string text = testdbf::writeFile("search-not-a-table.dbf", "just text\n" + std::string(100, '.'));
  const struct {
    Case c;
    std::string line;
  } cases[] = {
      {{"a letter 866 lacks", cyrillic, "Müller", false, "", {}},
       "virelo: a search text has a character that code page 866 lacks\n"},
      {{"a pattern that does not compile", cyrillic, "(", true, "", {}}, "virelo: regex: missing closing parenthesis at 1\n"},
      {{"no such field", cyrillic, "", false, "CITY = x", {}}, "virelo: --where: no field named 'CITY' (at column 1)\n"},
      {{"no table", text, "x", false, "", {}}, "virelo: " + text + ": not a dBASE table (first byte 0x6A)\n"},
  };
  for (const auto& t : cases) {
    std::string errors;
    EXPECT_TRUE(searchOf(t.c, errors).empty()) << t.c.what;
    EXPECT_EQ(errors, t.line) << t.c.what;
  }
}

// ---- The walk kept from hit to hit ------------------------------------------------

// A table of 1,200 records of 201 bytes (A C(12), B C(8), C C(180)): three
// blocks and more, most records holding abc in some case somewhere, some xyz,
// every 7th deleted, records at the blocks' edges with their texts at their
// first and last bytes, and z at the end of some records before a z at the
// start of the next (z z across records). `utf8` writes a .cpg of UTF-8 and
// puts the Kelvin sign (K, three bytes) and k into some records.
std::string denseTable(const std::string& stem, bool utf8) {
  constexpr int records = 1200, width = 200, perBlock = 65534 / (width + 1);
  std::vector<std::string> bytes;
  std::vector<bool> deleted;
  std::mt19937 random(7);
  const char* pieces[] = {"abc", "ABC", "aBc", "xyz", "z z", "xyyz", "k", "Kab", "\xE2\x84\xAA" "ab", "kAB"};
  for (int r = 1; r <= records; ++r) {
    std::string record(width, ' ');
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
      const std::string piece = pieces[random() % (utf8 ? 10 : 6)];
      const size_t room = (random() % 2 ? 21 : width + 1) - piece.size();  // half of them in A and B
      record.replace(random() % room, piece.size(), piece);
    }
    if (r % perBlock <= 1 || r % 97 == 0) {  // the edges of the blocks: texts at a record's first and last bytes
      record.replace(0, 3, "abc");
      record.replace(width - 3, 3, r % 2 ? "ABC" : "xyz");
    }
    if (r % 13 == 0) record[width - 1] = 'z';  // runs on into the next record's flag and first byte
    if (r % 13 == 1) record[0] = 'z';
    bytes.push_back(record);
    deleted.push_back(r % 7 == 0);
  }
  if (utf8) testdbf::writeFile(stem + ".cpg", "UTF-8");
  return testdbf::writeFile(stem + ".dbf",
                            testdbf::makeTable({{"A", 'C', 12}, {"B", 'C', 8}, {"C", 'C', 180}}, bytes, deleted));
}

// A hit and the record buffer after it: its fill and its bytes as far as a
// view may read.
struct Hit {
  search::Position at;
  size_t fill;
  std::string buffer;
};

// The hits of a batch search, through nextHit (the cursor) or by continued
// finds from each hit, each hit's record read as nextHit read it before
// (`byFind`), under `reading`.
std::vector<Hit> hitsOf(const batch::FindRequest& r, const search::BlockReading& reading, bool byFind) {
  batch::TableSearch s;
  std::vector<Hit> hits;
  if (!batch::readSearch(s, r)) return hits;
  batch::openRange(s, r);
  s.query.reading = reading;
  const auto hit = [&](const search::Position& at) {
    const size_t seen = std::min<size_t>(s.table.recordBufferSize(), 2 * s.table.tableInfo().recordLength + 8);
    const char* bytes = reinterpret_cast<const char*>(s.table.recordBuffer());
    hits.push_back(Hit{at, s.table.bufferFill(), std::string(bytes, seen)});
  };
  if (byFind) {
    search::Position at;
    for (bool again = false;; again = true) {
      const search::Outcome o = search::find(s.table, s.query, again, at);
      if (o.status != search::Status::hit) break;
      at = o.at;
      table::readPage(s.table, at.record, 1);
      hit(at);
    }
  } else {
    for (bool again = false; batch::nextHit(s, again); again = true) hit(s.at);
  }
  table::closeTable(s.table);
  return hits;
}

TEST(TableSearch, HitsFromHitToHitAreThoseOfSearchesContinuedFromEach) {
  const std::string plain = denseTable("dense-plain", false);
  const std::string utf8 = denseTable("dense-utf8", true);
  struct Case {
    const char* what;
    bool utf8;
    std::string text1, text2;
    bool exact, regex, skipDeleted;
    std::string field;
    int32_t first, last;
  };
  // What, UTF-8, text 1, text 2, exact, -P, --skip-deleted, --field, --first, --last (0: not given).
  const std::vector<Case> cases = {
      {"case-blind", false, "abc", "", false, false, false, "", 0, 0},
      {"exact", false, "abc", "", true, false, false, "", 0, 0},
      {"two texts", false, "abc", "xyz", false, false, false, "", 0, 0},
      {"a field", false, "abc", "", false, false, false, "B", 0, 0},
      {"two texts in a field", false, "xyz", "abc", false, false, false, "A", 0, 0},
      {"deleted skipped", false, "ABC", "", false, false, true, "", 0, 0},
      {"a range", false, "abc", "", false, false, false, "", 300, 700},
      {"a range about a block's edge", false, "abc", "", false, false, true, "", 320, 333},
      {"across records", false, "z z", "", false, false, false, "", 0, 0},
      {"regular expression", false, "a.c|xy+z", "", false, true, false, "", 0, 0},
      {"regular expressions, two", false, "^abc", "z$", false, true, false, "", 0, 0},
      {"regular expression in a field", false, "xy*z", "", false, true, false, "B", 0, 0},
      {"UTF-8 case-blind, lengths differ", true, "kab", "", false, false, false, "", 0, 0},
      {"UTF-8 in a range", true, "kab", "", false, false, false, "", 40, 900},
      {"UTF-8 exact", true, "Kab", "", true, false, false, "", 0, 0},
      {"UTF-8 regular expression", true, "k.b", "", false, true, false, "", 0, 0},
  };
  pool::Pool workers{4};
  const struct {
    const char* what;
    int threads;
    search::BlockReading reading;
  } ways[] = {
      {"alone, blocks read", 1, {64, 0}},
      {"alone, mapped", 1, {1, size_t{1} << 20}},
      {"workers", 4, {1, size_t{8} << 20}},
  };
  search::setWorkerPool(&workers);
  for (const auto& way : ways) {
    search::setSearchThreads(way.threads);
    for (const Case& c : cases) {
      batch::FindRequest r;
      r.path = r.name = c.utf8 ? utf8 : plain;
      r.text1 = c.text1;
      r.text2 = c.text2;
      r.exactCase = c.exact;
      r.regex = c.regex;
      r.skipDeleted = c.skipDeleted;
      r.field = c.field;
      r.haveFirst = c.first > 0;
      r.firstRecord = c.first;
      r.haveLast = c.last > 0;
      r.lastRecord = c.last;
      const std::vector<Hit> want = hitsOf(r, way.reading, true);
      const std::vector<Hit> got = hitsOf(r, way.reading, false);
      EXPECT_GE(want.size(), 3u) << c.what;  // the fixture gives every case hits to compare
      ASSERT_EQ(got.size(), want.size()) << c.what << ", " << way.what;
      for (size_t k = 0; k < got.size(); ++k) {
        const auto fields = [](const search::Position& p) {
          return std::vector<int64_t>{p.record, p.hit1Offset, p.hit2Offset, p.hit1Length, p.hit2Length};
        };
        ASSERT_EQ(fields(got[k].at), fields(want[k].at)) << c.what << ", " << way.what << ", hit " << k;
        ASSERT_EQ(got[k].fill, want[k].fill) << c.what << ", " << way.what << ", hit " << k;
        ASSERT_EQ(got[k].buffer, want[k].buffer) << c.what << ", " << way.what << ", hit " << k;
      }
    }
  }
  search::setSearchThreads(0);
  search::setWorkerPool(nullptr);
}

}  // namespace
