/*
 * Checks how search text is put into its upper-case and folded forms, how the stored search
 * pattern is made from it, which colours a screen mode selects, and the settings a run starts
 * with. The settings and the case table are shared by the whole process, so a change made in one
 * test would carry into the next. The fixture therefore resets the view before each test, and the
 * tests then set what they need and read the results back through the same accessors.
 */
#include "view/viewstate.h"

#include "platform/casefold.h"
#include "state/state.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class ViewStateTest : public ::testing::Test {
 protected:
  void SetUp() override { view::resetAll(); }
};

TEST_F(ViewStateTest, CaseFormsFollowIgnoreCase) {
  // The folded form clears bit 0x20 of bytes below 0x80 when case is ignored: 'a' 0x61 becomes
  // 0x41, a blank 0x00 and '1' 0x11. The expected string needs its explicit length because it
  // holds a zero byte.
  struct Case {
    bool ignoreCase;
    std::string text, upper, fold;
  } cases[] = {
      {true, "smith", "SMITH", "SMITH"},
      {true, "a 12", "A 12", std::string("A\x00\x11\x12", 4)},
      {true, "m\x81ller", "M\x81LLER", "M\x81LLER"},  // accents stay as they are
      {true, "\xA4{}", "\xA4{}", "\xA4[]"},  // no code page: a byte from 0x80 up stays
      {false, "smith", "smith", "smith"},
      {false, "a 12", "a 12", "a 12"},
  };
  for (const Case& c : cases) {
    view::searchSettings().ignoreCase = c.ignoreCase;
    EXPECT_EQ(codepage::upperText(c.text, view::searchSettings().ignoreCase), c.upper);
    EXPECT_EQ(codepage::foldText(c.text, view::searchSettings().ignoreCase), c.fold);
    // Folding the upper-cased text must equal folding the text as typed, so a pattern made from
    // either form is the same.
    EXPECT_EQ(codepage::foldText(codepage::upperText(c.text, view::searchSettings().ignoreCase), view::searchSettings().ignoreCase), codepage::foldText(c.text, view::searchSettings().ignoreCase));
  }
}

TEST_F(ViewStateTest, SearchText1KeepsTextTwoAndIsCutTo38) {
  view::searchSettings().text2 = "two";
  view::searchSettings().pattern2 = "TWO";
  view::setSearchText1("smith");
  EXPECT_EQ(view::searchSettings().text1, "SMITH");
  EXPECT_EQ(view::searchSettings().pattern1, "SMITH");
  EXPECT_EQ(view::searchSettings().text2, "two");
  EXPECT_EQ(view::searchSettings().pattern2, "TWO");
  // 50 characters go in and 38 come back, already in upper case.
  view::setSearchText1(std::string(50, 'x'));
  EXPECT_EQ(view::searchSettings().text1, std::string(38, 'X'));
  view::searchSettings().ignoreCase = false;
  view::setSearchText1("Smith");
  EXPECT_EQ(view::searchSettings().text1, "Smith");
  EXPECT_EQ(view::searchSettings().pattern1, "Smith");
  // Exact case switched on later leaves the stored pattern as it was.
  view::searchSettings().ignoreCase = true;
  // The pattern is folded when the text is set, so the switch below changes only later calls.
  view::setSearchText1("a 12");
  view::searchSettings().ignoreCase = false;
  EXPECT_EQ(view::searchSettings().pattern1, std::string("A\x00\x11\x12", 4));
}

TEST_F(ViewStateTest, ColourSchemeFollowsTheStartMode) {
  // 259 is 256 + 3 and 263 is 256 + 7; each expects the same scheme as the mode in its low byte.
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

TEST_F(ViewStateTest, RunStartsBrowsingCaseBlind) {
  EXPECT_TRUE(view::viewState().browseMode);
  EXPECT_TRUE(view::viewState().foundFlag);
  EXPECT_TRUE(view::searchSettings().ignoreCase);
  EXPECT_FALSE(view::searchSettings().printAllFound);
}

// With a code page's upper case: letters from 0x80 up fold to their capitals
// (shown and matched), everything else as the byte rule or itself; UTF-8 text
// folds by characters (é to É, ÿ to Ÿ; ÷ and Ω stay).
TEST_F(ViewStateTest, CaseFormsFollowTheTablesCodePage) {
  // With 0x81 to 0x9A and 0x9A to 0x41, 0x81 stays itself, since following only one step would
  // give a fold that folds again. In the last case 'A', 'a' and 0x81 already share one fold, so
  // 0x82 is left out.
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> upper;
    bool utf8;
    std::string text, upper1, fold;
  } cases[] = {
      {"437 ü", {{0x81, 0x9A}}, false, "m\x81ller 1", "M\x9ALLER 1", std::string("M\x9ALLER\x00\x11", 8)},
      {"a capital that folds on is no target", {{0x81, 0x9A}, {0x9A, 0x41}}, false, "\x81\x9A", "\x81" "A", "\x81" "A"},
      {"utf-8", {}, true, "lom\xC3\xA9 \xC3\xB7\xC3\xBF\xCE\xA9", "LOM\xC3\x89 \xC3\xB7\xC5\xB8\xCE\xA9",
       std::string("LOM\xC3\x89\x00\xC3\xB7\xC5\xB8\xCE\xA9", 12)},
      {"a fourth byte onto one letter stays itself", {{0x81, 'A'}, {0x82, 'A'}}, false, "\x81\x82", "A\x82", "A\x82"},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 256> upper{};
    // Start from the identity, so that only the listed pairs change case.
    for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b);
    for (auto [b, u] : c.upper) upper[b] = u;
    codepage::setCaseFold(upper, c.utf8);
    view::searchSettings().ignoreCase = true;
    EXPECT_EQ(codepage::upperText(c.text, view::searchSettings().ignoreCase), c.upper1) << c.what;
    EXPECT_EQ(codepage::foldText(c.text, view::searchSettings().ignoreCase), c.fold) << c.what;
    EXPECT_EQ(codepage::foldText(codepage::upperText(c.text, view::searchSettings().ignoreCase), view::searchSettings().ignoreCase), codepage::foldText(c.text, view::searchSettings().ignoreCase)) << c.what;
  }
  // Every fold is its own fold, and is the fold of its members only.
  const codepage::CaseFold& f = codepage::caseFold();
  // This reads the table left by the last case, where 0x81 folds to 'A'.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(f.fold[f.fold[b]], f.fold[b]) << b;
    for (int i = 0; i < f.memberCount[b]; ++i) EXPECT_EQ(f.fold[f.members[b][i]], b) << b;
  }
  // The reset also drops the code page's case table: 0x81 is its own fold again.
  view::resetAll();
  EXPECT_EQ(codepage::caseFold().fold[0x81], 0x81);
}

}  // namespace
