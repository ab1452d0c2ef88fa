/*
 * Checks a message box, the scrolling of a list window and a file test against a headless console,
 * mostly by comparing grids of cells. The table-driven screen tests set up a patterned screen for
 * each case, take a snapshot, make the call and compare the grid with what the case expects. A box
 * is already gone when its call returns, so its look is read from the view recorded at the key
 * read, and the key has to be queued before the call. Screen and window positions count from 1,
 * window bounds from 0.
 */
#include "tui/msgbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "state/state.h"
#include "platform/console.h"
#include "tui/grid.h"
#include "tui/toolkit.h"
#include "view/viewstate.h"

namespace {

using tuitest::attrs;
using tuitest::chars;
using tuitest::snapshot;

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { prepare(80); }
  void TearDown() override { EXPECT_EQ(console::keyUnderruns(), 0); }

  // Static and separate from SetUp so that a table test can start afresh for each case, at another
  // width if needed. The console starts first because the pattern is written into its grid. The
  // cursor at 30,12 and attribute 0x17 are the values a box must give back.
  static void prepare(int columns) {
    console::startHeadless(columns, 25);
    tui::initToolkit();
    view::resetAll();
    tuitest::fillPattern();
    console::gotoXY(30, 12);
    console::setTextAttr(0x17);
  }
};

struct BoxCase {
  const char* name;
  int columns;          // screen width
  std::string text, title;
  int right;            // the box's right column (rows 5-7 from column `left`)
  std::string inside;   // row 6 from column left + 1 to right - 1
  int titleColumn;      // screen column where the title starts
  std::string titleShown;
  int left = 9;         // the box's left column
};

// The inside is the text with a space on each side: "Hello" takes 7 cells, columns 10-16, so the
// right edge is 17. The title is centred on the whole width: (9 - 4) div 2 + 1 = 3, which is
// screen column 11. On 80 columns a box from column 9 has 72 cells, less 2 for the frame and 2
// spaces: 68 for text.
const BoxCase boxCases[] = {
    {"a short text", 80, "Hello", "Note", 17, " Hello ", 11, "Note"},
    {"an empty text has two cells and a title of two", 80, "", "Error", 12, "  ", 10, "Er"},
    {"a title longer than the box is cut", 80, "Hi", "Longer title", 14, " Hi ", 10, "Long"},
    {"a text longer than 68 is cut to fit the screen", 80, std::string(60, 'x') + std::string(40, 'y'),
     "T", 80, " " + std::string(60, 'x') + std::string(8, 'y') + " ", 44, "T"},
    {"a narrower screen moves the box left and cuts what still does not fit", 40,
     std::string(40, 'z'), "", 40, " " + std::string(36, 'z') + " ", 0, "", 1},
    {"a box that fits there stays at its place", 40, std::string(20, 'z'), "", 32,
     " " + std::string(20, 'z') + " ", 0, ""},
};

TEST_F(MessageBoxTest, TheBoxAndWhatItLeaves) {
  for (const BoxCase& c : boxCases) {
    SCOPED_TRACE(c.name);
    prepare(c.columns);
    const auto before = snapshot();
    console::recordKeyReads(true);
    console::pushKey('k');
    tui::messageBox(c.text, c.title);

    // An assertion that stops the test, since the next line takes element 0. One view also means
    // the box read exactly one key.
    ASSERT_EQ(console::keyReadViews().size(), 1u);
    const auto& box = console::keyReadViews()[0].grid;
    const int l = c.left, r = c.right;
    EXPECT_EQ(chars(5, l, l, box) + chars(5, r, r, box) + chars(7, l, l, box) + chars(7, r, r, box),
              "\xC9\xBB\xC8\xBC");
    EXPECT_EQ(chars(6, l, l, box) + chars(6, r, r, box), "\xBA\xBA");
    EXPECT_EQ(chars(6, l + 1, r - 1, box), c.inside);
    // Cases without a title have titleColumn 0, which is no screen column and must not reach
    // chars().
    if (!c.titleShown.empty()) {
      const int last = c.titleColumn + static_cast<int>(c.titleShown.size()) - 1;
      EXPECT_EQ(chars(5, c.titleColumn, last, box), c.titleShown);
    }
    for (int row = 5; row <= 7; ++row)
      EXPECT_EQ(attrs(row, l, r, box), std::string(r - l + 1, '\x4E'));
    EXPECT_EQ(chars(8, l, r, box), chars(8, l, r, before));  // nothing below the box

    EXPECT_EQ(tuitest::firstDifference(snapshot(), before), "");
    EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(),
                                    console::WindowBounds{0, 0, uint8_t(c.columns - 1), 24}));
    EXPECT_EQ(console::whereX(), 30);
    EXPECT_EQ(console::whereY(), 12);
    EXPECT_EQ(console::textAttr(), 0x17);
  }
}

TEST_F(MessageBoxTest, TheTextIsShownAsGlyphs) {
  console::recordKeyReads(true);
  console::pushKey('k');
  tui::messageBox("a\r\n\a\bb", "");
  // The six bytes and a space on each side fill columns 10-17, so carriage return, line feed, bell
  // and backspace each take one cell and move nothing.
  EXPECT_EQ(chars(6, 10, 17, console::keyReadViews()[0].grid), " a\r\n\a\bb ");
  EXPECT_EQ(console::bellCount(), 0);
}

