// A table's search as a value: tables of different code pages searched at
// once on threads of their own, each case-blind in its own page's letters,
// while the page and fold in force stay as they were.
#include "app/tablesearch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/batch.h"
#include "platform/casefold.h"
#include "platform/codepage.h"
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

}  // namespace
