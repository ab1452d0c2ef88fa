#include "view/memowin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "app/keyloop.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "print/printjob.h"
#include "state/state.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "support/viewer.h"
#include "table/memo.h"
#include "tui/grid.h"
#include "tui/popup.h"
#include "view/browse.h"
#include "view/record.h"
#include "table/table.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

// Display width of bytes from the start of a display line: tabs to multiples of 8.
size_t columnsOf(const std::string& s) {
  size_t col = 0;
  for (char c : s) col = c == '\t' ? (col / 8 + 1) * 8 : col + 1;
  return col;
}

// The lines a text wraps into, worked out on the whole text at once: split at
// the line ends first, then each line broken greedily at its last blank.
std::vector<std::string> naiveWrap(const std::string& text, size_t width) {
  std::vector<std::string> hard;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool crlf = (text[i] == '\r' || text[i] == '\x8D') && i + 1 < text.size() && text[i + 1] == '\n';
    if (text[i] == '\n' || crlf) {
      hard.push_back(cur);
      cur.clear();
      if (crlf) ++i;
    } else {
      cur += text[i];
    }
  }
  if (!cur.empty()) hard.push_back(cur);
  std::vector<std::string> out;
  for (const std::string& h : hard) {
    if (h.empty()) out.push_back("");
    size_t pos = 0;
    while (pos < h.size()) {
      size_t e = pos;
      while (e < h.size() && columnsOf(h.substr(pos, e + 1 - pos)) <= width) ++e;
      if (e == h.size()) {
        out.push_back(h.substr(pos));
        break;
      }
      if (h[e] == ' ' || h[e] == '\t') {
        out.push_back(h.substr(pos, e - pos));
        pos = e + 1;
        continue;
      }
      const size_t blank = h.find_last_of(" \t", e);
      if (blank != std::string::npos && blank >= pos) {
        out.push_back(h.substr(pos, blank - pos));
        pos = blank + 1;
      } else {
        out.push_back(h.substr(pos, e - pos));
        pos = e;
      }
    }
  }
  return out;
}

// The same through wrapLine, a line at a time, as the window reads it.
std::vector<std::string> wrapped(const std::string& text, int width) {
  std::vector<std::string> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t pos = 0;
  while (pos < text.size()) {
    const view::LineBreak b = view::wrapLine(p + pos, text.size() - pos, width);
    out.push_back(text.substr(pos, b.shown));
    EXPECT_GT(b.next, 0u);
    pos += b.next;
  }
  return out;
}

TEST(MemoWindow, WrapsAsTheNaiveReferenceDoes) {
  const std::string cases[] = {
      "",
      "short",
      "one\r\ntwo\nthree\x8D\nfour\rfive",
      "ends with a line end\r\n",
      "\n\n\nblank lines\n\n",
      "a fairly long sentence that has to be wrapped at the blank before the edge of the window",
      "averyveryveryverylongwordwithoutanyblankthatmustbebrokeninthemiddleofitselfsomewhere",
      "tabs\tto\tstops\tof\teight\tcolumns\teach\tone\tafter\tanother\tuntil\tthe\tedge",
      "exactly twenty chars\r\nnext",
      "twenty chars then a  \r\nline end after blanks",
      "word                                                                  spaces",
  };
  for (int width : {1, 7, 8, 20, 78}) {
    for (const std::string& c : cases) EXPECT_EQ(wrapped(c, width), naiveWrap(c, width)) << width << ": " << c;
  }
  // Random texts of words, blanks, tabs and every kind of line end.
  std::mt19937 rng(11);
  const char* pieces[] = {"a", "bb", "word", "longerword", " ", "  ", "\t", "\r\n", "\n", "\x8D\n", "\r", "\x1A"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 80);
    for (int i = 0; i < n; ++i) text += pieces[rng() % 12];
    const int width = 1 + static_cast<int>(rng() % 30);
    ASSERT_EQ(wrapped(text, width), naiveWrap(text, width)) << width << ": " << text;
  }
}

