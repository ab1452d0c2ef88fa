// The search from scripts: --find writes the records it finds to stdout.
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

std::string customers() { return e2e::sourcePath("examples/customers.dbf"); }

TEST(Find, WritesEveryHitInTheGridFormAndTellsByItsStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--find", "smith"}, 0,
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"
       "*   204 Anna Smith               Leeds            1939/03/14   16557.50 T [MEMO] \n"
       "   256 peter smithson           London           1956/11/10   -2564.02 T [MEMO] \n"},
      {{"--find", "smith", "-e"}, 0,
       "   256 peter smithson           London           1956/11/10   -2564.02 T [MEMO] \n"},
      {{"--find", "sMITH", "-e"}, 1, ""},
      {{"--find", "smith", "--skip-deleted"}, 0,  // 204 is deleted
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"
       "   256 peter smithson           London           1956/11/10   -2564.02 T [MEMO] \n"},
      {{"--find", "Smith", "-e", "--first", "100"}, 0,
       "*   204 Anna Smith               Leeds            1939/03/14   16557.50 T [MEMO] \n"},
      {{"--find=smith", "--and=london", "--last", "200"}, 0,
       "    42 John Smith               London           2004/09/28    3397.04 T [MEMO] \n"},
      {{"--find", "", "--and", "mary smith"}, 0,  // a lone text 2 is searched as text 1
       "   137 MARY SMITH               Boston           1937/10/11   -1728.95 T [MEMO] \n"},
      {{"--find", "no such name"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(customers());
    SCOPED_TRACE(args[0] + " " + args[1]);
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Find, EmptyTextPrintsTheRangeAndRecordFormWithMinusN) {
  const e2e::RunResult range =
      e2e::runProgram({"--find", "", "--first", "47", "--last", "48", e2e::sourcePath("examples/narrow.dbf")});
  EXPECT_EQ(range.status, 0);
  EXPECT_EQ(range.out, "oscar        739 1996/11/12 \npapa         776 1996/12/17 \n");

  const e2e::RunResult form =
      e2e::runProgram({"--find", "papa", "--first", "40", "-n", e2e::sourcePath("examples/narrow.dbf")});
  EXPECT_EQ(form.status, 0);
  EXPECT_EQ(form.out,
            "48 of 48\n"
            "\n"
            "      WORD papa      \n"
            "     COUNT   776\n"
            "       DAY 1996/12/17\n"
            "\n");
}

TEST(Find, ErrorsAreOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--find", "x", "/no/such/table.dbf"},
      {"--find", "x"},
      {"--find", "x", "a.dbf", "b.dbf"},
      {"--and", "x", customers()},
      {"--find", "x", "--first", "one", customers()},
      {"--find", "€", customers()},  // no such character in code page 437
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("virelo: ", 0), 0u) << r.err;
  }
}

}  // namespace
