#include "filesel/selector.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "tui/toolkit.h"
#include "view/viewstate.h"

namespace {

constexpr uint8_t normalAttr = 0x1E;  // the bar, in the colour scheme
constexpr uint8_t dialogAttr = 0x30;  // the list

// The selector's popup as a key read saw it.
struct Listing {
  std::string title;              // the frame's title
  int left = 0, right = 0;        // screen columns of the frame
  std::vector<std::string> rows;  // the inner rows, code page bytes, trailing blanks dropped
  int barRow = 0;                 // inner row of the bar, all in normalAttr (0: none)
  bool plain = true;              // every other inner cell is in dialogAttr
};

Listing listingOf(const console::KeyReadView& view) {
  const int columns = console::screenColumns();
  auto at = [&](int column, int row) { return view.grid[(row - 1) * columns + column - 1]; };
  Listing l;
  for (int c = 1; c <= columns; ++c) {
    if (at(c, 2).ch == 201) l.left = c;
    if (at(c, 2).ch == 187) l.right = c;
  }
  for (int c = l.left + 1; c < l.right; ++c)
    if (at(c, 2).ch != 205) l.title += static_cast<char>(at(c, 2).ch);
  for (int r = 3; r <= console::screenRows() - 2; ++r) {
    std::string text;
    for (int c = l.left + 1; c < l.right; ++c) text += static_cast<char>(at(c, r).ch);
    text.erase(text.find_last_not_of(' ') + 1);
    l.rows.push_back(text);
    bool bar = true, dialog = true;
    for (int c = l.left + 1; c < l.right; ++c) {
      bar = bar && at(c, r).attr == normalAttr;
      dialog = dialog && at(c, r).attr == dialogAttr;
    }
    if (bar && l.right > l.left + 1)
      l.barRow = r - 2;
    else if (!dialog)
      l.plain = false;
  }
  while (!l.rows.empty() && l.rows.back().empty()) l.rows.pop_back();
  return l;
}

// The listing at the n-th recorded key read (from 0).
Listing shownAt(size_t n) {
  const auto& views = console::keyReadViews();
  if (n >= views.size()) return Listing{};
  return listingOf(views[n]);
}

std::string makeDir(const std::string& relative) {
  const std::string path = testdbf::tempDir() + "/" + relative;
  ::mkdir(path.c_str(), 0755);
  return path;
}

void makeFile(const std::string& relative, mode_t mode = 0644) {
  testdbf::writeFile(relative, "x");
  ::chmod((testdbf::tempDir() + "/" + relative).c_str(), mode);
}

class SelectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    console::startHeadless(80, 25);
    view::resetAll();
    tui::initToolkit();
    console::recordKeyReads(true);
  }
  void TearDown() override {
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(console::queuedKeys(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
  }

  // Runs the selector on `path` with `keys` queued.
  static std::string select(const std::string& path, std::initializer_list<int> keys) {
    console::pushKeys(keys);
    return filesel::selectFile(path, ".DBF");
  }
};

TEST_F(SelectFile, AnExistingFileIsReturnedExpandedWithNothingDrawn) {
  makeDir("sel-file");
  makeFile("sel-file/t.dbf");
  const uint16_t shape = console::cursorShape();
  const std::string chosen = select(testdbf::tempDir() + "/sel-file/../sel-file/t.dbf", {});
  EXPECT_EQ(chosen, testdbf::tempDir() + "/sel-file/t.dbf");
  EXPECT_TRUE(console::keyReadViews().empty());
  EXPECT_EQ(console::rowText(3), std::string(80, ' '));
  EXPECT_EQ(console::cursorShape(), shape);
  EXPECT_EQ(tui::listRows(), 21);
}

// Directories first with "/", then the matching files, each sorted case-blind;
// nothing hidden, nothing that is no regular file, one row per name whatever
// bytes it holds. The bar starts on the last entry; Esc gives the empty text,
// the screen back and the cursor shown.
TEST_F(SelectFile, ListsDirectoriesThenMatchingFilesSortedAndLeavesWithEsc) {
  const std::string dir = makeDir("sel-order");
  for (const char* d : {"Zeta", "alpha", "beta.d", ".hidden"})
    makeDir("sel-order/" + std::string(d));
  for (const char* f : {"b.DBF", "A.dbf", "c.dbf", "notes.txt", ".secret.dbf", "new\nline.dbf"})
    makeFile("sel-order/" + std::string(f));
  makeFile("sel-order/readonly.dbf", 0444);
  ::mkfifo((dir + "/pipe.dbf").c_str(), 0644);
  ::mkdir((dir + "/table.dbf").c_str(), 0755);
  ::symlink("c.dbf", (dir + "/link.dbf").c_str());
  const std::vector<console::Cell> before(console::cells(), console::cells() + 80 * 25);
  tui::setCursorVisible(false);

  EXPECT_EQ(select(dir, {console::keyEsc}), "");
  const Listing l = shownAt(0);
  EXPECT_EQ(l.title, "sel-order/*.DBF");
  EXPECT_EQ(l.left, 58);
  EXPECT_EQ(l.right, 74);
  const std::vector<std::string> expected = {
      " ./",    " ../",   " alpha/",   " beta.d/",       " table.dbf/",   " Zeta/", " A.dbf",
      " b.DBF", " c.dbf", " link.dbf", " new\nline.dbf", " readonly.dbf", " ______"};
  EXPECT_EQ(l.rows, expected);
  EXPECT_EQ(l.barRow, 12);
  EXPECT_TRUE(l.plain);
  const std::vector<console::Cell> after(console::cells(), console::cells() + 80 * 25);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(),
                         [](auto a, auto b) { return a.ch == b.ch && a.attr == b.attr; }));
  EXPECT_EQ(console::cursorShape(), tui::savedCursorShape());
}

