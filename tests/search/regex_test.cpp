// Regular expressions in the search: the literal read from a pattern, hits
// against the records each value of which was read by hand, the
// literal's scan giving the records a full match gives, on the walk alone and
// on the workers, the library's messages, and case in UTF-8 and single-byte
// pages.
#include "search/regex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/casefold.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/pool.h"
#include "search/driver.h"
#include "search/regexscan.h"
#include "search/workers.h"
#include "support/dbf.h"
#include "table/table.h"

namespace {

// Puts code page `name` and its fold in force.
void usePage(const std::string& name) {
  std::string error;
  ASSERT_TRUE(codepage::select(name, error)) << error;
  codepage::setCaseFold(codepage::upperBytes(), name == "utf-8");
}

class RegexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::startHeadless(80, 25);  // no key left waiting: the search polls the keyboard
    usePage("437");
  }
  void TearDown() override {
    usePage("437");
    codepage::resetCaseFold();
    search::setSearchThreads(0);
    search::setWorkerPool(nullptr);
  }
};

TEST(RequiredLiteral, TakesOnlyWhatEveryMatchHolds) {
  struct Case {
    const char* pattern;
    bool utf8, unicodeCase;
    const char* literal;
  } cases[] = {
      {"Smith(son)?", false, false, "Smith"},
      {"^4[0-9]{3} ", false, false, "4"},
      {"abc*de", false, false, "ab"},        // c may be left out
      {"colou?r", false, false, "colo"},
      {"ab+cd", false, false, "ab"},         // b at least once: the run ends after it
      {"a{0,3}bcd", false, false, "bcd"},
      {"xya{2}b", false, false, "xya"},
      {"xya{0}bc", false, false, "xy"},
      {"\\d+Smith\\b", false, false, "Smith"},
      {"[Ss]mith", false, false, "mith"},
      {"[]x]yz", false, false, "yz"},
      {"a\\.b\\*", false, false, "a.b*"},
      {"\\x41BC", false, false, "BC"},       // the hex digits belong to the escape
      {"\\cAxy", false, false, "xy"},
      {"\\12xy", false, false, "xy"},
      {"\\k<n>xy", false, false, "xy"},
      {"\\f{ab|cd}xyz", false, false, ""},     // a brace after \f is itself: the | is an alternative
      {"\\d<ab|cd>xyz", false, false, ""},     // so is a bracket after \d
      {"\\x{41}yz", false, false, "yz"},
      {"Smith|Jones", false, false, ""},     // an alternative at the top
      {"(?i)smith", false, false, ""},       // options
      {"(*UCP)smith", false, false, ""},
      {"\\QSm\\E?", false, false, ""},       // quoting
      {"x{,3}yz", false, false, ""},         // a brace read either way
      {"(?:ab|cd)efg", false, false, "efg"},
      {"(a(*ACCEPT))bc", false, false, ""},   // a verb may end the match early
      {"(?#x)abc", false, false, ""},
      {"\\pLxy", false, false, "xy"},
      {"abc\\Kde", false, false, "abc"},
      {"Kasper", false, true, "per"},        // K and S pair with non-ASCII letters
      {"Hn\xC4\x9Bv", true, false, "Hn\xC4\x9Bv"},
      {"Hn\xC4\x9Bv", true, true, "Hn"},
      {"x\xC3\xA9?yz", true, false, "yz"},   // é left out whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(search::requiredLiteral(c.pattern, c.utf8, c.unicodeCase), c.literal) << c.pattern;
}

TEST_F(RegexTest, BadPatternsGetTheLibrarysMessageAndPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {"(ab", "missing closing parenthesis at 3"},
      {"a{2,1}", "numbers out of order in {} quantifier at 5"},
      {"[z-a]", "range out of order in character class at 3"},
      {"ab\\", "\\ at end of pattern at 3"},
  };
  for (const auto& [pattern, message] : cases) {
    std::string error;
    EXPECT_EQ(search::compileRegex(pattern, true, &error), nullptr) << pattern;
    EXPECT_EQ(error, message);
  }
}

// The records `q` finds in `tb`, each search going on from the last hit, and
// the match of each.
struct Found {
  std::vector<int32_t> records;
  std::vector<std::pair<int64_t, int32_t>> matches;  // hit1Offset, hit1Length
};
Found hits(table::Table& tb, search::Query q) {
  Found found;
  search::Position at;
  for (bool again = false;; again = true) {
    const search::Outcome o = search::find(tb, q, again, at);
    if (o.status != search::Status::hit) return found;
    found.records.push_back(o.at.record);
    found.matches.emplace_back(o.at.hit1Offset, o.at.hit1Length);
    at = o.at;
  }
}

