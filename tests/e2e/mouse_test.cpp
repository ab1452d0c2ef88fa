// The mouse in a terminal (tmux): the terminal's reports are sent as the bytes
// it writes (X10 form: ESC [ M, then 32 + button, 32 + column, 32 + row). The
// wheel scrolls, a click on a row makes it the top row, a click on a key-line
// label presses its key, a click in the file selector opens the entry; with --no-mouse the reports are not asked for.
#include <string>

#include "e2e/harness.h"

namespace {

using e2e::Session;

// A press of `button` (0 left, 64 wheel up, 65 wheel down) on (column, row).
std::string report(int button, int column, int row) {
  return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}

TEST(Mouse, WheelRowsAndKeyLine) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/customers.dbf")}));
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  e2e::sendText(s, report(65, 10, 10));
  ASSERT_TRUE(e2e::waitForText(s, "        4   of     300"));
  e2e::sendText(s, report(64, 10, 10));
  ASSERT_TRUE(e2e::waitForText(s, "        1   of     300"));
  e2e::sendText(s, report(0, 10, 8));  // the sixth row of records
  ASSERT_TRUE(e2e::waitForText(s, "        6   of     300"));
  e2e::sendText(s, report(3, 10, 8));  // the release does nothing
  e2e::sendText(s, report(0, 19, 25));  // F3=Browse on the key line
  ASSERT_TRUE(e2e::waitForText(s, "      NAME Marta Krämer"));
  e2e::sendText(s, report(0, 19, 25));
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

// In the file selector a click on an entry opens it, as Enter does.
TEST(Mouse, AClickInTheSelectorOpensTheTable) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/")}));
  ASSERT_TRUE(e2e::waitForText(s, "wide.dbf"));
  e2e::sendText(s, report(0, 70, 5));  // ./ ../ customers.dbf: the third row of the list
  ASSERT_TRUE(e2e::waitForText(s, "        1   of     300"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Mouse, NoMouseLeavesTheReportsAlone) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {"--no-mouse", e2e::sourcePath("examples/customers.dbf")}));
  ASSERT_TRUE(e2e::waitForText(s, "F9=Search_C"));
  e2e::sendText(s, report(65, 10, 10));
  e2e::sendKeys(s, {"Down"});
  ASSERT_TRUE(e2e::waitForText(s, "        2   of     300"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

}  // namespace