TEST_F(MessageBoxTest, AnyKeyClosesTheBoxAndNoPartOfItIsLeft) {
  const int closers[] = {'x', 27, 13, console::keyUp,
                         console::keyF1};
  for (int key : closers) {
    SCOPED_TRACE(key);
    console::pushKey(key);
    // A second key behind the closing one shows that the box takes just one: 'z' must still be
    // there to read, and nothing after it.
    console::pushKey('z');
    tui::messageBox(" Print error", "Error");
    EXPECT_EQ(console::readKey(), 'z');
    EXPECT_EQ(console::queuedKeys(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
  }
}

// ---- List scrolling ---------------------------------------------------------------

struct ScrollCase {
  const char* name;
  bool down;                     // scrollListDown, else scrollListUp
  int cursorX, cursorY;          // where the caller leaves the cursor
  std::string text;
  std::vector<std::string> rows;  // the window's six rows afterwards
  // The cursor ends on the line it was on before the scroll: row 1 becomes 2 going down, row 6
  // becomes 5 going up. The column stays.
  int endX, endY;
};

// Defined ahead of scrollCases, which copies it: objects in one source file are initialized in the
// order of their definitions.
const std::string y20(20, 'y');

const ScrollCase scrollCases[] = {
    {"down: the first line moves to row 2, the last is lost", true, 4, 1, "new",
     {"new", "line1", "line2", "line3", "line4", "line5"}, 4, 2},
    {"up: the window scrolls up, the text on the bottom row", false, 4, 6, "new",
     {"line2", "line3", "line4", "line5", "line6", "new"}, 4, 5},
    {"down: a long text is cut at the window's edge", true, 9, 1, y20,
     {y20.substr(0, 16), "line1", "line2", "line3", "line4", "line5"}, 9, 2},
    {"up: a long text is cut and scrolls nothing more", false, 1, 6, y20,
     {"line2", "line3", "line4", "line5", "line6", y20.substr(0, 16)}, 1, 5},
};

TEST_F(MessageBoxTest, ListScrolling) {
  for (const ScrollCase& c : scrollCases) {
    SCOPED_TRACE(c.name);
    prepare(80);
    console::setWindow(10, 3, 25, 8);  // 16 columns, 6 rows
    tui::setListRows(6);
    // Differs from the 0x70 of the old lines, so the new row can be told by its attribute,
    // including the blanks after a short text.
    console::setTextAttr(0x30);
    console::clearWindow();
    for (int r = 1; r <= 6; ++r) tui::writeTextAt(1, r, "line" + std::to_string(r), 0x70);
    const auto before = snapshot();
    console::gotoXY(c.cursorX, c.cursorY);
    if (c.down)
      tui::scrollListDown(c.text);
    else
      tui::scrollListUp(c.text);

    // The window's cells are copied from the result into expected, row by row, once their
    // characters are checked. The final comparison can then fail only for a cell outside the
    // window.
    auto expected = before;
    const auto after = snapshot();
    for (int r = 0; r < 6; ++r) {
      std::string row = c.rows[r];
      row.resize(16, ' ');
      EXPECT_EQ(chars(3 + r, 10, 25), row);
      for (int col = 10; col <= 25; ++col)
        expected[(2 + r) * 80 + col - 1] = after[(2 + r) * 80 + col - 1];
    }
    EXPECT_EQ(tuitest::firstDifference(after, expected), "");  // nothing outside the window
    const int newRow = c.down ? 3 : 8;
    EXPECT_EQ(attrs(newRow, 10, 25), std::string(16, '\x30'));
    EXPECT_EQ(console::whereX(), c.endX);
    EXPECT_EQ(console::whereY(), c.endY);
  }
}

// ---- fileExists ---------------------------------------------------------------------

int openDescriptors() {
  // The count includes the "." and ".." entries and the descriptor opendir itself holds. These are
  // the same at each call, so only the difference between two counts means anything.
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

TEST_F(MessageBoxTest, FileExists) {
  char dirTemplate[] = "/tmp/virelo-msgbox-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  std::ofstream(dir + "/a.DBF") << "data";
  ASSERT_EQ(mkdir((dir + "/sub.DBF").c_str(), 0755), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so a check that did so would
  // hang here.
  ASSERT_EQ(mkfifo((dir + "/pipe.DBF").c_str(), 0644), 0);

  struct Case {
    std::string name;
    bool exists;
  };
  // Both patterns would match a.DBF if wildcards were expanded; they count as plain names, and no
  // file has them. Only a regular file exists in this sense.
  const Case cases[] = {
      {dir + "/a.DBF", true},     {dir + "/*.DBF", false},    {dir + "/a.DB?", false},
      {dir + "/sub.DBF", false},  {dir + "/pipe.DBF", false}, {dir + "/none.DBF", false},
      {"", false},
  };
  const int open0 = openDescriptors();
  for (const Case& c : cases) EXPECT_EQ(tui::fileExists(c.name), c.exists) << c.name;
  EXPECT_EQ(openDescriptors(), open0);

  unlink((dir + "/a.DBF").c_str());
  unlink((dir + "/pipe.DBF").c_str());
  rmdir((dir + "/sub.DBF").c_str());
  rmdir(dir.c_str());
}

}  // namespace
