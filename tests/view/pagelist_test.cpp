#include "view/pagelist.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "tui/grid.h"

namespace {

// Every listed page has its words, and the list shows them beside the name.
TEST(PageList, EveryPageIsNamedInWords) {
  for (const std::string& name : codepage::pageNames()) EXPECT_FALSE(view::pageWord(name).empty()) << name;
  EXPECT_EQ(view::pageWord("1250"), "Central European (Windows)");
  EXPECT_EQ(view::pageWord("866"), "Cyrillic (DOS)");
  EXPECT_EQ(view::pageWord("no page"), "");

  testviewer::open(testdbf::makeTable({{"A", 'C', 1}}, {"x"}), 80, 25);
  console::recordKeyReads(true);
  console::pushKeys({console::keyEsc});
  EXPECT_EQ(view::choosePageFromList("437"), "");
  console::recordKeyReads(false);
  std::string list;
  for (int r = 1; r <= 25; ++r) list += tuitest::chars(r, 35, 75, console::keyReadViews()[0].grid) + "\n";
  EXPECT_NE(list.find(" * 437 United States (DOS)"), std::string::npos) << list;
  EXPECT_NE(list.find("   866 Cyrillic (DOS)"), std::string::npos) << list;
  testviewer::close();
}

// Typed digits and letters jump to the next page whose name or words start with
// what was typed so far, case-blind; a text that fits none starts afresh.
TEST(PageList, TypedDigitsAndLettersJump) {
  testviewer::open(testdbf::makeTable({{"A", 'C', 1}}, {"x"}), 80, 25);
  struct Case {
    std::vector<int> keys;
    const char* chosen;
  } cases[] = {
      {{'1', '2', '5', '0'}, "1250"},
      {{'1', '2', '5', '1'}, "1251"},
      {{'c', 'y'}, "866"},           // Cyrillic (DOS) comes first
      {{'c', 'y', 'c', 'Y'}, "1251"},  // "cyc" fits none: "c" afresh after 866 (1250), then "cy"
      {{'8', '8', '5', '9', '-', '1', '5'}, "8859-15"},
      {{'u'}, "437"},  // United States: the bar stays
      {{'u', 't'}, "utf-8"},
      {{'K'}, "949"},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) console::pushKey(k);
    console::pushKey(console::keyEnter);
    EXPECT_EQ(view::choosePageFromList("437"), c.chosen);
  }
  testviewer::close();
}

}  // namespace
