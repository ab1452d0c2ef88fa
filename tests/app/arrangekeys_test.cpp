// The viewer's sort, filter and summary keys: o orders the rows by a field, w
// keeps the rows a condition holds for, s summarises a field; the views, goto,
// the search, printing and the memo window go through the rows so arranged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/keyloop.h"
#include "platform/console.h"
#include "print/printjob.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "support/viewer.h"
#include "tui/grid.h"
#include "tui/popup.h"
#include "view/jobbar.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();

// Six records of NAME, CITY, AMOUNT (record 5's blank) and NOTES, whose memos
// name their records.
void openCustomers() {
  const testmemo::MemoImage memos = testmemo::makeDbt3({{"memo of one"}, {"memo of three"}, {"memo of six"}});
  testdbf::writeFile("arr.dbt", memos.bytes);
  auto m = [&](size_t i) { return testmemo::digits(memos.blocks[i]); };
  const std::string none(10, ' ');
  std::string image = testdbf::makeTable({{"NAME", 'C', 8}, {"CITY", 'C', 8}, {"AMOUNT", 'N', 7, 2}, {"NOTES", 'M', 10}},
                                         {"smith   Austin    12.50" + m(0), "adams   Boston     3.00" + none,
                                          "baker   Austin   100.00" + m(1), "cole    Dallas     7.00" + none,
                                          "Adams   Austin          " + none, "davis   Boston    55.00" + m(2)});
  image[0] = static_cast<char>(0x83);
  testviewer::open(image, 80, 25, "arr.dbf");
}

class ArrangeKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { openCustomers(); }
  void TearDown() override {
    testviewer::close();
    console::recordKeyReads(false);
    view::setBarDelay(std::chrono::milliseconds(250));
    print::setDestination("|lp");
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(console::queuedKeys(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
  }
};

// The loop on `keys` (with `typed` as characters after them, then `after`),
// then, once what they started has ended, Esc.
void run(std::initializer_list<int> keys, const std::string& typed = "", std::initializer_list<int> after = {}) {
  console::pushKeys(keys);
  console::pushText(typed);
  console::pushKeys(after);
  console::pushIdle();
  console::pushKey(console::keyEsc);
  keyloop::runKeyLoop(tb);
}

// The names of the first `rows` rows of the grid, from the top.
std::vector<std::string> namesShown(int rows) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) out.push_back(console::rowText(3 + r).substr(0, 5));
  return out;
}

// True when some row of a recorded screen holds `text`.
bool showed(const console::KeyReadView& v, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (tuitest::chars(row, 1, 80, v.grid).find(text) != std::string::npos) return true;
  return false;
}

// o lists the fields that can be sorted by after Natural order (the memo is
// not one); a typed name jumps to its field, then ascending or descending.
// Numbers sort by value with blanks last descending, texts case-blind with
// ties in file order; Natural order goes back. O, W and S act as o, w and s.
TEST_F(ArrangeKeysTest, OrderByAFieldSortsItsTypedValues) {
  console::recordKeyReads(true);
  run({'o'}, "am", {console::keyEnter, 'd', console::keyEnter});
  console::recordKeyReads(false);
  const auto& views = console::keyReadViews();
  ASSERT_GE(views.size(), 4u);
  EXPECT_TRUE(showed(views[1], "Natural order"));
  EXPECT_TRUE(showed(views[1], "CITY        Character"));
  EXPECT_FALSE(showed(views[1], "NOTES       Memo"));
  EXPECT_TRUE(showed(views[4], "Order by AMOUNT"));
  EXPECT_TRUE(showed(views[4], "Descending"));
  EXPECT_EQ(namesShown(6), (std::vector<std::string>{"baker", "davis", "smith", "cole ", "adams", "Adams"}));
  EXPECT_NE(console::rowText(1).find("of       6      +  1  record 3  by AMOUNT desc "), std::string::npos)
      << console::rowText(1);

  run({'O'}, "na", {console::keyEnter, console::keyEnter});
  EXPECT_EQ(namesShown(6), (std::vector<std::string>{"adams", "Adams", "baker", "cole ", "davis", "smith"}));
  EXPECT_NE(console::rowText(1).find("by NAME "), std::string::npos) << console::rowText(1);

  // The list opens on the field in force; Esc keeps the order; Natural order goes back.
  run({'o', console::keyEsc});
  EXPECT_NE(console::rowText(1).find("by NAME "), std::string::npos);
  run({'o', console::keyHome, console::keyEnter});
  EXPECT_TRUE(view::viewState().order.natural());
  EXPECT_EQ(namesShown(2), (std::vector<std::string>{"smith", "adams"}));
}