void openFile(table::Table& tb, const std::string& path) {
  table::readTableHeader(tb, path);
  table::computeSearchBlockSize(tb);
  table::openTable(tb, 25, 80);
}

// Compiles and runs one query three ways: as it is, without the literal's scan
// (the same pattern in a group, which names no literal, and is matched on the
// block's values joined), and value by value (the group followed by
// (*ACCEPT), which does not join).
struct PatternRun {
  Found withLiteral, withoutLiteral, byValue;
  bool hadLiteral = false;
};
PatternRun runPattern(table::Table& tb, const std::string& pattern, bool ignoreCase, int field = 0,
               const search::BlockReading& reading = {}) {
  PatternRun run;
  std::string error;
  const search::RegexPtr r = search::compileRegex(pattern, ignoreCase, &error);
  const search::RegexPtr plain = search::compileRegex("(?:" + pattern + ")", ignoreCase, &error);
  const search::RegexPtr single = search::compileRegex("(?:" + pattern + ")(*ACCEPT)", ignoreCase, &error);
  EXPECT_NE(r, nullptr) << error;
  if (r == nullptr || plain == nullptr || single == nullptr) return run;
  run.hadLiteral = !search::regexLiteral(*r).empty();
  EXPECT_TRUE(search::regexLiteral(*plain).empty());
  EXPECT_TRUE(search::regexJoins(*plain));
  EXPECT_FALSE(search::regexJoins(*single));
  search::Query q;
  q.pattern1 = pattern;
  q.ignoreCase = ignoreCase;
  q.field = field;
  q.lastRecord = tb.recordLimit();
  q.reading = reading;
  q.regex1 = r.get();
  run.withLiteral = hits(tb, q);
  q.regex1 = plain.get();
  run.withoutLiteral = hits(tb, q);
  q.regex1 = single.get();
  run.byValue = hits(tb, q);
  return run;
}

TEST_F(RegexTest, HitsAreTheRecordsWhoseValuesMatch) {
  // NAME 10, CITY 8, CODE 5, AMOUNT N 7.2.
  const auto row = [](std::string name, std::string city, std::string code, std::string amount) {
    name.resize(10, ' ');
    city.resize(8, ' ');
    code.resize(5, ' ');
    return name + city + code + std::string(7 - amount.size(), ' ') + amount;
  };
  const std::vector<std::string> records = {
      row("Smith", "London", "4123", "1.50"),    row("Smithson", "Paris", "5000", "12.00"),
      row("smith", "Leeds", "4x12", "-3.25"),    row("Jones", "Lond", "41234", "100.00"),
      row("Carl SmiTH", "Rome", "0000", ".00"),  row("  Eve", "Oslo", "4999", "7.77"),
      row("Ann", "London", "40", "1234.5"),      row("SmithsonX", "Bonn", "ab", "99.99"),
  };
  const std::string path = testdbf::writeFile(
      "regex.dbf", testdbf::makeTable({{"NAME", 'C', 10}, {"CITY", 'C', 8}, {"CODE", 'C', 5}, {"AMOUNT", 'N', 7, 2}},
                                      records));
  table::Table tb;
  openFile(tb, path);
  using List = std::vector<int32_t>;
  struct Case {
    const char* pattern;
    bool ignoreCase;
    int field;
    List expected;
  } cases[] = {
      {"Smith(son)?", true, 0, {1, 2, 3, 5, 8}},
      {"Smith(son)?$", false, 0, {1, 2}},       // the value's end, before its blanks
      {"^4[0-9]{3}$", true, 0, {1, 6}},         // a value, not the record's bytes
      {"^Lond(on)?$", true, 0, {1, 4, 7}},
      {"on$", true, 2, {1, 7}},
      {"^1", true, 0, {1, 2, 4, 7}},        // a number's leading blanks cut
      {"^1", true, 4, {1, 2, 4, 7}},
      {"mi.h", true, 1, {1, 2, 3, 5, 8}},
      {"^\\s*Eve", true, 0, {6}},              // a character value keeps its leading blanks
      {"x*", true, 0, {1, 2, 3, 4, 5, 6, 7, 8}},  // an empty match is a match
      {"son[a-z]", false, 0, {}},
      {"son[a-z]", true, 0, {8}},
      {"\\.5", false, 0, {1, 7}},
      {"^[0-9.]{4}$", true, 4, {1, 6}},       // as long as the shortest match, once its blanks are cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.ignoreCase ? " case-blind" : " exact") + " in field " +
                 std::to_string(c.field));
    const PatternRun run = runPattern(tb, c.pattern, c.ignoreCase, c.field);
    EXPECT_EQ(run.withLiteral.records, c.expected);
    EXPECT_EQ(run.withLiteral.matches, run.withoutLiteral.matches);
    EXPECT_EQ(run.withLiteral.matches, run.byValue.matches);
  }
  // The literal is there to be scanned for, and the match's place and bytes.
  const PatternRun smith = runPattern(tb, "Smith(son)?", true);
  EXPECT_TRUE(smith.hadLiteral);
  ASSERT_EQ(smith.withLiteral.matches.size(), 5u);
  EXPECT_EQ(smith.withLiteral.matches[1], std::make_pair(int64_t{31 + 1}, 8));       // "Smithson" in record 2
  EXPECT_EQ(smith.withLiteral.matches[3], std::make_pair(int64_t{4 * 31 + 6}, 5));   // "SmiTH" in record 5
  // Text 2 must match in the same record.
  std::string error;
  const search::RegexPtr r1 = search::compileRegex("^smith", true, &error);
  const search::RegexPtr r2 = search::compileRegex("^4", true, &error);
  search::Query q;
  q.pattern1 = "^smith";
  q.pattern2 = "^4";
  q.lastRecord = tb.recordLimit();
  q.regex1 = r1.get();
  q.regex2 = r2.get();
  EXPECT_EQ(hits(tb, q).records, (std::vector<int32_t>{1, 3}));
  table::closeTable(tb);
}

