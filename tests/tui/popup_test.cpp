#include "tui/popup.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tui/grid.h"
#include "tui/toolkit.h"

namespace {

using tuitest::attrs;
using tuitest::chars;
using tuitest::snapshot;

// Code page 437 frame bytes.
constexpr char dTL = '\xC9', dTR = '\xBB', dBL = '\xC8', dBR = '\xBC', dH = '\xCD', dV = '\xBA';
constexpr char sTL = '\xDA', sTR = '\xBF', sBL = '\xC0', sBR = '\xD9', sH = '\xC4', sV = '\xB3';

std::string corners(int x1, int y1, int x2, int y2) {
  return chars(y1, x1, x1) + chars(y1, x2, x2) + chars(y2, x1, x1) + chars(y2, x2, x2);
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::startHeadless(80, 25);
    tui::initToolkit();
    tuitest::fillPattern();
    console::gotoXY(30, 12);
    console::setTextAttr(0x17);
  }
  void TearDown() override {
    tui::resetPopups();
    EXPECT_EQ(console::keyUnderruns(), 0);
  }
};

TEST_F(PopupTest, OpenFramesTheRectangleAndCloseGivesEverythingBack) {
  const auto before = snapshot();
  tui::openPopup(10, 5, 40, 12, "Title", 0x1E, 0x1F);

  EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{10, 5, 38, 10}));
  EXPECT_EQ(console::textAttr(), 0x1E);
  EXPECT_EQ(tui::attrBeforePopup(), 0x17);
  EXPECT_EQ(console::cursorScreenColumn(), 9);  // on the top-left frame cell
  EXPECT_EQ(console::cursorScreenRow(), 4);
  EXPECT_EQ(corners(10, 5, 40, 12), std::string({dTL, dTR, dBL, dBR}));
  EXPECT_EQ(chars(5, 11, 22), std::string(12, dH));
  EXPECT_EQ(chars(5, 23, 27), "Title");  // (31 - 5) div 2 + 1 = column 14 of the rectangle
  EXPECT_EQ(attrs(5, 22, 28), "\x1F\x1E\x1E\x1E\x1E\x1E\x1F");
  EXPECT_EQ(chars(6, 10, 10) + chars(11, 40, 40), std::string({dV, dV}));
  EXPECT_EQ(chars(6, 11, 39), chars(6, 11, 39, before));  // the inside is not cleared
  EXPECT_EQ(tui::popupCount(), 1);

  console::clearWindow();
  console::writeText("inside");
  console::setTextAttr(0x2A);
  tui::closePopup();
  EXPECT_EQ(tuitest::firstDifference(snapshot(), before), "");
  EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{0, 0, 79, 24}));
  EXPECT_EQ(console::whereX(), 30);
  EXPECT_EQ(console::whereY(), 12);
  EXPECT_EQ(console::textAttr(), 0x17);
  EXPECT_EQ(tui::popupCount(), 0);
}

TEST_F(PopupTest, ACoveredFrameIsSingleLineAndComesBackDouble) {
  const auto screen0 = snapshot();
  tui::openPopup(5, 3, 50, 15, "Alpha", 0x1E, 0x1F);
  console::clearWindow();
  const auto screenA = snapshot();
  tui::openPopup(30, 10, 70, 20, "Beta", 0x30, 0x31);

  // A's frame where B does not cover it: single-line, title in A's frameAttr.
  EXPECT_EQ(chars(3, 5, 5) + chars(3, 50, 50) + chars(15, 5, 5), std::string({sTL, sTR, sBL}));
  EXPECT_EQ(chars(3, 6, 24), std::string(19, sH));
  EXPECT_EQ(chars(3, 25, 29), "Alpha");
  EXPECT_EQ(attrs(3, 5, 50), std::string(46, '\x1F'));
  EXPECT_EQ(chars(4, 5, 5) + chars(9, 50, 50), std::string({sV, sV}));
  EXPECT_EQ(chars(15, 6, 29), std::string(24, sH));
  // B on top of it: double-line.
  EXPECT_EQ(corners(30, 10, 70, 20), std::string({dTL, dTR, dBL, dBR}));
  EXPECT_EQ(chars(10, 48, 51), "Beta");
  EXPECT_EQ(attrs(10, 47, 52), "\x31\x30\x30\x30\x30\x31");
  EXPECT_EQ(chars(15, 30, 30), std::string({dV}));  // B's edge over A's bottom edge
  EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{30, 10, 68, 18}));

  tui::closePopup();
  EXPECT_EQ(tuitest::firstDifference(snapshot(), screenA), "");  // A double again, title in 0x1E
  EXPECT_EQ(chars(3, 25, 29), "Alpha");
  EXPECT_EQ(attrs(3, 25, 29), std::string(5, '\x1E'));
  EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{5, 3, 48, 13}));
  tui::closePopup();
  EXPECT_EQ(tuitest::firstDifference(snapshot(), screen0), "");
}

