#include "view/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "view/browse.h"
#include "view/record.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The words of a key line in order, and where its last one ends (1-based).
std::vector<std::string> words(const std::string& line, int& end) {
  std::vector<std::string> out;
  std::string w;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != ' ') {
      w += line[i];
      end = static_cast<int>(i) + 1;
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

TEST(Frame, SeparatorsAndKeyLineSpanTheScreen) {
  const std::vector<std::string> full = {"F1=Help", "F2=Info", "F3=Browse", "F4=Goto",
                                         "F5=Print", "F7=Search", "F8=Next", "F9=Search_C"};
  const std::vector<std::string> brief = {"1Help", "2Info", "3View", "4Goto",
                                          "5Print", "7Find", "8Next", "9Cond"};
  // From 100 columns on, every key: in whole words where they fit, shorter words
  // for the F keys below that, and from 100 columns each entry led by its key.
  const std::vector<std::string> every = {"F1=Help",  "F2=Info",  "F3=View",  "F4=Goto",  "F5=Print", "F6=Codepage",
                                          "F7=Search", "F8=Next", "F9/F10=Conditions", "V=Values", "C=Column",
                                          "-=Hide",   "+=Show",   "F=Hold",   "O=Order",  "K=Seek"};
  // From 162 columns the filter and summary keys too.
  std::vector<std::string> everyAndFilter = every;
  everyAndFilter.insert(everyAndFilter.end(), {"W=Filter", "S=Summary"});
  const std::vector<std::string> shorter = {"F1=Help", "F2=Info", "F3=View", "F4=Goto", "F5=Print", "F6=Page",
                                            "F7=Find", "F8=Next", "F9/F10=Cond", "V=Values", "C=Column",
                                            "-=Hide",  "+=Show",  "F=Hold",  "O=Order", "K=Seek"};
  const std::vector<std::string> compact = {"1Help",  "2Info",  "3View",    "4Goto",  "5Print", "6Page",
                                            "7Find",  "8Next",  "9/10Cond", "Values", "Column", "-Hide",
                                            "+Show",  "Fix",    "Order",    "Key"};
  struct Case {
    int columns, rows;
    std::vector<std::string> keys;  // the key line's words ({} for the packed form)
  } cases[] = {{80, 25, full}, {80, 50, full}, {94, 30, full}, {99, 30, full}, {100, 30, compact},
               {127, 40, compact}, {130, 40, compact}, {131, 40, shorter}, {132, 43, shorter},
               {142, 43, shorter}, {143, 43, every}, {161, 60, every}, {162, 60, everyAndFilter}, {200, 60, everyAndFilter},
               {79, 24, full}, {78, 24, brief}, {60, 20, brief}, {48, 12, brief}, {47, 12, {}},
               {40, 12, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    view::resetAll();
    console::startHeadless(c.columns, c.rows);
    state::screen() = state::ScreenSize{c.columns, c.rows};
    console::writeText("old");
    view::drawViewFrame();
    const std::string line = repeat("─", c.columns - 1) + " ";
    EXPECT_EQ(console::rowText(1), std::string(c.columns, ' '));
    EXPECT_EQ(console::rowText(2), line);
    EXPECT_EQ(console::rowText(c.rows - 1), line);
    for (int r = 3; r < c.rows - 1; ++r) ASSERT_EQ(console::rowText(r), std::string(c.columns, ' '));
    const std::string keys = console::rowText(c.rows);
    int end = 0;
    if (c.keys.empty()) {
      EXPECT_EQ(keys.substr(0, 37), "1Help2Info3View4Go5Prn7Find8Next9Cond");
      EXPECT_EQ(keys.substr(37), std::string(c.columns - 37, ' '));
    } else {
      EXPECT_EQ(words(keys, end), c.keys);
      // Widened to the last column but one, or as long as the form is.
      EXPECT_EQ(end, std::max(c.columns - 1, c.keys == full ? 79 : 48)) << keys;
    }
    EXPECT_EQ(console::cellAt(c.columns, c.rows - 1).attr, 0x1E);
  }
  // On 80 columns the key line is the one of the 80 x 25 layout, to the cell.
  EXPECT_EQ(view::keyLineFor(80), view::keyLine);
  EXPECT_EQ(view::keyLineFor(60), "1Help  2Info   3View  4Goto   5Print  7Find   8Next   9Cond");
}

TEST(Frame, LongTextsAreShortenedFromTheLeft) {
  struct Case {
    const char* text;
    int width;
    const char* shown;
  } cases[] = {
      {"/data/cust.dbf", 46, "/data/cust.dbf"}, {"/data/cust.dbf", 14, "/data/cust.dbf"},
      {"/data/cust.dbf", 13, "...a/cust.dbf"},   {"/data/cust.dbf", 4, "...f"},
      {"/data/cust.dbf", 3, "..."},             {"/data/cust.dbf", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(view::shortenLeft(c.text, c.width), c.shown);
}

// Both views' status lines on the four test screens: the path ends two columns
// short of the right edge, a shortened path keeps a blank before it, and the
// line never wraps onto the separator, whatever it holds.
TEST(Frame, StatusLinesSpanTheScreenAndNeverWrap) {
  std::vector<testdbf::FieldSpec> fields;
  std::string record;
  for (int f = 1; f <= 40; ++f) {
    fields.push_back({"F" + std::to_string(f), 'C', 3});
    record += "abc";
  }
  const std::string image = testdbf::makeTable(fields, {record, record, record});
  struct Case {
    int columns, rows;
    const char* recordLead;  // the record view's line before its path
  } cases[] = {{40, 12, "        1   of       3 fields 1-8/40"},
               {80, 25, "        1   of       3 fields 1-21 of 40"},
               {132, 43, "        1   of       3 fields 1-39 of 40"},
               {200, 60, "        1   of       3"}};
  const std::string browseLead = "        1   of       3      +  1";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    for (const std::string& name : {std::string("t.dbf"), std::string(150, 'n') + ".dbf"}) {
      const std::string path = testviewer::open(image, c.columns, c.rows, name);
      for (const bool browse : {true, false}) {
        view::viewState().browseMode = browse;
        view::drawViewFrame();
        if (browse)
          view::drawBrowsePage(tb, 1);
        else
          view::drawRecordView(tb, 1);
        const std::string lead = browse ? browseLead : c.recordLead;
        const int room = c.columns - 2 - static_cast<int>(lead.size());
        std::string shown = path;
        if (static_cast<int>(path.size()) > room - 1)
          shown = room < 4 ? std::string() : "..." + path.substr(path.size() - (room - 4));
        const std::string expected =
            lead + std::string(std::max(0, room) - shown.size(), ' ') + shown + "  ";
        EXPECT_EQ(console::rowText(1), expected) << browse;
        // The separator is intact; in the grid it names the columns F1, F2, ...
        std::vector<std::string> cells;
        for (int f = 1; browse && f <= 40; ++f) {
          const std::string fieldName = "F" + std::to_string(f);
          for (size_t i = 0; i < 3; ++i) cells.push_back(i < fieldName.size() ? fieldName.substr(i, 1) : "─");
          cells.push_back("─");  // above the bar
        }
        cells.resize(static_cast<size_t>(c.columns - 1), "─");
        std::string separator;
        for (const std::string& cell : cells) separator += cell;
        EXPECT_EQ(console::rowText(2), separator + " ") << browse;
      }
      testviewer::close();
    }
  }
}

}  // namespace
