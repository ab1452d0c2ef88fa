/*
 * Checks how startup sizes and colours the screen and how command-line options become the run's
 * state, all on a headless console. The start helper clears the view state, starts a console of
 * the wanted size, runs startup::initScreen and returns what the global state then holds. Tests
 * that ignore its result call it for that reset, since applyOptions writes into the same globals
 * and would otherwise meet the values of the run before. The mask test needs no screen and only
 * compares paths with masks.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "state/state.h"
#include "platform/console.h"
#include "tui/toolkit.h"
#include "view/viewstate.h"

namespace {

// The case table fills this by position, as in {3, 80, 25, 0x1E}, so the order of the members must
// stay as it is.
struct Started {
  int startupMode, columns, rows;
  uint8_t normalAttr;
};

Started start(int termColumns, int termRows, bool colour, std::vector<int> modes) {
  view::resetAll();
  console::startHeadless(termColumns, termRows, colour);
  cmdline::Options options;
  options.modes = modes;
  startup::initScreen(options);
  return Started{state::startupMode(), state::screen().screenColumns, state::screen().screenRows,
                 state::colours().normalAttr};
}

// The start mode follows the terminal, not the modes asked for: an 80 by 50 colour terminal given
// 259 and then 3 ends with 25 rows, yet its start mode stays 259 and its attribute 0x1E.
TEST(Startup, ModesSizeTheScreenButTheStartModeChoosesColours) {
  struct Case {
    int termColumns, termRows;
    bool colour;
    std::vector<int> modes;
    Started expected;
  } cases[] = {
      {80, 25, true, {}, {3, 80, 25, 0x1E}},
      {80, 25, true, {7}, {3, 80, 25, 0x1E}},       // monochrome mode, colour scheme
      {80, 50, true, {}, {259, 80, 50, 0x1E}},
      {80, 50, true, {259, 3}, {259, 80, 25, 0x1E}},  // applied in turn: the last wins
      {80, 50, true, {3, 259}, {259, 80, 50, 0x1E}},
      {80, 50, true, {1, 40}, {259, 80, 50, 0x1E}},  // other numbers are ignored
      {132, 43, true, {}, {259, 132, 43, 0x1E}},
      {80, 24, false, {}, {7, 80, 24, 0x07}},
      {80, 24, false, {3}, {7, 80, 24, 0x07}},
      {100, 60, false, {}, {263, 100, 60, 0x07}},
  };
  for (const Case& c : cases) {
    const Started s = start(c.termColumns, c.termRows, c.colour, c.modes);
    EXPECT_EQ(s.startupMode, c.expected.startupMode);
    EXPECT_EQ(s.columns, c.expected.columns);
    EXPECT_EQ(s.rows, c.expected.rows);
    EXPECT_EQ(s.normalAttr, c.expected.normalAttr);
  }
}

TEST(Startup, ScreenIsClearedInNormalAttrAndTheCursorShapeSaved) {
  console::startHeadless(80, 25);
  console::setCursorShape(0x0D0E);
  console::gotoXY(5, 5);
  console::writeText("left over");
  start(80, 25, true, {});
  EXPECT_EQ(console::rowText(5), std::string(80, ' '));
  // The attribute is read along the bottom row, so a clear that stops short of the last line fails
  // here.
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(console::cellAt(c, 25).attr, 0x1E);
  EXPECT_EQ(tui::savedCursorShape(), console::cursorShape());
  EXPECT_EQ(tui::popupCount(), 0);
}

TEST(Startup, OptionsBecomeTheRunsState) {
  start(80, 25, true, {});
  cmdline::Options options;
  options.haveFile = true;
  options.file = "/data/cust.dbf";
  startup::applyOptions(options, "smith");
  EXPECT_EQ(startup::tablePath(), "/data/cust.dbf");
  EXPECT_TRUE(view::searchSettings().ignoreCase);
  EXPECT_TRUE(view::viewState().browseMode);
  EXPECT_EQ(view::searchSettings().text1, "SMITH");
  EXPECT_EQ(view::searchSettings().pattern1, "SMITH");
  EXPECT_TRUE(view::searchSettings().text2.empty());

  // The options object is reused and still holds the file; only case and view differ from the
  // first run.
  start(80, 25, true, {});
  options.exactCase = true;
  options.recordView = true;
  startup::applyOptions(options, "smith");
  EXPECT_FALSE(view::searchSettings().ignoreCase);
  EXPECT_FALSE(view::viewState().browseMode);
  EXPECT_EQ(view::searchSettings().text1, "smith");

  start(80, 25, true, {});
  startup::applyOptions(cmdline::Options{}, "");
  EXPECT_EQ(startup::tablePath(), "");
  EXPECT_TRUE(view::searchSettings().pattern1.empty());
}

TEST(Startup, TheNextMaskKeepsDirectoryAndExtension) {
  struct Case {
    const char* path;
    const char* mask;
  } cases[] = {
      {"/data/cust.dbf", "/data/*.dbf"},
      {"/data/X.DAT", "/data/*.DAT"},
      {"/data/noext", "/data/*"},
      {"/my.dir/a.b.DBF", "/my.dir/*.DBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(startup::maskAfter(c.path), c.mask);
}

}  // namespace
