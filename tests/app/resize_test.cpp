// A resize while a screen is open over the view: the view beneath and the open
// dialog, list, box, Help or Info are laid out again at once on the new size,
// on every size of the screen tests, also after the terminal was too small.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/keyloop.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "tui/layout.h"
#include "tui/popup.h"
#include "view/frame.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

// Screen row `row` (from 1) of a recorded key read, as code page bytes.
std::string rowOf(const console::KeyReadView& v, int columns, int row) {
  std::string s;
  for (int c = 0; c < columns; ++c) s += static_cast<char>(v.grid[static_cast<size_t>(row - 1) * columns + c].ch);
  return s;
}

struct Screen {
  const char* what;
  std::vector<int> open;  // the keys that open it (and type into it)
  tui::Rect designed;     // where it stands on 80 x 25 (y2 0: to the screen's last row)
  const char* title;
  const char* inside;     // on one of its inner rows
  int close;              // the key that closes it
};

const Screen screens[] = {
    {"Help", {console::keyF1}, {5, 1, 75, 0}, "Help", " Field  Field name  Type", ' '},
    {"Info", {console::keyF2}, {4, 2, 76, 24}, "Info", " VIRELO,  The fastest", ' '},
    {"goto", {console::keyF4, '1', '2'}, {5, 20, 60, 22}, "Goto record ?=", " 12", console::keyEnter},
    {"conditions", {console::keyF9}, {5, 9, 60, 18}, "Search conditions", "      Exact case [Y/N]: ", console::keyEnter},
    {"field list", {'c'}, {26, 3, 53, 22}, "Column", " F0", console::keyEsc},
    {"code pages", {console::keyF6}, {34, 3, 75, 22}, "Code page", " * 437 United States (DOS)", console::keyEsc},
    {"message box", {console::keyEnter}, {9, 5, 43, 7}, "Memo", "  This table has no memo fields ", ' '},
};

struct Size {
  int columns, rows;
};
const Size sizes[] = {{132, 43}, {40, 12}, {100, 30}, {200, 60}, {80, 25}};

TEST(Resize, EveryScreenIsLaidOutAgainAtOnce) {
  std::vector<testdbf::FieldSpec> fields;
  for (int f = 0; f < 10; ++f) fields.push_back({"F" + std::to_string(f), 'C', 10});
  const std::string image = testdbf::makeTable(fields, std::vector<std::string>(50, std::string(100, 'r')));
  for (const Screen& s : screens) {
    for (const Size& z : sizes) {
      for (const bool tooSmallFirst : {false, true}) {
        SCOPED_TRACE(std::string(s.what) + " on " + std::to_string(z.columns) + " x " + std::to_string(z.rows) +
                     (tooSmallFirst ? " after 30 x 10" : ""));
        testviewer::open(image, 80, 25);
        console::recordKeyReads(true);
        for (int k : s.open) console::pushKey(k);
        if (tooSmallFirst) console::resizeHeadless(30, 10);
        console::resizeHeadless(z.columns, z.rows);
        console::pushKey(s.close);
        console::pushKey(console::keyEsc);  // leaves the table
        keyloop::runKeyLoop(tb);
        const std::vector<console::KeyReadView>& views = console::keyReadViews();
        const size_t at = s.open.size() + (tooSmallFirst ? 2 : 1);  // the read of the closing key
        ASSERT_EQ(views.size(), at + 2);
        const console::KeyReadView& v = views[at];
        tui::Rect d = s.designed;
        if (d.y2 == 0) d.y2 = z.rows;
        const tui::Rect r = tui::placePopup(d);
        // The view beneath on the new size: its key line, and the frame of the screen over it.
        if (r.y2 < z.rows) {
          EXPECT_EQ(rowOf(v, z.columns, z.rows).substr(0, 5), view::keyLineFor(z.columns).substr(0, 5));
        }
        const std::string top = rowOf(v, z.columns, r.y1);
        EXPECT_EQ(top[static_cast<size_t>(r.x1 - 1)], '\xC9') << top;
        EXPECT_EQ(top[static_cast<size_t>(r.x2 - 1)], '\xBB') << top;
        EXPECT_NE(top.find(s.title), std::string::npos) << top;
        EXPECT_EQ(rowOf(v, z.columns, r.y2)[static_cast<size_t>(r.x1 - 1)], '\xC8');
        const std::string inside = std::string(s.inside).substr(0, static_cast<size_t>(r.x2 - r.x1 - 1));
        bool found = false;
        for (int row = r.y1 + 1; row < r.y2; ++row)
          found = found || rowOf(v, z.columns, row).find(inside, static_cast<size_t>(r.x1)) == static_cast<size_t>(r.x1);
        EXPECT_TRUE(found) << inside;
        // Closed: the view alone, as it is drawn on that size.
        const console::KeyReadView& after = views[at + 1];
        EXPECT_EQ(rowOf(after, z.columns, z.rows), (view::keyLineFor(z.columns) + std::string(z.columns, ' ')).substr(0, static_cast<size_t>(z.columns)));
        EXPECT_EQ(rowOf(after, z.columns, 3).substr(0, 10), "rrrrrrrrrr");
        EXPECT_EQ(tui::popupCount(), 0);
        EXPECT_EQ(console::keyUnderruns(), 0);
        console::recordKeyReads(false);
        testviewer::close();
      }
    }
  }
}

}  // namespace