TEST_F(PopupTest, EachCloseGivesBackTheScreenBeforeItsOpen) {
  // Overlapping popups, each over part of the frame of the one below.
  std::vector<std::vector<console::Cell>> screens;
  for (int i = 0; i < 12; ++i) {
    screens.push_back(snapshot());
    tui::openPopup(2 + 3 * i, 1 + i, 30 + 4 * i, 8 + i, "Level " + std::to_string(i), 0x1E,
                   static_cast<uint8_t>(0x10 + i));
    console::gotoXY(1, 1);  // openPopup leaves the cursor on the frame
    console::writeText("text of level " + std::to_string(i));
  }
  for (int i = 11; i >= 0; --i) {
    SCOPED_TRACE(i);
    tui::closePopup();
    EXPECT_EQ(tuitest::firstDifference(snapshot(), screens[i]), "");
  }
  EXPECT_EQ(tui::popupCount(), 0);
}

TEST_F(PopupTest, TheAttributeBeforePopupIsOneValueForTheStack) {
  tui::openPopup(5, 3, 50, 15, "A", 0x1E, 0x1E);
  console::setTextAttr(0x2A);
  tui::openPopup(10, 5, 40, 12, "B", 0x30, 0x30);
  EXPECT_EQ(console::textAttr(), 0x30);
  tui::closePopup();
  EXPECT_EQ(console::textAttr(), 0x2A);
  tui::closePopup();
  EXPECT_EQ(console::textAttr(), 0x2A);  // not the 0x17 in force before A
}

TEST_F(PopupTest, CloseWithNoPopupOnlySetsTheAttribute) {
  const auto before = snapshot();
  tui::closePopup();
  EXPECT_EQ(console::textAttr(), 0x00);
  EXPECT_EQ(tuitest::firstDifference(snapshot(), before), "");
  EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{0, 0, 79, 24}));
  EXPECT_EQ(console::whereX(), 30);
  EXPECT_EQ(console::whereY(), 12);

  console::setTextAttr(0x17);
  tui::openPopup(10, 5, 40, 12, "", 0x1E, 0x1E);
  tui::closePopup();
  console::setTextAttr(0x66);
  tui::closePopup();
  EXPECT_EQ(console::textAttr(), 0x17);
}

struct Rectangle {
  const char* name;
  int x1, y1, x2, y2;
};

const Rectangle refused[] = {
    {"right edge beyond the screen", 70, 5, 90, 10},
    {"bottom edge beyond the screen", 10, 5, 30, 26},
    {"x1 > x2", 40, 5, 30, 10},
    {"y1 > y2", 10, 12, 30, 5},
    {"a coordinate of 0", 0, 5, 30, 10},
};

TEST_F(PopupTest, ARefusedRectangleFramesTheActiveWindow) {
  for (const Rectangle& r : refused) {
    SCOPED_TRACE(r.name);
    console::setWindow(11, 6, 60, 20);
    console::gotoXY(3, 3);
    console::setTextAttr(0x17);
    const auto before = snapshot();
    tui::openPopup(r.x1, r.y1, r.x2, r.y2, "Box", 0x4E, 0x4E);
    EXPECT_EQ(corners(11, 6, 60, 20), std::string({dTL, dTR, dBL, dBR}));
    EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{11, 6, 58, 18}));
    console::clearWindow();
    console::writeText(std::string(200, 'w'));  // wraps inside the framed window
    tui::closePopup();
    EXPECT_EQ(tuitest::firstDifference(snapshot(), before), "");
    EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(), console::WindowBounds{10, 5, 59, 19}));
    EXPECT_EQ(console::whereX(), 3);
    EXPECT_EQ(console::whereY(), 3);
  }
}

