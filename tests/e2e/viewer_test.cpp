// The viewer in a real terminal: the grid, paging, the record view, the Help
// screen, the goto dialog and Esc, on the bundled sample tables.
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Session;

// Row `row` (from 1) of the screen text.
std::string row(Session& s, int row) { return e2e::screenRow(s, row); }

TEST(Viewer, PagesSwitchesViewsShowsHelpAndGoesToARecord) {
  Session s;
  const std::string path = e2e::sourcePath("examples/customers.dbf");
  ASSERT_TRUE(e2e::startProgram(s, {path}));
  ASSERT_TRUE(e2e::waitForText(s, "F1=Help  F2=Info  F3=Browse  F4=Goto"));
  EXPECT_EQ(row(s, 1).substr(0, 32), "        1   of     300      +  1");
  EXPECT_EQ(row(s, 2).substr(0, 17), "ID─────");  // the grid names its columns
  EXPECT_EQ(row(s, 3).substr(0, 9), "     1│");

  e2e::sendKeys(s, {"PageDown"});
  ASSERT_TRUE(e2e::waitForText(s, "       22   of     300"));
  EXPECT_EQ(row(s, 3).substr(0, 9), "    22│");
  e2e::sendKeys(s, {"End"});
  ASSERT_TRUE(e2e::waitForText(s, "      300   of     300"));
  EXPECT_EQ(row(s, 3).substr(0, 9), "   300│");
  EXPECT_EQ(row(s, 4).substr(0, 9), "      │");  // blank below the last record

  e2e::sendKeys(s, {"F3"});
  ASSERT_TRUE(e2e::waitForText(s, "        ID    300"));
  EXPECT_EQ(row(s, 4).substr(0, 11), "      NAME ");

  e2e::sendKeys(s, {"F1"});
  ASSERT_TRUE(e2e::waitForText(s, " ** Total **                      76"));
  EXPECT_NE(e2e::screenText(s).find("     2        NAME  Character     24"), std::string::npos);
  e2e::sendKeys(s, {"Space"});  // closes Help only
  ASSERT_TRUE(e2e::waitForText(s, "        ID    300"));

  ASSERT_TRUE(e2e::answerDialog(s, "F4", "Goto record ?=", "$10"));
  ASSERT_TRUE(e2e::waitForText(s, "       16   of     300"));
  EXPECT_EQ(row(s, 3).substr(0, 17), "        ID     16");

  e2e::sendKeys(s, {"F3"});
  ASSERT_TRUE(e2e::waitForText(s, "    16│"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

// The stored layout's columns: - hides the one at the left edge, f holds it in
// place while the bytes after it scroll, + shows every column again.
TEST(Viewer, TheStoredLayoutHidesAndHoldsColumns) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/customers.dbf")}));
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  e2e::sendKeys(s, {"-"});
  ASSERT_TRUE(e2e::waitForText(s, "\nNAME─"));
  e2e::sendKeys(s, {"+"});
  ASSERT_TRUE(e2e::waitForText(s, "\nID─────NAME─"));
  e2e::sendKeys(s, {"f", "Right", "Right"});
  ASSERT_TRUE(e2e::waitForText(s, "      +  9"));
  EXPECT_EQ(row(s, 2).substr(0, 20), "ID──────");  // held, then NAME from its third byte
  EXPECT_EQ(row(s, 3).substr(0, 9), "     1│");
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Viewer, EmptyTableShowsNoRecordsThenItsStructure) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/empty.dbf")}));
  ASSERT_TRUE(e2e::waitForText(s, " No records"));
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, " ** Total **                      22"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Structure, PrintsTheHelpLinesWithoutATerminal) {
  const e2e::RunResult r = e2e::runProgram({"--structure", e2e::sourcePath("examples/narrow.dbf")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string expected = " " + e2e::sourcePath("examples/narrow.dbf") +
                               "     48 Records,  Date: 05-21-1996\n"
                               " Code page 437 (default)\n"
                               " Field  Field name  Type       Width    Dec\n"
                               " -----  ----------  ----       -----    ---\n"
                               "     1        WORD  Character     10\n"
                               "     2       COUNT  Numeric        5      0\n"
                               "     3         DAY  Date           8\n"
                               "\n"
                               " ** Total **                      24\n";
  EXPECT_EQ(r.out, expected);

  const e2e::RunResult missing = e2e::runProgram({"--structure", "/no/such/table.dbf"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "virelo: /no/such/table.dbf: No such file or directory (error 2)\n");
}

}  // namespace