TEST(MemoWindow, WrapsCharactersOfTheTablesCodePage) {
  std::string error;
  ASSERT_TRUE(codepage::select("utf-8", error)) << error;
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5", 6,
       {"\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF", "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5"}},
      {"T\xC3\xA5rneby", 3, {"T\xC3\xA5r", "neb", "y"}},
      // Wide characters take two cells each: two of them fit in five.
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD", 5,
       {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E\xE3\x83\x86", "\xE3\x82\xAD"}},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 1, {"\xE6\x97\xA5", "\xE6\x9C\xAC"}},
      // A byte that starts no character is one of its own.
      {"ab\xFF\xCE", 2, {"ab", "\xFF\xCE"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapped(c.text, c.width), c.lines) << c.text;
  ASSERT_TRUE(codepage::select("437", error));
}

const std::string notesText =
    "first desc.\r\nThis paragraph is long enough to be wrapped twice at the width of the "
    "window, which is the screen's width less the two frame columns: seventy-eight.\r\n"
    "\tIndented by a tab, and control bytes \x01\x1B\x07 shown as glyphs.";

std::string remarksText() {
  std::string t;
  for (int i = 1; i <= 60; ++i) t += "remark line " + std::to_string(i) + "\r\n";
  return t;
}

class MemoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { view::viewState().browseMode = false; }
  void TearDown() override {
    testviewer::close();
    console::recordKeyReads(false);
    print::setDestination("|lp");
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
  }

  // A dBASE III table of two records with NOTES (M), PIC (G), REMARKS (M) and its .dbt.
  void openMemoTable(int columns = 80, int rows = 25) {
    const testmemo::MemoImage memos =
        testmemo::makeDbt3({{notesText}, {remarksText()}, {"GIF89a"}, {"second record"}});
    testdbf::writeFile("mw.dbt", memos.bytes);
    auto d = [&](size_t i) { return testmemo::digits(memos.blocks[i]); };
    std::string image = testdbf::makeTable(
        {{"NAME", 'C', 4}, {"NOTES", 'M', 10}, {"PIC", 'G', 10}, {"REMARKS", 'M', 10}},
        {"one " + d(0) + d(2) + d(1), "two " + d(3) + std::string(20, ' ')});
    image[0] = static_cast<char>(0x83);
    testviewer::open(image, columns, rows, "mw.dbf");
    view::viewState().browseMode = false;
  }

  // The document of record 1 as the window should show it, one text per row.
  static std::vector<std::string> record1Lines(size_t width) {
    std::vector<std::string> lines{" NOTES "};
    for (const std::string& l : naiveWrap(notesText, width)) {
      std::string shown;
      for (char c : l) shown += c == '\t' ? std::string(8 - shown.size() % 8, ' ') : std::string(1, c);
      lines.push_back(shown);
    }
    lines.push_back(" PIC ");
    lines.push_back("[GENERAL] 6 bytes");
    lines.push_back(" REMARKS ");
    for (const std::string& l : naiveWrap(remarksText(), width)) lines.push_back(l);
    return lines;
  }

  // Presses Enter in the viewer with `keys` queued for the window (the last of
  // them must close it), recording the screen at every key read.
  static void enterWith(std::initializer_list<int> keys) {
    console::pushKeys(keys);
    console::recordKeyReads(true);
    keyloop::actOnKey(tb, console::keyEnter);
    console::recordKeyReads(false);
  }

  // Expects the window's rows in a recorded screen to show lines[top ...].
  static void expectShows(const console::KeyReadView& v, const std::vector<std::string>& lines,
                          size_t top, int rows, int width, const std::string& what) {
    for (int r = 0; r < rows; ++r) {
      const size_t k = top + static_cast<size_t>(r);
      std::string want = k < lines.size() ? lines[k] : "";
      want.resize(static_cast<size_t>(width), ' ');
      EXPECT_EQ(tuitest::chars(r + 3, 2, width + 1, v.grid), want) << what << ", row " << r + 3;
    }
  }
};

