// Tables in their own code pages on the screen: the text as the page's
// characters, the program's frames, bars and popups as line drawing.
#include <gtest/gtest.h>

#include <string>

#include "support/searchref.h"
#include "app/keyloop.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "search/driver.h"
#include "state/state.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "table/codepage_choice.h"
#include "tui/grid.h"
#include "tui/popup.h"
#include "view/browse.h"
#include "view/help.h"
#include "view/record.h"
#include "table/table.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

using console::rowAttrs;
using console::rowText;

class CodepageScreens : public ::testing::Test {
 protected:
  void TearDown() override {
    testviewer::close();
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
    table::usePage(table::PageChoice{"437", table::PageSource::byDefault, 0});
  }
};

// The first `n` cells of a row as text.
std::string cells(int row, size_t bytes) { return rowText(row).substr(0, bytes); }

// One table of each kind: a field of 10 bytes holding a name in the table's
// page, a field of 4 digits, beside a .cpg file when one is given.
struct ScreenCase {
  const char* what;
  const char* file;
  uint8_t driver;
  const char* cpg;       // "" for none
  std::string name;      // the field's bytes
  std::string page;      // chosen
  std::string shown;     // browse row 3 from column 1: both fields and their bars
  std::string helpLine;  // Help's second line
};

const ScreenCase screenCases[] = {
    {"1252 by its language driver", "cp1252.dbf", 0x57, "", "T\xE5rneby", "1252",
     "Tårneby   │0001│", " Code page 1252 (language driver 0x57)"},
    {"852 by its cpg file", "cp852.dbf", 0x00, "852", "\x9D\xA2" "d\xAB", "852", "Łódź      │0001│",
     " Code page 852 (cpg file)"},
    {"UTF-8 found in its records", "cputf8.dbf", 0x00, "", "\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF", "utf-8",
     "ηελλο     │0001│", " Code page utf-8 (detected)"},
    {"932 by its language driver", "cp932.dbf", 0x13, "", "\x82\xA0\x82\xA2" "AB", "932", "あいAB    │0001│",
     " Code page 932 (language driver 0x13)"},
};

TEST_F(CodepageScreens, TextInItsPageFramesAsLineDrawing) {
  for (const ScreenCase& c : screenCases) {
    SCOPED_TRACE(c.what);
    std::string image = testdbf::makeTable({{"NAME", 'C', 10}, {"NUM", 'N', 4}}, {c.name + std::string(10 - c.name.size(), ' ') + "0001"});
    image[29] = static_cast<char>(c.driver);
    if (*c.cpg != 0) testdbf::writeFile(std::string(c.file, std::string(c.file).size() - 4) + ".cpg", c.cpg);
    testviewer::open(image, 80, 25, c.file);
    EXPECT_EQ(codepage::activeName(), c.page);
    view::drawBrowsePage(tb, 1);
    EXPECT_EQ(cells(3, c.shown.size()), c.shown);
    EXPECT_EQ(rowText(2).substr(0, 22), "NAME──────");  // the column's name on the separator
    EXPECT_EQ(view::structureLines(tb, "/t")[1], c.helpLine);
    // Help's frame and its code page line on the screen.
    console::recordKeyReads(true);
    console::pushKey('x');
    view::showHelpScreen(tb);
    console::recordKeyReads(false);
    ASSERT_EQ(console::keyReadViews().size(), 1u);
    const std::vector<console::Cell>& grid = console::keyReadViews()[0].grid;
    EXPECT_EQ(console::shownGlyph(grid[4]), U'╔');
    EXPECT_EQ(console::shownGlyph(grid[80 * 2 + 4]), U'║');
    testviewer::close();
  }
}

// The record view shows each field's characters in its cells, the rest blank.
TEST_F(CodepageScreens, RecordViewDecodesEachField) {
  testviewer::open(testdbf::makeTable({{"NAME", 'C', 10}}, {"Lom\xC3\xA9 \xE6\x97\xA5"}), 80, 25, "recutf8.dbf");
  ASSERT_EQ(codepage::activeName(), "utf-8");
  view::drawRecordView(tb, 1);
  const std::string expected = "      NAME Lomé 日   │";
  EXPECT_EQ(rowText(3).substr(0, expected.size() - 3) + "│", expected);
}

// A case-blind search for a UTF-8 text marks the cells of the characters its
// bytes belong to, in both views.
TEST_F(CodepageScreens, AUtf8HitMarksItsCharacters) {
  testviewer::open(testdbf::makeTable({{"NAME", 'C', 10}}, {"xx LOM\xC3\x89!", "Lom\xC3\xA9"}), 80, 25, "hitutf8.dbf");
  ASSERT_EQ(codepage::activeName(), "utf-8");
  view::setSearchText1("lom\xC3\xA9");
  EXPECT_EQ(view::searchSettings().text1, "LOM\xC3\x89");
  view::searchSettings().lastRecord = 2;
  searchref::run(tb, false);
  ASSERT_TRUE(view::viewState().foundFlag);
  EXPECT_EQ(view::viewState().currentRecord, 1);
  view::drawBrowsePage(tb, 1);
  const std::string data = "70", hit = "4E";
  // "xx LOMÉ!" then two blanks: the É's cell is marked, the blank its second byte saved is not.
  EXPECT_EQ(rowAttrs(3).substr(0, 20), data + data + data + hit + hit + hit + hit + data + data + data);
  const std::string shown = "xx LOMÉ!  │";
  EXPECT_EQ(cells(3, shown.size()), shown);
}

