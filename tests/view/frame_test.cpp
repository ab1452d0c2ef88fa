#include "view/frame.h"

#include <gtest/gtest.h>

#include "state/state.h"
#include "platform/console.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Frame, SeparatorsAndKeyLineFollowTheScreenWidth) {
  struct Case {
    int columns, rows, separator;
  } cases[] = {{80, 25, 79}, {80, 50, 79}, {94, 30, 92}, {132, 43, 92}, {60, 20, 59}};
  for (const Case& c : cases) {
    state::resetAll();
    console::startHeadless(c.columns, c.rows);
    state::screen() = state::ScreenSize{c.columns, c.rows};
    console::writeText("old");
    view::drawViewFrame();
    const std::string line = repeat("─", c.separator) + std::string(c.columns - c.separator, ' ');
    EXPECT_EQ(console::rowText(1), std::string(c.columns, ' ')) << c.columns;
    EXPECT_EQ(console::rowText(2), line) << c.columns;
    EXPECT_EQ(console::rowText(c.rows - 1), line) << c.columns;
    for (int r = 3; r < c.rows - 1; ++r) ASSERT_EQ(console::rowText(r), std::string(c.columns, ' '));
    const std::string keys(view::keyLine.substr(0, std::min<size_t>(c.columns, view::keyLine.size())));
    EXPECT_EQ(console::rowText(c.rows).substr(0, keys.size()), keys) << c.columns;
    EXPECT_EQ(console::cellAt(c.columns, c.rows - 1).attr, 0x1E);
  }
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

}  // namespace