TEST_F(MemoWindowTest, EnterOpensTheRecordsMemosAndTheKeysScrollThem) {
  openMemoTable();
  view::drawRecordView(tb, 1);
  const std::vector<console::Cell> before = tuitest::snapshot();
  const std::vector<std::string> lines = record1Lines(78);
  const size_t rows = 21, last = lines.size() - rows;
  ASSERT_GT(lines.size(), 60u);
  enterWith({console::keyDown, console::keyDown, console::keyPgDn, console::keyUp, console::keyEnd,
             console::keyDown, console::keyPgUp, console::keyHome, console::keyUp, 'x', 27});
  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 11u);
  const size_t tops[] = {0, 1, 2, 22, 21, last, last, last - 20, 0, 0, 0};
  for (size_t i = 0; i < views.size(); ++i)
    expectShows(views[i], lines, tops[i], 21, 78, "key read " + std::to_string(i));

  const console::KeyReadView& first = views[0];
  EXPECT_NE(tuitest::chars(2, 1, 80, first.grid).find("Memos of record 1"), std::string::npos);
  EXPECT_NE(tuitest::chars(24, 1, 80, first.grid).find(" Esc=Close  F5=Print "), std::string::npos);
  EXPECT_EQ(tuitest::chars(3, 2, 8, first.grid), " NOTES ");
  EXPECT_EQ(tuitest::attrs(3, 2, 2, first.grid)[0], static_cast<char>(state::colours().dataAttr));
  EXPECT_EQ(tuitest::attrs(4, 2, 2, first.grid)[0], static_cast<char>(state::colours().normalAttr));
  EXPECT_EQ(tuitest::chars(25, 1, 80, first.grid), tuitest::chars(25, 1, 80, before));  // key line stays
  EXPECT_EQ(console::bellCount(), 0);

  // Esc closed the window, not the table; the screen is back as it was.
  EXPECT_EQ(view::viewState().lastKey, console::keyEnter);
  EXPECT_TRUE(tuitest::sameCells(tuitest::snapshot(), before))
      << tuitest::firstDifference(tuitest::snapshot(), before);
}

// A resize re-wraps the memos at the window's new width from the heading of the
// memo shown, and the keys stand on the new bottom frame line.
TEST_F(MemoWindowTest, AResizeWrapsTheMemosAgain) {
  for (const auto& [columns, rows] : {std::pair{120, 40}, std::pair{40, 12}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    openMemoTable();
    view::drawRecordView(tb, 1);
    console::pushKey(console::keyDown);
    console::resizeHeadless(columns, rows);
    enterWith({'x', console::keyPgDn, 27});
    const std::vector<console::KeyReadView>& views = console::keyReadViews();
    ASSERT_EQ(views.size(), 5u);
    const int width = columns - 2, shown = rows - 4;
    const std::vector<std::string> lines = record1Lines(static_cast<size_t>(width));
    expectShows(views[2], lines, 0, shown, width, "after the resize");
    const size_t last = lines.size() > static_cast<size_t>(shown) ? lines.size() - shown : 0;
    expectShows(views[4], lines, std::min(static_cast<size_t>(shown - 1), last), shown, width, "a page on");
    EXPECT_NE(tuitest::chars(2, 1, columns, views[2].grid).find("Memos of record 1"), std::string::npos);
    EXPECT_NE(tuitest::chars(rows - 1, 1, columns, views[2].grid).find(" Esc=Close  F5=Print "), std::string::npos);
    testviewer::close();
  }
}

TEST_F(MemoWindowTest, TheBrowseViewOpensItsTopRecordAndEnterCloses) {
  openMemoTable();
  view::viewState().browseMode = true;
  view::viewState().currentRecord = 2;
  view::drawBrowsePage(tb, 2);
  enterWith({console::keyEnter});
  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 1u);
  expectShows(views[0], {" NOTES ", "second record", " PIC ", "", " REMARKS "}, 0, 21, 78, "record 2");
  EXPECT_NE(tuitest::chars(2, 1, 80, views[0].grid).find("Memos of record 2"), std::string::npos);
}

TEST_F(MemoWindowTest, SmallAndLargeScreensWrapAtTheirWidth) {
  for (const auto& size : {std::pair{40, 12}, std::pair{132, 50}}) {
    SCOPED_TRACE(size.first);
    openMemoTable(size.first, size.second);
    view::drawRecordView(tb, 1);
    enterWith({console::keyEnd, 27});
    const int width = size.first - 2, rows = size.second - 4;
    const std::vector<std::string> lines = record1Lines(static_cast<size_t>(width));
    const std::vector<console::KeyReadView>& views = console::keyReadViews();
    ASSERT_EQ(views.size(), 2u);
    expectShows(views[0], lines, 0, rows, width, "top");
    expectShows(views[1], lines, lines.size() - static_cast<size_t>(rows), rows, width, "end");
    testviewer::close();
  }
}