// A table large enough for the workers: the literal's scan and a full match of
// every value find the same records, alone and on eight threads, as the
// reference does.
TEST_F(RegexTest, TheLiteralsScanFindsWhatMatchingEveryValueFinds) {
  std::vector<std::string> records;
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  // Rare hits, so that the searches from one hit to the next stay few.
  const char* const names[] = {"Smith", "Smithson", "Smythe", "Jones", "Miller", "smithy", "Schmidt", "Baker"};
  const auto pad = [](std::string s, size_t n) { return s.resize(n, ' '), s; };
  for (int i = 0; i < 6000; ++i) {
    const unsigned pick = static_cast<unsigned>(next() % 128);
    const unsigned code = static_cast<unsigned>(next() % 10000);
    const unsigned note = static_cast<unsigned>(next() % 1000);
    std::string record = pad(names[pick < 2 ? pick : 2 + pick % 6], 12) + std::to_string(10000 + code).substr(1) + " ";
    // A note may hold a NUL inside, or end with a NUL and blanks.
    record += pad(note < 5 ? "SMITHSON" : note < 10 ? std::string("a\0SMITHSON", 10) : note < 15 ? std::string("smith\0 ", 7) : "x", 10);
    records.push_back(record);
  }
  const std::string path =
      testdbf::writeFile("regexbig.dbf", testdbf::makeTable({{"NAME", 'C', 12}, {"CODE", 'C', 5}, {"NOTE", 'C', 10}},
                                                            records));
  table::Table tb;
  openFile(tb, path);
  pool::Pool workers{8};
  search::setWorkerPool(&workers);
  // The references: a NAME or NOTE value (its trailing blanks and NULs cut)
  // that ends in smith or smithson in any case, or is SMITHSON; a CODE of 4,
  // two digits and 7.
  const auto value = [](std::string v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == 0)) v.pop_back();
    for (char& ch : v) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return v;
  };
  const auto endsInSmith = [&](const std::string& x) {
    const std::string v = value(x);
    const auto ends = [&](const std::string& e) { return v.size() >= e.size() && v.compare(v.size() - e.size(), e.size(), e) == 0; };
    return ends("SMITH") || ends("SMITHSON");
  };
  const char* const patterns[] = {"Smith(son)?$", "^4[0-9]{2}7", "^smithson$"};
  const auto reference = [&](int which) {
    std::vector<int32_t> expected;
    for (size_t r = 0; r < records.size(); ++r) {
      const std::string& x = records[r];
      const bool hit = which == 0   ? endsInSmith(x.substr(0, 12)) || endsInSmith(x.substr(17, 10))
                       : which == 1 ? x[12] == '4' && x[15] == '7'
                                    : value(x.substr(0, 12)) == "SMITHSON" || value(x.substr(17, 10)) == "SMITHSON";
      if (hit) expected.push_back(static_cast<int32_t>(r + 1));
    }
    return expected;
  };
  for (int which : {0, 1, 2}) {
    const char* pattern = patterns[which];
    SCOPED_TRACE(pattern);
    const std::vector<int32_t> expected = reference(which);
    EXPECT_GT(expected.size(), 20u);
    for (int threads : {1, 8}) {
      search::setSearchThreads(threads);
      const PatternRun run = runPattern(tb, pattern, true, 0, search::BlockReading{0, 0});  // workers from the first block
      EXPECT_EQ(run.withLiteral.records, expected) << threads << " threads";
      EXPECT_EQ(run.withoutLiteral.records, expected) << threads << " threads";
      EXPECT_EQ(run.byValue.records, expected) << threads << " threads";
    }
  }
  search::setSearchThreads(0);
  search::setWorkerPool(nullptr);
  table::closeTable(tb);
}