// What a path names: an existing directory (dots or not), a mask with a name
// part or an extension, an empty path (the current directory). A FIFO or a
// device is never opened, so nothing blocks.
TEST_F(SelectFile, APathIsADirectoryOrAMask) {
  const std::string dir = makeDir("sel-path");
  ::mkfifo((dir + "/pipe.dbf").c_str(), 0644);
  makeDir("sel-path/v1.2");
  for (const char* f : {"cust.dbf", "cu2.DBF", "orders.dbf", "cust.dat", "v1.2/in.dbf"})
    makeFile("sel-path/" + std::string(f));
  const std::vector<std::string> everything = {" ./",       " ../",        " v1.2/", " cu2.DBF",
                                               " cust.dbf", " orders.dbf", " ______"};
  const struct {
    std::string path;
    std::string title;
    std::vector<std::string> rows;
  } cases[] = {
      {dir, "sel-path/*.DBF", everything},
      {dir + "/", "sel-path/*.DBF", everything},
      {dir + "/orders.dbf/..", "sel-path/*.DBF", everything},
      {dir + "/cu*",
       "sel-path/*.DBF",
       {" ./", " ../", " v1.2/", " cu2.DBF", " cust.dbf", " ______"}},
      {dir + "/*.dat", "sel-path/*.dat", {" ./", " ../", " v1.2/", " cust.dat", " ______"}},
      {dir + "/v1.2", "v1.2/*.DBF", {" ./", " ../", " in.dbf", " ______"}},
      {"", "v1.2/*.DBF", {" ./", " ../", " in.dbf", " ______"}},
      {dir + "/pipe.dbf", "sel-path/*.dbf", {" ./", " ../", " v1.2/", " ______"}},
      {"/dev/null", "null/*.DBF", {"==NO FILES !=="}},
  };
  const int home = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::chdir((dir + "/v1.2").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    console::recordKeyReads(true);
    EXPECT_EQ(select(c.path, {console::keyEsc}), "");
    const Listing l = shownAt(0);
    EXPECT_EQ(l.title, c.title);
    EXPECT_EQ(l.rows, c.rows);
  }
  ASSERT_EQ(::fchdir(home), 0);
  ::close(home);
}

