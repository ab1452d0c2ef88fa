/*
 * Tests the settings kept behind the state functions: the case forms of a text, the first search
 * text with its pattern, the colours for a start mode, and the values a run starts with. A test
 * sets fields through the references that state::search() and its like return, calls a function,
 * then reads the same state back. That state lives outside the fixture object, so it is reset
 * before each test.
 */
#include "state/state.h"

#include <gtest/gtest.h>

namespace {

class StateTest : public ::testing::Test {
 protected:
  // Two tests end with ignoreCase off; without this reset the next one would inherit it.
  void SetUp() override { state::resetAll(); }
};

TEST_F(StateTest, CaseFormsFollowIgnoreCase) {
  // With ignoreCase on, the expected fold has bit 0x20 cleared in every byte, not just in letters:
  // a blank 0x20 becomes 0x00, '1' 0x31 becomes 0x11, 0xA4 becomes 0x84. The length 4 is passed
  // because the text holds a NUL, where a plain literal would end.
  struct Case {
    bool ignoreCase;
    std::string text, upper, fold;
  } cases[] = {
      {true, "smith", "SMITH", "SMITH"},
      {true, "a 12", "A 12", std::string("A\x00\x11\x12", 4)},
      {true, "m\x81ller", "M\x81LLER", "M\x81LLER"},  // accents stay as they are
      {true, "\xA4{}", "\xA4{}", "\x84[]"},
      {false, "smith", "smith", "smith"},
      {false, "a 12", "a 12", "a 12"},
  };
  for (const Case& c : cases) {
    state::search().ignoreCase = c.ignoreCase;
    EXPECT_EQ(state::upperText(c.text), c.upper);
    EXPECT_EQ(state::foldText(c.text), c.fold);
    EXPECT_EQ(state::foldText(state::upperText(c.text)), state::foldText(c.text));
  }
}

TEST_F(StateTest, SearchText1KeepsTextTwoAndIsCutTo38) {
  state::search().text2 = "two";
  state::search().pattern2 = "TWO";
  state::setSearchText1("smith");
  EXPECT_EQ(state::search().text1, "SMITH");
  EXPECT_EQ(state::search().pattern1, "SMITH");
  EXPECT_EQ(state::search().text2, "two");
  EXPECT_EQ(state::search().pattern2, "TWO");
  state::setSearchText1(std::string(50, 'x'));
  EXPECT_EQ(state::search().text1, std::string(38, 'X'));
  state::search().ignoreCase = false;
  state::setSearchText1("Smith");
  EXPECT_EQ(state::search().text1, "Smith");
  EXPECT_EQ(state::search().pattern1, "Smith");
  // Exact case switched on later leaves the stored pattern as it was.
  state::search().ignoreCase = true;
  state::setSearchText1("a 12");
  state::search().ignoreCase = false;
  EXPECT_EQ(state::search().pattern1, std::string("A\x00\x11\x12", 4));
}

TEST_F(StateTest, ColourSchemeFollowsTheStartMode) {
  // 259 and 263 are 3 and 7 with 256 added, and expect the same scheme as their low byte.
  struct Case {
    int mode;
    state::ColourScheme scheme;
  } cases[] = {
      {3, {0x1E, 0x70, 0x4E, 0x30}},   {259, {0x1E, 0x70, 0x4E, 0x30}},
      {7, {0x07, 0x70, 0x0F, 0x70}},   {2, {0x07, 0x70, 0x0F, 0x70}},
      {263, {0x07, 0x70, 0x0F, 0x70}},
  };
  for (const Case& c : cases) {
    state::chooseColourScheme(c.mode);
    const state::ColourScheme& s = state::colours();
    EXPECT_EQ(s.normalAttr, c.scheme.normalAttr) << c.mode;
    EXPECT_EQ(s.dataAttr, c.scheme.dataAttr) << c.mode;
    EXPECT_EQ(s.hitAttr, c.scheme.hitAttr) << c.mode;
    EXPECT_EQ(s.dialogAttr, c.scheme.dialogAttr) << c.mode;
  }
}

TEST_F(StateTest, RunStartsBrowsingCaseBlind) {
  EXPECT_TRUE(state::view().browseMode);
  EXPECT_TRUE(state::view().foundFlag);
  EXPECT_TRUE(state::search().ignoreCase);
  EXPECT_FALSE(state::search().printAllFound);
  EXPECT_NE(state::autoSearchKey & ~0xFF, 0);  // no typed byte can be a pseudo-key
  EXPECT_NE(state::printNextKey & ~0xFF, 0);
}

}  // namespace