TEST_F(MemoWindowTest, F5PrintsTheMemosAndTheWindowStaysOpen) {
  openMemoTable();
  const std::string out = testdbf::freshPath("memo-print");
  print::setDestination(out);
  view::drawRecordView(tb, 1);
  enterWith({console::keyPgDn, console::keyF5, 27});
  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_TRUE(tuitest::sameCells(views[1].grid, views[2].grid));  // the same place after printing
  const std::string printed = testdbf::readFile(out);
  EXPECT_EQ(printed.substr(0, 47), "1 of 2\r\n\r\n     NOTES \r\n           first desc.\r\n");
  EXPECT_NE(printed.find("       PIC [GENERAL] 6 bytes\r\n   REMARKS \r\n           remark line 1\r\n"),
            std::string::npos);
  EXPECT_EQ(printed.find("NAME"), std::string::npos);
}

TEST_F(MemoWindowTest, TablesWithoutMemosSayWhy) {
  const std::string dir = testdbf::tempDir() + "/mwdir.dbt";
  ::mkdir(dir.c_str(), 0755);
  std::string withMemo = testdbf::makeTable({{"NOTES", 'M', 10}}, {"         1"});
  withMemo[0] = static_cast<char>(0x83);
  struct Case {
    std::string image;
    std::string name;
    std::string message;
  } cases[] = {
      {testdbf::makeTable({{"NAME", 'C', 4}}, {"abcd"}), "mwnone.dbf", " This table has no memo fields "},
      {withMemo, "mwnofile.dbf", " This table has no memo file "},
      {withMemo, "mwdir.dbf", " The memo file cannot be read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testviewer::open(c.image, 80, 25, c.name);
    view::viewState().browseMode = false;
    view::drawRecordView(tb, 1);
    enterWith({27});
    const std::vector<console::KeyReadView>& views = console::keyReadViews();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_NE(tuitest::chars(6, 1, 80, views[0].grid).find(c.message), std::string::npos)
        << tuitest::chars(6, 1, 80, views[0].grid);
    EXPECT_EQ(view::viewState().lastKey, console::keyEnter);
    testviewer::close();
  }
}

TEST_F(MemoWindowTest, AMemoFileThatShrinksUnderTheWindowEndsTheTextThere) {
  openMemoTable();
  view::drawRecordView(tb, 1);
  ASSERT_TRUE(view::openMemoWindow(tb, 1));
  // End counts every line (F5 hands the window back); then the file keeps only the
  // first 20 bytes of NOTES and loses the other memos.
  console::pushKeys({console::keyEnd, console::keyF5});
  ASSERT_EQ(view::runMemoWindow(), view::MemoAction::print);
  ASSERT_EQ(::truncate((testdbf::tempDir() + "/mw.dbt").c_str(), 512 + 20), 0);
  console::pushKeys({console::keyUp, console::keyPgUp, console::keyEnd, console::keyPgDn, console::keyHome, 27});
  console::recordKeyReads(true);
  EXPECT_EQ(view::runMemoWindow(), view::MemoAction::close);
  console::recordKeyReads(false);
  view::closeMemoWindow();
  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 6u);
  const console::KeyReadView& home = views.back();
  EXPECT_EQ(tuitest::chars(3, 2, 8, home.grid), " NOTES ");
  EXPECT_EQ(tuitest::chars(4, 2, 13, home.grid), "first desc. ");
  EXPECT_EQ(tuitest::chars(5, 2, 9, home.grid), "This pa ");
  EXPECT_EQ(tuitest::chars(6, 2, 79, home.grid), " PIC " + std::string(73, ' '));  // counted again: NOTES ends
}