// The cells of a hit are those of its stored characters, which may take more
// bytes than the text searched for (the Kelvin sign for k) or fewer (ß for ẞ).
TEST_F(CodepageScreens, AHitMarksTheCharactersItTakesInTheTable) {
  struct Case {
    const char* typed;
    std::string shown;  // the first row
    std::string marks;  // h: a hit cell, d: data
  } cases[] = {
      {"KELVIN", "x\xE2\x84\xAA" "elvin!  \xE2\x94\x82", "dhhhhhhddd"},
      {"GRO\xE1\xBA\x9E", "x gro\xC3\x9F!   \xE2\x94\x82", "ddhhhhdddd"},
  };
  for (const Case& c : cases) {
    testviewer::open(testdbf::makeTable({{"NAME", 'C', 10}}, {c.shown.substr(0, c.shown.find("!") + 1)}), 80, 25,
                     "hitlength.dbf");
    ASSERT_EQ(codepage::activeName(), "utf-8");
    view::setSearchText1(c.typed);
    view::searchSettings().lastRecord = 1;
    searchref::run(tb, false);
    ASSERT_TRUE(view::viewState().foundFlag) << c.typed;
    view::drawBrowsePage(tb, 1);
    EXPECT_EQ(cells(3, c.shown.size()), c.shown) << c.typed;
    std::string attrs;
    for (const char m : std::string(c.marks)) attrs += m == 'h' ? "4E" : "70";
    EXPECT_EQ(rowAttrs(3).substr(0, attrs.size()), attrs) << c.typed;
  }
}

// F6 lists the pages with the one in force marked; Enter switches, Esc keeps.
// The choice holds until the table is left; the next table chooses afresh.
TEST_F(CodepageScreens, F6SwitchesTheCodePageUntilTheTableIsLeft) {
  std::string image = testdbf::makeTable({{"NAME", 'C', 10}}, {"\xCE\xB7\xCE\xB5"});
  image[29] = 0x57;  // says 1252, holds UTF-8
  testviewer::open(image, 80, 25, "f6.dbf");
  ASSERT_EQ(codepage::activeName(), "1252");
  console::recordKeyReads(true);
  console::pushKeys({console::keyF6, console::keyEsc,                 // kept
                     console::keyF6, console::keyEnd,  // utf-8 is last
                     console::keyEnter, console::keyEsc});
  keyloop::runKeyLoop(tb);
  console::recordKeyReads(false);
  const auto& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 6u);
  // The list over the view, the bar on 1252 and its mark.
  std::string list;
  for (int r = 1; r <= 25; ++r) list += tuitest::chars(r, 35, 46, views[1].grid) + "\n";
  EXPECT_NE(list.find(" * 1252"), std::string::npos) << list;
  EXPECT_EQ(console::shownGlyph(views[1].grid[2 * 80 + 33]), U'╔');
  // After Esc the view is as before; after End and Enter the text is UTF-8.
  EXPECT_EQ(tuitest::chars(3, 1, 4, views[2].grid), "\xCE\xB7\xCE\xB5");
  EXPECT_EQ(console::shownGlyph(views[2].grid[2 * 80]), U'Î');
  EXPECT_EQ(console::shownGlyph(views[5].grid[2 * 80]), U'η');
  EXPECT_EQ(console::shownGlyph(views[5].grid[2 * 80 + 1]), U'ε');
  EXPECT_EQ(table::pageLine(table::pageInForce()), " Code page utf-8 (chosen with F6)");
  EXPECT_EQ(view::structureLines(tb, "/t")[1], " Code page utf-8 (chosen with F6)");
  testviewer::close();
  testviewer::open(image, 80, 25, "f6.dbf");
  EXPECT_EQ(table::pageLine(table::pageInForce()), " Code page 1252 (language driver 0x57)");
}

// A page chosen with F6 that lacks a character of the search text drops that
// text and says so over the view drawn anew.
TEST_F(CodepageScreens, F6ToAPageWithoutTheSearchTextsCharacterDropsTheText) {
  std::string image = testdbf::makeTable({{"NAME", 'C', 10}}, {"T\xE5rneby"});
  image[29] = 0x57;  // 1252
  testviewer::open(image, 80, 25, "f6.dbf");
  ASSERT_EQ(codepage::activeName(), "1252");
  view::setSearchText1("\xE5");  // å, which 866 lacks
  console::recordKeyReads(true);
  console::pushKeys({console::keyF6, console::keyUp,
                     console::keyUp, console::keyUp,
                     console::keyUp, console::keyEnter,  // 1252 up to 866
                     'x', console::keyEsc});
  keyloop::runKeyLoop(tb);
  console::recordKeyReads(false);
  EXPECT_EQ(codepage::activeName(), "866");
  EXPECT_EQ(view::searchSettings().text1, "");
  EXPECT_EQ(view::searchSettings().pattern1, "");
  bool said = false;
  for (const auto& view : console::keyReadViews()) {
    std::string screen;
    for (int r = 1; r <= 25; ++r) screen += tuitest::chars(r, 1, 80, view.grid) + "\n";
    if (screen.find("A search text has a character that code page 866 lacks") != std::string::npos) {
      said = true;
      EXPECT_NE(screen.find("F1=Help"), std::string::npos) << screen;  // over the frame drawn anew
    }
  }
  EXPECT_TRUE(said);
}

}  // namespace
