// The viewer's search with memo text: a hit whose text lies in a memo of its
// record opens the memo window on that text, drawn in the hit colour; Esc
// closes the window and F8 goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/keyloop.h"
#include "platform/console.h"
#include "state/state.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "support/viewer.h"
#include "tui/grid.h"
#include "tui/popup.h"
#include "view/viewstate.h"

namespace {

// The row of `grid` whose text holds `text`, 0 for none.
int rowHolding(const std::vector<console::Cell>& grid, const std::string& text) {
  for (int row = 1; row <= console::screenRows(); ++row)
    if (tuitest::chars(row, 1, console::screenColumns(), grid).find(text) != std::string::npos) return row;
  return 0;
}

TEST(MemoHits, F7AndF8OpenTheMemoWindowOnTheHitInItsColour) {
  // "letter" in record 2's memo on its 31st line (past the window's first
  // page), in record 3's name, in record 4's memo; record 1's memo has none.
  std::string remarks;
  for (int i = 1; i <= 30; ++i) remarks += "line " + std::to_string(i) + " of the remarks\r\n";
  remarks += "first contact by LETTER, then a call\r\nthe end\r\n";
  const testmemo::MemoImage memos = testmemo::makeDbt3({{"nothing here"}, {remarks}, {"nothing"}, {"a letter"}});
  testdbf::writeFile("viewmemo.dbt", memos.bytes);
  std::vector<std::string> records;
  const char* const names[] = {"Smith", "Jones", "letter", "Brown"};
  for (int r = 0; r < 4; ++r)
    records.push_back((std::string(names[r]) + "          ").substr(0, 10) + testmemo::digits(memos.blocks[r]));
  std::string image = testdbf::makeTable({{"NAME", 'C', 10}, {"NOTES", 'M', 10}}, records);
  image[0] = static_cast<char>(0x83);
  testviewer::open(image, 80, 25, "viewmemo.dbf");
  view::viewState().lastKey = 0;
  view::searchSettings().searchMemos = true;

  console::recordKeyReads(true);
  console::pushKey(console::keyF7);
  console::pushText("letter");
  console::pushKey(13);
  for (int key : {27, console::keyF8, console::keyF8, 27, 27}) {
    console::pushIdle();  // each key only once the last search has ended
    console::pushKey(key);
  }
  keyloop::runKeyLoop(testviewer::table());
  console::recordKeyReads(false);
  // Reads: F7, six letters and Enter, Esc in the window of record 2, F8 in
  // the view, F8 at record 3 (its name: no window), Esc in the window of
  // record 4, Esc in the view.
  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 13u);
  const state::ColourScheme& c = state::colours();
  const struct {
    size_t read;
    const char* title;
    const char* line;
    const char* word;
  } windows[] = {{8, "Memos of record 2", "first contact by LETTER, then a call", "LETTER"},
                 {11, "Memos of record 4", "a letter", "letter"}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.title);
    const std::vector<console::Cell>& grid = views[w.read].grid;
    ASSERT_NE(rowHolding(grid, w.title), 0);
    const int row = rowHolding(grid, w.line);
    ASSERT_NE(row, 0);
    const std::string text = tuitest::chars(row, 1, 80, grid);
    const int column = static_cast<int>(text.find(w.word)) + 1;
    const std::string attrs = tuitest::attrs(row, column - 1, column + 6, grid);
    EXPECT_EQ(attrs, std::string(1, static_cast<char>(c.normalAttr)) + std::string(6, static_cast<char>(c.hitAttr)) +
                         std::string(1, static_cast<char>(c.normalAttr)));
  }
  // Between them the view of record 3, found by its name, with no window over it.
  EXPECT_EQ(rowHolding(views[10].grid, "Memos of record"), 0);
  EXPECT_EQ(view::viewState().currentRecord, 4);
  testviewer::close();
  EXPECT_EQ(console::keyUnderruns(), 0);
  EXPECT_EQ(console::queuedKeys(), 0);
  EXPECT_EQ(tui::popupCount(), 0);
}

}  // namespace