TEST_F(RegexTest, CaseBlindInTheTablesOwnAlphabet) {
  struct Case {
    const char* page;
    const char* pattern;  // UTF-8
    const char* text;     // UTF-8
    bool ignoreCase, matches;
  } cases[] = {
      {"utf-8", "HN\xC4\x9AVO\xC5\xA0ICK\xC3\x9D", "Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD", true, true},  // HNĚVOŠICKÝ
      {"utf-8", "HN\xC4\x9AVO\xC5\xA0ICK\xC3\x9D", "Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD", false, false},
      {"utf-8", "\xCE\x97\xCE\x95\xCE\x9B\xCE\x9B\xCE\x9F", "\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF", true, true},  // ΗΕΛΛΟ
      {"utf-8", "^\\w+$", "\xCE\xB7\xCE\xB5\xCE\xBB", true, true},   // letters of any script are word characters
      {"utf-8", "^.{3}$", "\xCE\xB7\xCE\xB5\xCE\xBB", true, true},   // a character is not a byte
      {"utf-8", "b.c", "b\xFF" "c", true, false},                    // no UTF-8: no character
      {"utf-8", "c$", "b\xFF" "c", true, true},                      // but the text around it matches
      {"1252", "M\xC3\x9CLLER", "m\xC3\xBCller", true, true},        // MÜLLER
      {"1252", "M\xC3\x9CLLER", "m\xC3\xBCller", false, false},
      {"1252", "^\\w+$", "m\xC3\xBCller", true, true},
      {"1252", "[[:upper:]]", "\xC3\x9C", false, true},
      {"866", "\xD0\xAF\xD0\x9A\xD0\x9E\xD0\x92", "\xD1\x8F\xD0\xBA\xD0\xBE\xD0\xB2", true, true},  // ЯКОВ
      {"437", "\xC3\x9C" "ber", "\xC3\xBC" "BER", true, true},        // Über
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.pattern + " " + c.text);
    usePage(c.page);
    std::string pattern, text, error;
    ASSERT_TRUE(codepage::fromUtf8(c.pattern, pattern));
    if (std::string(c.page) == "utf-8")
      text = c.text;  // bytes as stored, valid or not
    else
      ASSERT_TRUE(codepage::fromUtf8(c.text, text));
    const search::RegexPtr r = search::compileRegex(pattern, c.ignoreCase, &error);
    ASSERT_NE(r, nullptr) << error;
    search::RegexMatch m;
    EXPECT_EQ(search::matchRegex(*r, reinterpret_cast<const unsigned char*>(text.data()), text.size(), m), c.matches);
  }
  // Through the search, a UTF-8 table: the literal's scan (HN) finds the record too.
  usePage("utf-8");
  const std::string path = testdbf::writeFile(
      "regexutf8.dbf", testdbf::makeTable({{"NAME", 'C', 16}}, {"Novak", "Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD", "hn"}));
  table::Table tb;
  openFile(tb, path);
  const PatternRun run = runPattern(tb, "HN\xC4\x9AVO\xC5\xA0", true);
  EXPECT_TRUE(run.hadLiteral);
  EXPECT_EQ(run.withLiteral.records, std::vector<int32_t>{2});
  EXPECT_EQ(run.withoutLiteral.records, std::vector<int32_t>{2});
  table::closeTable(tb);
}

}  // namespace