TEST_F(PopupTest, TitlesAreCutTo63AndToTheRectangle) {
  tui::openPopup(1, 1, 80, 25, std::string(63, 'T') + "UVWXYZ", 0x1E, 0x1E);
  EXPECT_EQ(chars(1, 8, 72), dH + std::string(63, 'T') + dH);
  tui::openPopup(20, 10, 25, 12, "Longer", 0x1E, 0x1E);  // covers no part of the first frame
  EXPECT_EQ(chars(10, 20, 25), std::string({dTL}) + "Long" + dTR);
  EXPECT_EQ(chars(1, 8, 72), sH + std::string(63, 'T') + sH);  // the stored title is the cut one
  tui::closePopup();
  EXPECT_EQ(chars(1, 8, 72), dH + std::string(63, 'T') + dH);
  tui::closePopup();
}

// A resize lays the stack out again: the backdrop is drawn on the new size, each
// popup stands where its place puts it now (the lower one single-line, the top
// double-line) with its inside as it was, and closing them gives back the new
// backdrop; below the smallest size the insides wait for the terminal to grow.
TEST_F(PopupTest, AResizeLaysTheStackOutAgain) {
  int backdrops = 0;
  tui::setBackdrop([&] {
    ++backdrops;
    console::setTextAttr(0x07);
    console::clearWindow();
    console::writeText("backdrop " + std::to_string(console::screenColumns()));
  });
  // Placed: centred on a wide screen. Fixed: the same rectangle, cut to the screen.
  tui::openPlacedPopup(tui::Rect{5, 5, 40, 15}, "Lower", 0x1E, 0x1F);
  console::clearWindow();
  console::writeText("lower inside");
  tui::openPopup(45, 3, 78, 10, "Upper", 0x30, 0x31);
  console::clearWindow();
  console::writeText("upper inside");
  console::setTextAttr(0x3F);
  struct Size {
    int columns, rows;
    tui::Rect upper;    // where the fixed popup stands then
    const char* shown;  // its first inner row: what a narrower size cut stays cut
  } sizes[] = {{120, 40, {45, 3, 78, 10}, "upper inside"},
               {50, 15, {45, 3, 50, 10}, "uppe"},
               {30, 8, {}, ""},
               {80, 25, {45, 3, 78, 10}, "uppe        "}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(std::to_string(z.columns) + " x " + std::to_string(z.rows));
    console::resizeHeadless(z.columns, z.rows);
    if (z.columns < console::minColumns) continue;  // too small: the next size is read in the same key read
    console::pushKey('x');
    EXPECT_EQ(console::readKey(), console::keyResize);
    EXPECT_EQ(console::readKey(), 'x');
    const tui::Rect lower = tui::placePopup(tui::Rect{5, 5, 40, 15});
    const tui::Rect& u = z.upper;
    const std::string backdrop = "backdrop " + std::to_string(z.columns);
    EXPECT_EQ(chars(1, 1, static_cast<int>(backdrop.size())), backdrop);
    EXPECT_EQ(corners(lower.x1, lower.y1, lower.x2, lower.y2), std::string({sTL, sTR, sBL, sBR}));
    EXPECT_EQ(chars(lower.y1 + 1, lower.x1 + 1, lower.x1 + 12), "lower inside");
    EXPECT_EQ(corners(u.x1, u.y1, u.x2, u.y2), std::string({dTL, dTR, dBL, dBR}));
    const std::string shown = z.shown;
    EXPECT_EQ(chars(u.y1 + 1, u.x1 + 1, u.x1 + static_cast<int>(shown.size())), shown);
    EXPECT_EQ(attrs(u.y1 + 1, u.x2 - 1, u.x2 - 1), "\x30");  // what is new inside is blank in its colour
    EXPECT_TRUE(tuitest::sameBounds(console::windowBounds(),
                                    console::WindowBounds{static_cast<uint8_t>(u.x1), static_cast<uint8_t>(u.y1),
                                                          static_cast<uint8_t>(u.x2 - 2), static_cast<uint8_t>(u.y2 - 2)}));
    EXPECT_EQ(console::textAttr(), 0x3F);
  }
  EXPECT_EQ(backdrops, 3);
  const auto lowerOnTop = [&] {
    tui::closePopup();
    return chars(6, 6, 17);
  };
  EXPECT_EQ(lowerOnTop(), "lower inside");  // 80 x 25 again: at its designed place
  EXPECT_EQ(chars(5, 5, 5), std::string({dTL}));
  tui::closePopup();
  EXPECT_EQ(chars(1, 1, 11), "backdrop 80");
  EXPECT_EQ(chars(6, 6, 17), std::string(12, ' '));
  tui::setBackdrop({});
}

}  // namespace