// w keeps the rows the condition holds for, in the order in force, and the
// status line counts them against the records held. A condition that does
// not read is a box naming the field, then the line again; the rows stay. An
// empty line takes the filter off and keeps the order.
TEST_F(ArrangeKeysTest, FilterKeepsTheMatchingRowsInTheOrderInForce) {
  run({'o'}, "am", {console::keyEnter, 'd', console::keyEnter});
  run({'w'}, "CITY = Austin", {console::keyEnter});
  EXPECT_EQ(namesShown(3), (std::vector<std::string>{"baker", "smith", "Adams"}));
  EXPECT_EQ(console::rowText(6).substr(0, 5), "     ");
  EXPECT_NE(console::rowText(1).find("of       3      +  1  record 3  by AMOUNT desc, 3 of 6 where CITY"),
            std::string::npos)
      << console::rowText(1);

  struct Bad {
    const char* typed;
    const char* says;
  } bad[] = {{" and FOO = 1", "no field named 'FOO'"}, {" and AMOUNT > x", "is no number"},
             {" and (CITY = Boston", "')' expected"}, {" and NAME = zz", "No row meets the condition"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.typed);
    console::recordKeyReads(true);
    run({'w', console::keyEnd}, b.typed, {console::keyEnter, 'x', console::keyEsc});
    console::recordKeyReads(false);
    bool said = false;
    for (const auto& v : console::keyReadViews()) said = said || showed(v, b.says);
    EXPECT_TRUE(said);
    EXPECT_EQ(namesShown(3), (std::vector<std::string>{"baker", "smith", "Adams"}));
    EXPECT_EQ(view::viewState().order.rows, 3);
  }

  // An empty line: every row again, still by AMOUNT.
  std::vector<int> erase(13, console::keyBackspace);
  console::pushKey('w');
  for (int k : erase) console::pushKey(k);
  run({console::keyEnter});
  EXPECT_EQ(namesShown(6), (std::vector<std::string>{"baker", "davis", "smith", "cole ", "adams", "Adams"}));
  EXPECT_EQ(console::rowText(1).find("where"), std::string::npos);

  // Natural order under a filter: its rows in file order.
  run({'W'}, "AMOUNT < 50", {console::keyEnter});
  run({'o', console::keyHome, console::keyEnter});
  EXPECT_EQ(namesShown(3), (std::vector<std::string>{"smith", "adams", "cole "}));
  EXPECT_NE(console::rowText(1).find("record 1  3 of 6 where AMOUNT < 50"), std::string::npos) << console::rowText(1);
}

// Through a sorted and filtered view: goto takes a row and the status line
// names its record, the memo window opens that record's memos, F7 and F8 find
// the hits in the order shown and skip the rows the filter leaves out, and
// "Print all found" prints the rows in that order.
TEST_F(ArrangeKeysTest, GotoSearchPrintAndMemosFollowTheRowsShown) {
  run({'o'}, "na", {console::keyEnter, 'd', console::keyEnter});
  run({'w'}, "AMOUNT > 5", {console::keyEnter});
  EXPECT_EQ(namesShown(4), (std::vector<std::string>{"smith", "davis", "cole ", "baker"}));

  console::recordKeyReads(true);
  run({console::keyF4}, "2", {console::keyEnter});
  console::recordKeyReads(false);
  EXPECT_TRUE(showed(console::keyReadViews().at(1), "Goto row ?="));
  EXPECT_EQ(view::viewState().currentRecord, 2);
  EXPECT_NE(console::rowText(1).find("record 6  by NAME desc, 4 of 6"), std::string::npos) << console::rowText(1);

  console::recordKeyReads(true);
  run({console::keyEnter, console::keyEsc});
  console::recordKeyReads(false);
  EXPECT_TRUE(showed(console::keyReadViews().at(1), "Memos of record 6"));
  EXPECT_TRUE(showed(console::keyReadViews().at(1), "memo of six"));

  // "boston": record 6 (row 2) is a hit; record 2 holds it too but is filtered out.
  view::viewState().currentRecord = 1;
  console::pushKey(console::keyF7);
  console::pushText("boston");
  console::pushKey(console::keyEnter);
  console::pushIdle();
  console::pushKey(console::keyF8);
  console::pushIdle();
  console::recordKeyReads(true);
  run({'x'});
  console::recordKeyReads(false);
  const auto& found = console::keyReadViews();
  ASSERT_EQ(found.size(), 11u);  // F7, the text, Enter, F8, the key that closes "Not found !", Esc
  EXPECT_EQ(tuitest::chars(1, 1, 45, found[8].grid), "        2   of       4      +  1  record 6  b");
  EXPECT_TRUE(showed(found[9], "Not found !"));

  const std::string out = testdbf::tempDir() + "/arranged.txt";
  print::setDestination(out);
  view::searchSettings().printAllFound = true;
  view::viewState().currentRecord = 1;
  console::pushKeys({console::keyF7, console::keyEnter});  // an empty text: every row
  console::pushIdle();
  run({});
  view::searchSettings().printAllFound = false;
  const std::string printed = testdbf::readFile(out);
  std::vector<std::string> names;
  for (size_t at = 0; at < printed.size(); at = printed.find('\n', at) + 1) names.push_back(printed.substr(at, 5));
  EXPECT_EQ(names, (std::vector<std::string>{"smith", "davis", "cole ", "baker"}));
}

