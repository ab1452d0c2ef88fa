/*
 * Runs condition texts and column summaries over small tables written to disk and compares the
 * outcome with fixed record numbers and figures. A condition goes through parseFilter into a
 * Filter, which selectRecords then applies on the pool's workers; summarize takes a column number
 * and a set of rows directly. The code page is chosen before a table is read and outlasts that
 * table, so the test that changes it puts 437 back. The pool is shared too, and a PoolGuard
 * declared first in a test stops it last.
 */
#include "table/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/dbf.h"
#include "support/rowtable.h"
#include "table/summary.h"
#include "platform/pool.h"
#include "table/table.h"

namespace {

// A pool for the tests' jobs, and the workers of n threads on it.
pool::Pool& testPool() {
  // Built at the first call and kept for the whole run. A later test asks for work on the same
  // object after PoolGuard has stopped it, so pool::stop has to leave a pool that can start again.
  static pool::Pool p(8);
  return p;
}
table::Workers on(int n) { return table::Workers{&testPool(), n}; }

// Joins the pool's threads when a test ends, so none is left between tests.
struct PoolGuard {
  ~PoolGuard() { pool::stop(testPool()); }
};

// Six records. Column numbers count from 1 in field order: the summaries below use 1 for NAME, 2
// for AMOUNT, 3 for BORN and 5 for COUNT.
struct People {
  table::Table t;
  People() {
    std::string err;
    codepage::select("437", err);
    table::readTableHeader(t, testdbf::writeFile("people.dbf", testrows::peopleTable()));
    table::openTable(t, 25, 80);
  }
};

// Returns the record numbers a condition keeps, counted from 1. A text that does not parse gives
// an empty list but also fails the test through ADD_FAILURE; without that, a case that expects no
// rows would pass on a parse error.
std::vector<uint32_t> kept(table::Table& t, const std::string& text, bool exactCase, int workers = 2) {
  table::Filter f;
  table::FilterError e;
  if (!table::parseFilter(t, text, exactCase, table::activeTextFold(), f, e)) {
    ADD_FAILURE() << text << ": " << e.message;
    return {};
  }
  const table::SelectOutcome got = table::selectRecords(t, f, table::allRows(t), false, on(workers), nullptr);
  EXPECT_EQ(got.job.status, table::JobStatus::done);
  return got.records;
}

TEST(Filter, ConditionsKeepTheRowsWhereTheyHold) {
  PoolGuard guard;
  People p;
  struct Case {
    const char* text;
    std::vector<uint32_t> rows;
    bool exactCase = false;
  };
  // Conditions have three values, and a row is kept when the whole is true. In NOT (COUNT > 0 AND
  // NAME = "smith jr"), record 2 has a .NULL. COUNT and the matching name: unknown AND true is
  // unknown, NOT leaves it unknown, and the row is dropped. Record 3 has a blank NAME, but its
  // COUNT is not above 0: false AND unknown is false, so NOT makes it true and the row stays.
  const Case cases[] = {
      // texts: whole values in exact case, trailing blanks ignored; blanks unknown
      {"NAME = \"Smith\"", {1}},
      {"name == Smith", {1}},
      {"NAME = smith", {}},
      {"NAME = 'Smith   '", {1}},
      {"NAME <> \"Smith\"", {2, 4, 5, 6}},
      {"NOT NAME = \"Smith\"", {2, 4, 5, 6}},
      {"NAME # Smith", {2, 4, 5, 6}},
      {"NAME < \"b\"", {4}},
      {"NAME >= \"smith\"", {2}},
      // contains and starts with: case-blind, or exact
      {"NAME contains \"smith\"", {1, 2, 5}},
      {"NAME CONTAINS smith", {2}, true},
      {"NAME starts with \"SM\"", {1, 2, 5}},
      {"\"jr\" $ NAME", {2}},
      {"NAME is blank", {3}},
      {"NAME IS NOT BLANK", {1, 2, 4, 5, 6}},
      // numbers by value
      {"AMOUNT > 100", {4}},
      {"AMOUNT >= 100", {1, 4, 5}},
      {"AMOUNT = 100", {1, 5}},
      {"AMOUNT < -0.5", {6}},
      {"NOT AMOUNT > 0", {6}},
      {"AMOUNT contains \"50\"", {2, 4}},
      // dates by day
      {"BORN < 1990-01-01", {1, 5}},
      {"BORN <= {1990/01/01}", {1, 2, 5}},
      {"BORN = 20000229", {6}},
      {"BORN >= 19950101 .AND. PAID = .T.", {4}},
      // logicals; ? is blank
      {"PAID = F", {2, 6}},
      {"PAID = .T. OR AMOUNT < 0", {1, 4, 6}},
      {"PAID is blank", {3, 5}},
      // .NULL. is blank and unknown; 0 is a value
      {"COUNT > 0", {1, 5, 6}},
      {"COUNT is blank", {2}},
      {"NOT (COUNT > 0)", {3, 4}},
      {"COUNT > 0 OR NAME = \"smith jr\"", {1, 2, 5, 6}},
      {"COUNT > 0 AND NAME = \"smith jr\"", {}},
      {"NOT (COUNT > 0 AND NAME = \"smith jr\")", {1, 3, 4, 5, 6}},
      // grouping and three values
      {"(AMOUNT > 50 AND PAID = T) OR NAME is blank", {1, 3, 4}},
      {"NOT (NAME = \"Smith\" OR AMOUNT > 200)", {2, 5, 6}},
      {"AMOUNT=100.AND.PAID=T", {1}},
      {".NOT.PAID=T.OR.COUNT<0", {2, 4, 6}},
      {"! PAID = T", {2, 6}},
      {"NOTES is not blank", {1}},
  };
  // The lists are compared element by element, so the finds of two workers have to come back in
  // record order, whichever worker ends first.
  for (const Case& c : cases) EXPECT_EQ(kept(p.t, c.text, c.exactCase), c.rows) << c.text;
  // The same rows on one worker.
  EXPECT_EQ(kept(p.t, "NAME contains smith", false, 1), (std::vector<uint32_t>{1, 2, 5}));
}

// The fold handed to parseFilter comes from the active code page, so utf-8 has to be selected
// before kept runs. Then Ě matches ě and Œ matches œ, although each is two bytes long; in exact
// case "ΗΕΛ" finds nothing, since the record holds ηελ.
TEST(Filter, CaseBlindTextsFoldEveryAlphabetInUtf8Tables) {
  PoolGuard guard;
  std::string err;
  ASSERT_TRUE(codepage::select("utf-8", err));
  table::Table t;
  table::readTableHeader(t, testdbf::writeFile("fold-utf8.dbf",
                                               testdbf::makeTable({{"NAME", 'C', 24}},
                                                                  {"Hněvošický", "ηελλο", "Œuvre", "Plain"})));
  table::openTable(t, 25, 80);
  EXPECT_EQ(kept(t, "NAME contains \"NĚVOŠ\"", false), (std::vector<uint32_t>{1}));
  EXPECT_EQ(kept(t, "NAME starts with \"ΗΕΛ\"", false), (std::vector<uint32_t>{2}));
  EXPECT_EQ(kept(t, "NAME contains \"œuv\"", false), (std::vector<uint32_t>{3}));
  EXPECT_EQ(kept(t, "NAME contains \"ΗΕΛ\"", true), (std::vector<uint32_t>{}));
  codepage::select("437", err);
}

TEST(Filter, BadConditionsNameTheFieldOrThePlace) {
  PoolGuard guard;
  People p;
  struct Case {
    const char* text;
    const char* message;  // a part of it
    size_t at;
  };
  // The place is an offset from 0, while the columns in the messages count from 1: "(NAME = x" is
  // nine characters long, so the missing bracket is at offset 9 and the message says column 10.
  const Case cases[] = {
      {"", "the condition is empty", 0},
      {"   ", "the condition is empty", 0},
      {"NAMX = 1", "no field named 'NAMX'", 0},
      {"AMOUNT > abc", "'abc' is no number (AMOUNT is a Numeric field", 9},
      {"BORN < 1990-13-01", "is no date (BORN is a Date field", 7},
      {"PAID = maybe", "neither true nor false", 7},
      {"(NAME = x", "')' expected at column 10", 9},
      {"NAME = x)", "')' at column 9 has no '('", 8},
      {"NAME =", "a value is missing after '=' at column 7", 6},
      {"NAME = \"x", "the quote at column 8 is not closed", 7},
      {"NAME = x AND", "a condition is missing at column 13", 12},
      {"NAME ~ x", "an operator", 5},
      {"NAME = \"\"", "'NAME is blank' finds blank values", 7},
      {"NAME = x y", "AND, OR or the end expected at column 10", 9},
      {"NOTES contains x", "NOTES is a Memo field: only 'is blank'", 6},
      {"NAME is", "'blank' expected", 7},
  };
  for (const Case& c : cases) {
    table::Filter f;
    table::FilterError e;
    EXPECT_FALSE(table::parseFilter(p.t, c.text, false, table::activeTextFold(), f, e)) << c.text;
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << ": " << e.message;
    EXPECT_EQ(e.at, c.at) << c.text << ": " << e.message;
  }
}

TEST(Summary, CountsBlanksDistinctValuesAndRanges) {
  PoolGuard guard;
  People p;
  const table::SummaryOutcome name = table::summarize(p.t, 1, table::allRows(p.t), false, on(2), nullptr);
  ASSERT_EQ(name.job.status, table::JobStatus::done);
  EXPECT_EQ(name.summary.rows, 6);
  EXPECT_EQ(name.summary.blanks, 1);
  EXPECT_EQ(name.summary.distinct, 5);
  EXPECT_TRUE(name.summary.distinctExact);
  ASSERT_EQ(name.summary.top.size(), 5u);
  EXPECT_EQ(name.summary.top[0].value, "Smith");  // ties go by the first row
  EXPECT_EQ(name.summary.top[4].value, "O'Brien");
  EXPECT_FALSE(name.summary.hasRange);

  const table::SummaryOutcome amount = table::summarize(p.t, 2, table::allRows(p.t), false, on(3), nullptr);
  EXPECT_EQ(amount.summary.distinct, 4);  // 100.00 and 100.0 are one number
  ASSERT_FALSE(amount.summary.top.empty());
  EXPECT_EQ(amount.summary.top[0].value, "100");
  EXPECT_EQ(amount.summary.top[0].count, 2);
  EXPECT_EQ(amount.summary.min, "-1");
  EXPECT_EQ(amount.summary.max, "250");
  EXPECT_DOUBLE_EQ(amount.summary.sum, 499.5);
  // The mean is taken over the five amounts that are there, not the six records: 499.5 / 5 = 99.9.
  // Record 3 has a blank AMOUNT.
  EXPECT_DOUBLE_EQ(amount.summary.mean, 99.9);

  const table::SummaryOutcome born = table::summarize(p.t, 3, table::allRows(p.t), false, on(1), nullptr);
  EXPECT_EQ(born.summary.min, "1985-03-15");
  EXPECT_EQ(born.summary.max, "2000-02-29");

  // Over the rows a filter kept; COUNT's .NULL. is a blank.
  const std::vector<uint32_t> rows{1, 2, 5};
  table::RowSet some;
  // The set holds a pointer to the list, so rows must outlive the summarize call.
  some.list = &rows;
  const table::SummaryOutcome count = table::summarize(p.t, 5, some, false, on(2), nullptr);
  EXPECT_EQ(count.summary.rows, 3);
  EXPECT_EQ(count.summary.blanks, 1);
  EXPECT_EQ(count.summary.max, "7");
}

TEST(Summary, PastAMillionValuesTheCountIsALowerBoundTheSameForAnyThreads) {
  PoolGuard guard;
  std::string image = testdbf::makeTable({{"ID", 'C', 7}}, {});
  image.pop_back();  // the end mark
  const uint32_t rows = 1100000;
  for (uint32_t r = 0; r < rows; ++r) {
    char id[16];
    // A blank deletion flag and seven digits make the 8-byte record. The numbers wrap at 1050000,
    // so the first 50000 occur twice and the table has 1050000 distinct values.
    std::snprintf(id, sizeof id, " %07u", r % 1050000);
    image.append(id, 8);
  }
  testdbf::putU32(image, 4, rows);
  table::Table t;
  table::readTableHeader(t, testdbf::writeFile("many.dbf", image));
  table::openTable(t, 25, 80);
  const table::SummaryOutcome one = table::summarize(t, 1, table::allRows(t), false, on(1), nullptr);
  const table::SummaryOutcome many = table::summarize(t, 1, table::allRows(t), false, on(6), nullptr);
  EXPECT_FALSE(one.summary.distinctExact);
  // Past the limit the count is a lower bound: it may stop short of the true 1050000 but must not
  // exceed it, and one worker and six have to agree on it.
  EXPECT_GE(one.summary.distinct, table::exactDistinctLimit);
  EXPECT_LE(one.summary.distinct, 1050000);
  EXPECT_EQ(one.summary.distinct, many.summary.distinct);
  ASSERT_EQ(one.summary.top.size(), many.summary.top.size());
  for (size_t i = 0; i < one.summary.top.size(); ++i) {
    EXPECT_EQ(one.summary.top[i].value, many.summary.top[i].value);
    EXPECT_EQ(one.summary.top[i].count, 2);
  }
}

}  // namespace