// The bar's moves over 30 entries in a list of 21 rows, which starts showing
// entries 10-29 with the end-of-list line under them. Enter on a file returns
// its full path; the bar's row shows where the list scrolled.
TEST_F(SelectFile, TheBarMovesAndTheListScrolls) {
  const std::string dir = makeDir("sel-bar");
  for (int i = 0; i < 28; ++i)
    makeFile("sel-bar/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dbf");
  const int up = console::keyUp, down = console::keyDown,
            pgUp = console::keyPgUp, pgDn = console::keyPgDn,
            home = console::keyHome, end = console::keyEnd,
            altD = console::keyAltD, f9 = console::keyF9;
  const struct {
    const char* name;
    std::vector<int> keys;
    const char* chosen;  // file under the bar at Enter
    int barRow;          // its row in the list
    std::string topRow;  // the list's first row then
  } cases[] = {
      {"the bar starts on the last entry", {}, "f27", 20, " f08.dbf"},
      {"down on the last entry does nothing", {down, altD}, "f27", 20, " f08.dbf"},
      {"up", {up, up}, "f25", 18, " f08.dbf"},
      {"alt-d goes down", {up, up, altD}, "f26", 19, " f08.dbf"},
      {"up past the top scrolls", {home, down, down}, "f00", 3, " ./"},
      {"end after home", {home, end}, "f27", 21, " f07.dbf"},
      {"page up is 20 steps", {pgUp}, "f07", 1, " f07.dbf"},
      {"page down after page up", {pgUp, pgDn}, "f27", 21, " f07.dbf"},
      {"other keys do nothing", {f9, ' ', console::keyTab}, "f27", 20, " f08.dbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console::recordKeyReads(true);
    for (int k : c.keys) console::pushKey(k);
    EXPECT_EQ(select(dir, {console::keyEnter}), dir + "/" + c.chosen + ".dbf");
    const Listing l = shownAt(c.keys.size());
    EXPECT_EQ(l.barRow, c.barRow);
    EXPECT_TRUE(l.plain);  // the bar left no trace where it was
    ASSERT_FALSE(l.rows.empty());
    EXPECT_EQ(l.rows[0], c.topRow);
  }
}

// After a table the bar starts on it, scrolling the list as a move up would; on
// the last entry when the table is no longer listed.
TEST_F(SelectFile, TheBarStartsOnTheTableJustLeft) {
  const std::string dir = makeDir("sel-left");
  for (int i = 0; i < 28; ++i)
    makeFile("sel-left/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dbf");
  const struct {
    std::string left;    // the table just left
    const char* chosen;  // under the bar at once
    int barRow;
  } cases[] = {
      {dir + "/f20.dbf", "f20", 13},
      {dir + "/f03.dbf", "f03", 1},
      {dir + "/gone.dbf", "f27", 20},
      {testdbf::tempDir() + "/f20.dbf", "f27", 20},  // another directory's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    console::recordKeyReads(true);
    console::pushKey(console::keyEnter);
    EXPECT_EQ(filesel::selectFile(dir + "/*.dbf", ".DBF", c.left), dir + "/" + c.chosen + ".dbf");
    EXPECT_EQ(shownAt(0).barRow, c.barRow);
  }
}

// The popup keeps its place measured from the right edge and takes the screen's
// height on every size.
TEST_F(SelectFile, ThePopupStandsByTheRightEdgeOnEveryScreen) {
  const std::string dir = makeDir("sel-sizes");
  for (int i = 0; i < 60; ++i) makeFile("sel-sizes/t" + std::to_string(i) + ".dbf");
  const int sizes[][2] = {{40, 12}, {80, 25}, {132, 43}, {200, 60}};
  for (const auto& size : sizes) {
    const int columns = size[0], rows = size[1];
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    console::startHeadless(columns, rows);
    state::screen() = state::ScreenSize{columns, rows};
    tui::initToolkit();
    console::recordKeyReads(true);
    EXPECT_EQ(select(dir, {console::keyEsc}), "");
    const auto& grid = console::keyReadViews().at(0).grid;
    const Listing l = listingOf(console::keyReadViews().at(0));
    // Wider than 100 columns each table shows its size, date and records beside its name.
    EXPECT_EQ(l.left, columns > 100 ? columns - 78 : columns - 22);
    EXPECT_EQ(l.right, columns - 6);
    const bool facts = std::any_of(l.rows.begin(), l.rows.end(),
                                   [](const std::string& r) { return r.find(" records") != std::string::npos; });
    EXPECT_EQ(facts, columns > 100);
    EXPECT_EQ(grid[(rows - 2) * columns + columns - 7].ch, 188);  // ╝ on row rows - 1
    EXPECT_EQ(l.rows.size(), static_cast<size_t>(rows - 4));  // the list fills its window
    EXPECT_EQ(l.barRow, rows - 5);  // the last entry, above the end-of-list line
  }
}

// A printable character jumps to the next entry that starts with it, case-blind,
// wrapping round; nothing else changes.
TEST_F(SelectFile, ALetterJumpsToTheNextEntryStartingWithIt) {
  const std::string dir = makeDir("sel-jump");
  makeDir("sel-jump/bin");
  for (const char* f : {"apple.dbf", "Avocado.dbf", "banana.dbf", "cherry.dbf",
                        "\xC3\xBC"
                        "ber.dbf"})
    makeFile("sel-jump/" + std::string(f));
  // ., .., bin/, apple, Avocado, banana, cherry, über
  const struct {
    std::vector<int> keys;
    const char* chosen;
  } cases[] = {
      {{'a'}, "apple"},
      {{'A', 'a'}, "Avocado"},
      {{'a', 'a', 'a'}, "apple"},
      {{'b', 'b'}, "banana"},
      {{'c'}, "cherry"},
      {{'z'},
       "\xC3\xBC"
       "ber"},
      {{'c', 0x81},
       "\xC3\xBC"
       "ber"},  // "ü" is byte 129 in code page 437
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    for (int k : c.keys) console::pushKey(k);
    EXPECT_EQ(select(dir, {console::keyEnter}), dir + "/" + c.chosen + ".dbf");
  }
}

// Enter on a directory lists it, on ".." the parent, on "." the same one, each
// with the same mask and the bar on the last entry again.
TEST_F(SelectFile, EnterOnADirectoryListsIt) {
  const std::string dir = makeDir("sel-enter");
  makeDir("sel-enter/sub");
  makeFile("sel-enter/outer.dbf");
  makeFile("sel-enter/outer.txt");
  makeFile("sel-enter/sub/inner.dbf");
  makeFile("sel-enter/sub/inner.txt");
  const int up = console::keyUp, home = console::keyHome;
  // Into sub/, back with "..", "." there, and out with the file.
  EXPECT_EQ(select(dir + "/*.txt", {up, console::keyEnter, home, console::keyDown,
                                    console::keyEnter, home, console::keyEnter, console::keyEnter}),
            dir + "/outer.txt");
  EXPECT_EQ(shownAt(0).title, "sel-enter/*.txt");
  EXPECT_EQ(shownAt(2).title, "sub/*.txt");
  EXPECT_EQ(shownAt(2).rows, (std::vector<std::string>{" ./", " ../", " inner.txt", " ______"}));
  EXPECT_EQ(shownAt(2).barRow, 3);
  EXPECT_EQ(shownAt(5).title, "sel-enter/*.txt");
  EXPECT_EQ(shownAt(7).title, "sel-enter/*.txt");
  EXPECT_EQ(shownAt(7).barRow, 4);
}

// A click on an entry chooses it as Enter does: a directory is listed, a file
// returned; a click beside the list, on its end line or on the frame does nothing.
TEST_F(SelectFile, AClickOnAnEntryChoosesIt) {
  const std::string dir = makeDir("sel-click");
  makeDir("sel-click/sub");
  makeFile("sel-click/a.dbf");
  makeFile("sel-click/b.dbf");
  makeFile("sel-click/sub/inner.dbf");
  // Rows of the list from screen row 3: ./ ../ sub/ a.dbf b.dbf ______
  const int column = 60;
  console::pushClick(10, 5);       // beside the list
  console::pushClick(column, 8);   // the end line
  console::pushClick(column, 2);   // the frame
  console::pushClick(column, 5);   // sub/
  console::pushClick(column, 5);   // in sub/: inner.dbf (./ ../ inner.dbf)
  EXPECT_EQ(filesel::selectFile(dir, ".DBF"), dir + "/sub/inner.dbf");
  EXPECT_EQ(shownAt(3).title, "sel-click/*.DBF");
  EXPECT_EQ(shownAt(4).title, "sub/*.DBF");
  console::pushKey(console::keyWheelUp);  // from b.dbf three up: ../
  console::pushKey(console::keyWheelDown);
  console::pushClick(column, 6);   // a.dbf
  EXPECT_EQ(filesel::selectFile(dir, ".DBF"), dir + "/a.dbf");
  EXPECT_EQ(shownAt(6).barRow, 2);
  EXPECT_EQ(shownAt(7).barRow, 5);
}

TEST_F(SelectFile, F1ShowsTheHelpBoxAndTheBarStays) {
  const std::string dir = makeDir("sel-help");
  makeFile("sel-help/one.dbf");
  EXPECT_EQ(select(dir, {console::keyF1, console::keyUp, console::keyEnter}),
            dir + "/one.dbf");
  ASSERT_EQ(console::keyReadViews().size(), 3u);
  const auto& box = console::keyReadViews()[1].grid;
  std::string row6;
  for (int c = 10; c < 57; ++c) row6 += static_cast<char>(box[5 * 80 + c - 1].ch);
  EXPECT_EQ(row6, "  Select a file or type a letter to jump to it ");
  EXPECT_EQ(shownAt(2).barRow, 3);  // the arrow closed the box and was not read again
}

// Every entry is listed, however many: the last of 3,000 tables and the table
// after 250 directories are reached with End.
TEST_F(SelectFile, EveryEntryIsListed) {
  const std::string dirs = makeDir("sel-dirs");
  for (int i = 0; i < 250; ++i) makeDir("sel-dirs/d" + std::to_string(1000 + i));
  makeFile("sel-dirs/table.dbf");
  const std::string fileDir = makeDir("sel-files");
  makeDir("sel-files/sub");
  for (int i = 0; i < 3000; ++i) makeFile("sel-files/f" + std::to_string(1000 + i) + ".dbf");
  const struct {
    std::string dir;
    std::string last;  // the last entry
  } cases[] = {
      {dirs, "table.dbf"},
      {fileDir, "f3999.dbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    console::recordKeyReads(true);
    EXPECT_EQ(select(c.dir, {console::keyHome, console::keyEnd, console::keyEnter}), c.dir + "/" + c.last);
    const Listing l = shownAt(0);
    ASSERT_GE(l.barRow, 1);
    ASSERT_LT(static_cast<size_t>(l.barRow), l.rows.size());
    EXPECT_EQ(l.rows[l.barRow - 1], " " + c.last);
    EXPECT_EQ(l.rows[l.barRow], " ______");
    EXPECT_EQ(shownAt(1).rows[0], " ./");  // Home reaches entry 0
    EXPECT_EQ(shownAt(2).rows[shownAt(2).barRow - 1], " " + c.last);
  }
}

// A directory that does not exist lists nothing: another key lists it again, a
// character goes to the nearest existing directory above, Esc leaves.
TEST_F(SelectFile, ANonExistentDirectoryShowsNoFiles) {
  const std::string dir = makeDir("sel-none");
  makeFile("sel-none/here.dbf");
  EXPECT_EQ(select(dir + "/gone/deeper",
                   {console::keyDown, console::keyEnter, 'x', console::keyEnter}),
            dir + "/here.dbf");
  for (size_t n : {0, 1, 2}) {
    EXPECT_EQ(shownAt(n).title, "deeper/*.DBF");
    EXPECT_EQ(shownAt(n).rows, std::vector<std::string>{"==NO FILES !=="});
    EXPECT_EQ(shownAt(n).barRow, 0);
  }
  EXPECT_EQ(shownAt(3).title, "sel-none/*.DBF");
  console::recordKeyReads(true);
  EXPECT_EQ(select(dir + "/gone", {console::keyEsc}), "");
  EXPECT_EQ(shownAt(0).rows, std::vector<std::string>{"==NO FILES !=="});
  EXPECT_EQ(console::cursorShape(), tui::savedCursorShape());
}

TEST_F(SelectFile, UnreadableFilesAndDirectoriesAreNotOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can read every file";
  const std::string dir = makeDir("sel-locked");
  makeFile("sel-locked/open.dbf");
  makeFile("sel-locked/shut.dbf", 0);
  makeDir("sel-locked/closed");
  ::chmod((dir + "/closed").c_str(), 0);
  EXPECT_EQ(select(dir + "/shut.dbf", {console::keyEsc}), "");
  EXPECT_EQ(shownAt(0).rows, (std::vector<std::string>{" ./", " ../", " closed/", " ______"}));
  console::recordKeyReads(true);
  EXPECT_EQ(select(dir + "/closed", {console::keyEsc}), "");
  EXPECT_EQ(shownAt(0).rows, std::vector<std::string>{"==NO FILES !=="});
  ::chmod((dir + "/closed").c_str(), 0755);
}

// A UTF-8 name is shown in the screen's code page and returned by its bytes.
TEST_F(SelectFile, AUtf8NameIsShownInTheCodePageAndReturnedByItsBytes) {
  const std::string dir = makeDir("sel-utf8");
  const std::string name = "m\xC3\xBCller.dbf";  // müller.dbf
  makeFile("sel-utf8/" + name);
  makeFile("sel-utf8/\xE2\x82\xAC.dbf");  // "€" is not in code page 437
  const std::string chosen = select(dir, {console::keyUp, console::keyEnter});
  EXPECT_EQ(chosen, dir + "/" + name);
  EXPECT_EQ(shownAt(0).rows,
            (std::vector<std::string>{" ./", " ../", " m\x81ller.dbf", " ?.dbf", " ______"}));
  EXPECT_TRUE(tui::fileExists(chosen));
}

// Long names widen the popup to the left, its right edge kept; one that still
// does not fit the screen less 8 columns is cut with "~", a directory's mark kept.
TEST_F(SelectFile, TheListWidensForLongNamesAndCutsWhatStillDoesNotFit) {
  const struct {
    const char* dir;
    std::vector<std::string> names;  // a file, then perhaps a directory
    int left;                        // the frame's left column
    std::vector<std::string> rows;
  } cases[] = {
      {"sel-wide",
       {std::string(30, 'n') + ".dbf"},
       37,
       {" ./", " ../", " " + std::string(30, 'n') + ".dbf", " ______"}},
      {"sel-wider",
       {std::string(100, 'w') + ".dbf", std::string(120, 'd')},
       3,
       {" ./", " ../", " " + std::string(67, 'd') + "~/", " " + std::string(67, 'w') + "~",
        " ______"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string dir = makeDir(c.dir);
    makeFile(std::string(c.dir) + "/" + c.names[0]);
    if (c.names.size() > 1) makeDir(std::string(c.dir) + "/" + c.names[1]);
    console::recordKeyReads(true);
    EXPECT_EQ(select(dir, {console::keyEnter}), dir + "/" + c.names[0]);
    const Listing l = shownAt(0);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.right, 74);
    EXPECT_EQ(l.rows, c.rows);
  }
}

}  // namespace
