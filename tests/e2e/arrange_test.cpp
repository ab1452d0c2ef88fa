// Sorting, filtering and summaries from the command line: --sort, --where and
// --summary with --find, --export and alone, their statuses and bad input.
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/dbf.h"
#include "support/rowtable.h"

namespace {

std::string people() { return testdbf::writeFile("arrange-people.dbf", testrows::peopleTable()); }

// In the AMOUNT summary one of the six rows is blank and stays out of the mean: 250 + 100 + 100 +
// 50.5 - 1 = 499.5, and 499.5 / 5 = 99.9. The two amounts of 100 count as one distinct value,
// which leaves four. In the first case the blank amount sorts last although the order is
// descending.
TEST(Arrange, SortWhereAndSummaryInBatch) {
  const std::string table = people();
  const struct {
    std::vector<std::string> args;
    // 0 when records pass, 1 when none does, 2 when a field, a date or a condition is refused.
    int status;
    std::string out;  // standard output (or, for status 2, standard error)
  } cases[] = {
      {{"--export=csv", "--sort", "AMOUNT:desc,NAME", table},
       0,
       "NAME,AMOUNT,BORN,PAID,COUNT,NOTES,_NullFlags\n"
       "Adams,250.00,1995-12-31,true,-3,,00\n"
       "Smith,100.00,1985-03-15,true,5,,00\n"
       "SMITH,100.0,1989-12-31,,7,,00\n"
       "smith jr,50.50,1990-01-01,false,,,01\n"
       "O'Brien,-1.00,2000-02-29,false,1,,00\n"
       ",,,,0,,00\n"},
      {{"--export=jsonl", "--where", "NAME contains smith AND NOT COUNT > 6", "--sort=BORN", table},
       0,
       "{\"NAME\":\"Smith\",\"AMOUNT\":100.00,\"BORN\":\"1985-03-15\",\"PAID\":true,\"COUNT\":5,\"NOTES\":null,\"_NullFlags\":\"00\"}\n"},
      {{"--find", "smith", "--sort", "name:desc", table},
       0,
       "smith jr      50.50 1990/01/01 F  [MEMO]  \n"
       "Smith        100.00 1985/03/15 T  [MEMO]  \n"
       "SMITH         100.0 1989/12/31 ?  [MEMO]  \n"},
      {{"--find", "", "--where", "BORN >= 1995-01-01", table},
       0,
       "Adams        250.00 1995/12/31 T  [MEMO]  \n"
       "O'Brien       -1.00 2000/02/29 F  [MEMO]  \n"},
      {{"--find", "", "--where", "AMOUNT > 1000", table}, 1, ""},
      {{"--summary", "amount", "--export=jsonl", table},
       0,
       "{\"field\":\"AMOUNT\",\"rows\":6,\"blanks\":1,\"distinct\":4,\"top\":[{\"value\":100,\"count\":2},"
       "{\"value\":50.5,\"count\":1},{\"value\":250,\"count\":1},{\"value\":-1,\"count\":1}],"
       "\"min\":-1,\"max\":250,\"sum\":499.5,\"mean\":99.9}\n"},
      {{"--summary", "BORN", "--where", "PAID = T", table},
       0,
       "field     BORN (Date)\nrows      2\nblanks    0\ndistinct  2\nmin       1985-03-15\nmax       1995-12-31\n"
       "top 2\n           1   50.0%  1985-03-15\n           1   50.0%  1995-12-31\n"},
      {{"--summary", "NAME", "--find", "jr", table}, 0, ""},
      {{"--summary", "NAME", "--where", "AMOUNT > 1000", table}, 1, ""},
      {{"--find", "", "--where", "AMONT > 1", table}, 2, "virelo: --where: no field named 'AMONT' (at column 1)\n"},
      {{"--export=csv", "--where", "BORN < 1990-13-01", table},
       2,
       "virelo: --where: '1990-13-01' is no date (BORN is a Date field; write YYYY-MM-DD, at column 8)\n"},
      {{"--find", "", "--where", "(NAME = x", table},
       2,
       "virelo: --where: ')' expected at column 10 for the '(' at column 1, not the end\n"},
      {{"--find", "", "--sort", "NOTES", table}, 2, "virelo: --sort: NOTES is a Memo field: it has no values to compare\n"},
      {{"--summary", "NOPE", table}, 2, "virelo: --summary: no field named 'NOPE'\n"},
  };
  for (const auto& c : cases) {
    const e2e::RunResult r = e2e::runProgram(c.args);
    // The message reads args[0] and args[1], so a case needs two arguments at least.
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << ": " << r.err;
    // With status 2 the whole of standard error must match. Otherwise an empty `out` means that
    // only the status is compared, as for the summary of NAME with --find jr, which succeeds.
    if (c.status == 2) {
      EXPECT_EQ(r.err, c.out) << c.args[1];
    } else if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << c.args[1];
    }
  }
}

// These command lines are wrong in themselves, whatever the table holds: a missing name or
// condition (a single space counts as none), an export format a summary does not write, and a
// summary without its FILE.
TEST(Arrange, BadCommandLines) {
  const std::string table = people();
  const struct {
    std::vector<std::string> args;
    std::string first;  // the first line of standard error
  } cases[] = {
      {{"--sort", "", table}, "virelo: --sort needs a field name"},
      {{"--where", " ", table}, "virelo: --where needs a condition"},
      {{"--summary", "NAME", "--export=csv", table}, "virelo: --summary writes text, or one JSON object with --export=jsonl"},
      {{"--summary", "NAME"}, "virelo: --summary FIELD takes one FILE"},
  };
  for (const auto& c : cases) {
    const e2e::RunResult r = e2e::runProgram(c.args);
    EXPECT_EQ(r.status, 2);
    // Only the first line is compared, so more lines may follow it. Without a newline find gives
    // npos, and substr then takes the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first);
  }
}

}  // namespace