// s summarises the field chosen over the rows shown: all of them, then the
// filter's.
TEST_F(ArrangeKeysTest, SummaryCountsTheRowsShown) {
  console::recordKeyReads(true);
  run({'s'}, "ci", {console::keyEnter, 'x'});
  console::recordKeyReads(false);
  ASSERT_GE(console::keyReadViews().size(), 2u);
  const auto& window = console::keyReadViews()[console::keyReadViews().size() - 2];
  EXPECT_TRUE(showed(window, "Field     CITY (Character)"));
  EXPECT_TRUE(showed(window, "Rows      6"));
  EXPECT_TRUE(showed(window, "Distinct  3"));
  EXPECT_TRUE(showed(window, "         3   50.0%  Austin"));
  EXPECT_TRUE(showed(window, "         1   16.7%  Dallas"));

  // A resize leaves the window open, drawn again on the new size.
  console::recordKeyReads(true);
  console::pushKey('s');
  console::pushText("ci");
  console::pushKey(console::keyEnter);
  console::resizeHeadless(100, 30);
  run({}, "", {'x'});
  console::recordKeyReads(false);
  ASSERT_GE(console::keyReadViews().size(), 3u);
  const auto& resized = console::keyReadViews()[console::keyReadViews().size() - 2];
  EXPECT_TRUE(showed(resized, "Rows      6"));
  EXPECT_TRUE(showed(resized, "Distinct  3"));
  console::resizeHeadless(80, 25);
  run({});

  run({'w'}, "CITY <> Dallas", {console::keyEnter});
  console::recordKeyReads(true);
  run({'S'}, "am", {console::keyEnter, 'x'});
  console::recordKeyReads(false);
  const auto& filtered = console::keyReadViews()[console::keyReadViews().size() - 2];
  EXPECT_TRUE(showed(filtered, "Summary of the rows shown"));
  EXPECT_TRUE(showed(filtered, "Rows      5"));
  EXPECT_TRUE(showed(filtered, "Blanks    1"));
  EXPECT_TRUE(showed(filtered, "Min       3"));
  EXPECT_TRUE(showed(filtered, "Max       100"));
  EXPECT_TRUE(showed(filtered, "Sum       170.5"));
  EXPECT_TRUE(showed(filtered, "Mean      42.625"));
}

// A job shows its bar (here at once) and Esc there stops it: the view stays as
// it was, filter and order alike.
TEST(ArrangeBar, EscOnTheBarLeavesTheViewAsItWas) {
  // Three blocks of records, so that the job polls between them.
  std::vector<std::string> records;
  for (int i = 0; i < 2500; ++i) records.push_back(std::string(i % 7 == 0 ? "x" : "y") + std::to_string(i));
  testviewer::open(testdbf::makeTable({{"A", 'C', 250}, {"B", 'C', 250}, {"C", 'C', 250}, {"D", 'C', 250}}, records));
  view::setBarDelay(std::chrono::milliseconds(0));
  console::recordKeyReads(true);
  run({'w'}, "A starts with x", {console::keyEnter, console::keyEsc});
  console::recordKeyReads(false);
  EXPECT_TRUE(view::viewState().order.natural());
  bool bar = false;
  for (const auto& v : console::keyReadViews()) bar = bar || (showed(v, "Filter") && showed(v, "Esc stops"));
  EXPECT_TRUE(bar);

  run({'w'}, "A starts with x", {console::keyEnter});
  ASSERT_EQ(view::viewState().order.rows, 358);
  run({'o'}, "a", {console::keyEnter, 'd', console::keyEnter, console::keyEsc});
  EXPECT_EQ(view::viewState().order.rows, 358);
  EXPECT_EQ(view::viewState().order.records.front(), 1u);  // still in file order
  EXPECT_NE(console::rowText(1).find("358 of 2500 where A starts with x"), std::string::npos) << console::rowText(1);
  view::setBarDelay(std::chrono::milliseconds(250));
  testviewer::close();
  EXPECT_EQ(console::keyUnderruns(), 0);
  EXPECT_EQ(tui::popupCount(), 0);
}

// A search shows the bar too, and Esc typed while it runs stops it; the bar
// closes with the search.
TEST(ArrangeBar, ASearchShowsItsBar) {
  std::vector<std::string> records(2500, "y");
  testviewer::open(testdbf::makeTable({{"A", 'C', 250}, {"B", 'C', 250}, {"C", 'C', 250}, {"D", 'C', 250}}, records));
  view::setBarDelay(std::chrono::milliseconds(0));
  console::recordKeyReads(true);
  run({console::keyF7}, "zzz", {console::keyEnter, console::keyEsc});
  console::recordKeyReads(false);
  bool bar = false;
  for (const auto& v : console::keyReadViews())
    bar = bar || (showed(v, "Search") && showed(v, "Looking for: ZZZ") && showed(v, "Esc stops"));
  EXPECT_TRUE(bar);
  view::setBarDelay(std::chrono::milliseconds(250));
  testviewer::close();
  EXPECT_EQ(console::keyUnderruns(), 0);
  EXPECT_EQ(console::queuedKeys(), 0);
  EXPECT_EQ(tui::popupCount(), 0);
}

}  // namespace