// A memo longer than the window's buffer, counted to its end, then cut to 30
// short lines: End and PgUp show the text as it is now, never a blank page.
// (The first page after the cut is drawn from the bytes read before it.)
TEST_F(MemoWindowTest, AfterTheMemoFileShrinksTheLinesAreCountedAgain) {
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += "line " + std::to_string(i) + "\r\n";  // 119 KB
  const testmemo::MemoImage memos = testmemo::makeDbt3({{text}});
  testdbf::writeFile("mw-long.dbt", memos.bytes);
  std::string image = testdbf::makeTable({{"NOTES", 'M', 10}}, {testmemo::digits(memos.blocks[0])});
  image[0] = static_cast<char>(0x83);
  testviewer::open(image, 80, 25, "mw-long.dbf");
  view::drawRecordView(tb, 1);
  ASSERT_TRUE(view::openMemoWindow(tb, 1));
  console::pushKeys({console::keyEnd, console::keyF5});
  ASSERT_EQ(view::runMemoWindow(), view::MemoAction::print);
  // Lines 1 to 30 stay ("line 1\r\n" ... : 8 bytes each for 1-9, 9 for 10-30).
  ASSERT_EQ(::truncate((testdbf::tempDir() + "/mw-long.dbt").c_str(), 512 + 9 * 8 + 21 * 9), 0);
  // Home reads the text's start again; End then goes past what is left.
  console::pushKeys({console::keyHome, console::keyEnd, console::keyPgUp, 27});
  console::recordKeyReads(true);
  EXPECT_EQ(view::runMemoWindow(), view::MemoAction::close);
  console::recordKeyReads(false);
  view::closeMemoWindow();
  std::vector<std::string> lines{" NOTES "};
  for (int i = 1; i <= 30; ++i) lines.push_back("line " + std::to_string(i));
  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 4u);
  // Home: the top; End: the last 21 lines; PgUp: 20 up, the top again.
  const size_t tops[] = {0, 0, 10, 0};
  for (size_t i = 1; i < views.size(); ++i)
    expectShows(views[i], lines, tops[i], 21, 78, "key read " + std::to_string(i));
}

TEST_F(MemoWindowTest, AHundredMegabyteMemoOpensAtOnceAndEndsWithTheCutNotice) {
  // A memo of 100 MB in a sparse file: its first line, then NULs; a Visual
  // FoxPro one stored as that long, and a dBASE III one with no 0x1A.
  const std::pair<const char*, const char*> files[] = {{"mwbig.dbf", "mwbig.fpt"},
                                                      {"mwbig3.dbf", "mwbig3.dbt"}};
  for (const auto& [tableName, memoName] : files) {
    SCOPED_TRACE(memoName);
    const std::string path =
        testmemo::writeLongMemoTable(tableName, memoName, "Big memo start\r\n", 100u << 20);
    ASSERT_NE(path, "");
    testviewer::open(testdbf::readFile(path), 80, 25, tableName);
    view::viewState().browseMode = false;
    view::drawRecordView(tb, 1);
    EXPECT_EQ(console::rowText(3).substr(0, 25), "     NOTES Big memo start");

    enterWith({console::keyDown, console::keyEnd, console::keyUp, console::keyHome, 27});
    const std::vector<console::KeyReadView>& views = console::keyReadViews();
    ASSERT_EQ(views.size(), 5u);
    EXPECT_EQ(tuitest::chars(4, 2, 16, views[0].grid), "Big memo start ");
    EXPECT_EQ(tuitest::chars(4, 2, 16, views[1].grid), std::string(15, '\0'));
    std::string notice(memo::cutNotice);
    notice.resize(78, ' ');
    EXPECT_EQ(tuitest::chars(23, 2, 79, views[2].grid), notice);
    // 16 MiB less the first line, in lines of 78 NULs.
    const int64_t nulls = memo::maxMemoText - 16;
    std::string lastText(static_cast<size_t>(nulls % 78 == 0 ? 78 : nulls % 78), '\0');
    lastText.resize(78, ' ');
    EXPECT_EQ(tuitest::chars(22, 2, 79, views[2].grid), lastText);
    EXPECT_EQ(tuitest::chars(23, 2, 79, views[3].grid), lastText);
    EXPECT_TRUE(tuitest::sameCells(views[4].grid, views[0].grid));
    testviewer::close();
  }
}

}  // namespace
