/*
 * Runs tui::editLine on a headless 80 by 25 screen with keys queued beforehand, then checks the
 * returned text, the key that ended the edit, the screen cells and the cursor. The fixture draws a
 * known screen and places the field; a table of cases covers the single keys. Other tests record
 * the screen and cursor at each key read, which shows the state during an edit and not just after
 * it. A key list must hold its own ending key, since the teardown fails if a read found the queue
 * empty.
 */
#include "tui/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "tui/grid.h"
#include "tui/toolkit.h"

namespace {

using tuitest::chars;
using tuitest::snapshot;

constexpr int enter = 13, tab = 9, esc = 27, bs = 8;
const int ins = console::keyIns;
const int del = console::keyDel;
const int left = console::keyLeft;
const int right = console::keyRight;
const int home = console::keyHome;
const int end = console::keyEnd;
const int up = console::keyUp;
const int down = console::keyDown;
const int shiftTab = console::keyShiftTab;
const int f1 = console::keyF1;
const int f2 = console::keyF2;
const int pgUp = console::keyPgUp;
const int ctrlLeft = console::keyCtrlLeft;

// A key sequence: single keys, typed texts and repeated keys.
struct Repeat {
  int times;
  int key;
};
using KeyPart = std::variant<int, const char*, Repeat>;

// Flattens the parts in order, one key for each byte of a text: {"ab", Repeat{2, bs}, enter} gives
// 97, 98, 8, 8, 13. The cast to uint8_t keeps bytes from 0x80 up positive, so 0xC3 is key 195 and
// not a negative number.
std::vector<int> keys(std::initializer_list<KeyPart> parts) {
  std::vector<int> out;
  for (const KeyPart& p : parts) {
    if (const int* k = std::get_if<int>(&p)) out.push_back(*k);
    if (const char* const* t = std::get_if<const char*>(&p))
      for (const char* c = *t; *c; ++c) out.push_back(static_cast<uint8_t>(*c));
    if (const Repeat* r = std::get_if<Repeat>(&p)) out.insert(out.end(), r->times, r->key);
  }
  return out;
}

// The field: window (3,3)-(72,8), 70 columns; the cursor at (5,2), so the field
// column is 4 and the field runs over screen columns 7-72 of screen row 4.
constexpr int fieldScreenRow = 4, fieldScreenColumn = 7, windowRight = 72;
constexpr uint8_t fieldAttr = 0x30;
constexpr uint16_t entryShape = 0x0B0C;  // a shape of the caller's, told apart from every other

// Sets the screen up in prepare, apart from SetUp, so that tests with several cases or runs can
// start each from the same state.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { prepare(); }
  void TearDown() override { EXPECT_EQ(console::keyUnderruns(), 0); }

  static void prepare() {
    console::startHeadless(80, 25);
    tui::initToolkit();
    // The pattern goes on before the window is cleared, so that cells outside the window hold
    // known contents and a stray write there shows up.
    tuitest::fillPattern();
    console::setWindow(3, 3, 72, 8);
    // The colour is set before the clearing so that the blank field already has it; the cases
    // expect the whole field in this attribute afterwards.
    console::setTextAttr(fieldAttr);
    console::clearWindow();
    console::gotoXY(5, 2);
    console::setCursorShape(entryShape);
  }

  static std::string edit(const std::string& initial, bool allowAll, const std::vector<int>& ks) {
    // The whole sequence is queued first because editLine returns only when a key ends the edit.
    for (int k : ks) console::pushKey(k);
    return tui::editLine(initial, allowAll);
  }
};

struct EditCase {
  const char* name;
  std::string initial;
  bool allowAll;
  std::vector<int> keys;
  std::string text;     // result
  int lastEditKey;
  // This is the field as drawn, which can differ from the result: "  ab  cd  " returns "ab  cd",
  // yet its leading blanks stay on the screen.
  std::string shown;    // the field afterwards, up to the window's edge (blanks after it)
  // Edit position 1 is window column 5, so after typing "abc" the cursor is at position 4, column
  // 8.
  int cursorX;          // window column of the cursor at the end (0: not checked)
};

// Lengths on either side of the limit: a text of 70 characters takes one more, one of 71 takes
// none. Both are wider than the field's 66 cells, so only their first 66 characters show.
const std::string a70(70, 'a'), a71(71, 'a');

// Positions past the end of the text need care. Sixty times Right on "abc" stops at position 50;
// the X typed there is drawn after 46 blanks and moves the cursor to column 55, but the result is
// "abcX" without the gap. The case with control codes has no separate Enter, because its last
// byte, 0x0D, is that key.
const EditCase editCases[] = {
    {"typing into an empty field", "", true, keys({"abc", enter}), "abc", 13, "abc", 8},
    {"overwrite replaces the middle character", "abc", true, keys({right, "X", enter}), "aXc", 13, "aXc", 7},
    {"insert puts it before the middle character", "abc", true, keys({right, ins, "X", enter}), "aXbc", 13, "aXbc", 7},
    {"Ins twice is overwrite again", "abc", true, keys({ins, ins, "X", enter}), "Xbc", 13, "Xbc", 6},
    {"Del takes the character at the cursor", "abcd", true, keys({right, del, enter}), "acd", 13, "acd", 6},
    {"Del past the end deletes nothing", "ab", true, keys({end, del, enter}), "ab", 13, "ab", 7},
    {"Backspace deletes before the cursor", "abcd", true, keys({end, bs, bs, enter}), "ab", 13, "ab", 7},
    {"Backspace in the middle", "abcd", true, keys({right, right, bs, enter}), "acd", 13, "acd", 6},
    {"Backspace at the start does nothing", "ab", true, keys({bs, enter}), "ab", 13, "ab", 5},
    {"Home goes to the first character", "abc", true, keys({end, home, "X", enter}), "Xbc", 13, "Xbc", 6},
    {"End then typing appends", "abc", true, keys({end, "d", enter}), "abcd", 13, "abcd", 9},
    {"Left stops at the first character", "abc", true, keys({left, left, "X", enter}), "Xbc", 13, "Xbc", 6},
    {"Right stops at position 50; a character there is appended", "abc", true,
     keys({Repeat{60, right}, "X", enter}), "abcX", 13, "abc" + std::string(46, ' ') + "X", 55},
    {"Right past the end and back", "abc", true, keys({Repeat{5, right}, left, "X", enter}), "abcX", 13,
     "abc X", 10},
    {"numbers only: letters and codes from 58 refused", "", false, keys({"12a-3Bb. z9:;", enter}), "12-3. 9",
     13, "12-3. 9", 0},
    {"free text: letters too", "", true, keys({"1aB", enter}), "1aB", 13, "1aB", 8},
    {"70 characters take one more", a70, true, keys({end, "b", enter}), a70 + "b", 13, a70.substr(0, 66), 0},
    {"71 characters take none in overwrite mode", a71, true, keys({"b", enter}), a71, 13, a71.substr(0, 66), 5},
    {"71 characters take none in insert mode", a71, true, keys({ins, "b", enter}), a71, 13, a71.substr(0, 66), 5},
    {"blanks trimmed at both ends", "  ab  cd  ", true, keys({enter}), "ab  cd", 13, "  ab  cd", 5},
    {"blanks only give the empty text", "   ", true, keys({enter}), "", 13, "", 5},
    {"Esc returns the edited text", "ab ", true, keys({end, "x", esc}), "ab x", 27, "ab x", 9},
    {"Tab ends", "", true, keys({"a", tab}), "a", 9, "a", 6},
    {"Shift-Tab ends with Shift-Tab", "", true, keys({"a", shiftTab}), "a", shiftTab, "a", 6},
    {"Up ends with Up", "", true, keys({"a", up}), "a", up, "a", 6},
    {"Down ends with Down", "", true, keys({"a", down}), "a", down, "a", 6},
    {"plain H, P and code 15 are typed", "", true, keys({"HP\x0f", enter}), "HP\x0f", 13, "HP\x0f", 8},
    {"other named keys do nothing", "ab", true, keys({f2, pgUp, ctrlLeft, "X", enter}), "Xb", 13, "Xb", 6},
    {"control codes are taken and shown as glyphs", "", true, keys({"\x07\x0a\x0d"}), "\x07\x0a", 13,
     "\x07\x0a", 7},
    {"F1 shows help and leaves the field", "abc", true, keys({right, f1, "q", "X", enter}), "aXc", 13, "aXc", 7},
    {"a named key closes the help box whole", "abc", true, keys({f1, down, "X", enter}), "Xbc", 13, "Xbc", 6},
};

TEST_F(EditorTest, KeySequences) {
  for (const EditCase& c : editCases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh screen, and the snapshot has to come after this call and before the
    // edit.
    prepare();
    const auto before = snapshot();
    const std::string text = edit(c.initial, c.allowAll, c.keys);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(tui::lastEditKey(), c.lastEditKey);
    // A key left over would mean that the edit ended too early.
    EXPECT_EQ(console::queuedKeys(), 0);

    std::string shown = c.shown;
    // Padding to all 66 cells makes the comparison also catch characters left behind by a
    // deletion.
    shown.resize(windowRight - fieldScreenColumn + 1, ' ');
    EXPECT_EQ(chars(fieldScreenRow, fieldScreenColumn, windowRight), shown);
    // Nothing outside the field has changed.
    auto expected = before;
    const auto after = snapshot();
    // The field's cells are copied from the new screen, so the comparison can fail only on cells
    // outside it. Cells are stored row by row from zero: row 4, column 7 is index 3 * 80 + 6 =
    // 246.
    for (int col = fieldScreenColumn; col <= windowRight; ++col)
      expected[(fieldScreenRow - 1) * 80 + col - 1] = after[(fieldScreenRow - 1) * 80 + col - 1];
    EXPECT_EQ(tuitest::firstDifference(after, expected), "");
    EXPECT_EQ(tuitest::attrs(fieldScreenRow, fieldScreenColumn, windowRight),
              std::string(windowRight - fieldScreenColumn + 1, static_cast<char>(fieldAttr)));

    if (c.cursorX != 0) {
      EXPECT_EQ(console::whereX(), c.cursorX);
    }
    EXPECT_EQ(console::whereY(), 2);
    // The caller's cursor shape and colour must be back after the edit, whichever key ended it.
    EXPECT_EQ(console::cursorShape(), entryShape);
    EXPECT_EQ(console::textAttr(), fieldAttr);
    EXPECT_EQ(console::bellCount(), 0);
  }
}

TEST_F(EditorTest, InsertModeHasTheInsertCursorUntilInsOrTheEnd) {
  console::recordKeyReads(true);
  // On "abc", x overwrites a, y is inserted before b, and z overwrites b, which gives "xyzc".
  EXPECT_EQ(edit("abc", true, keys({"x", ins, "y", ins, "z", ins, enter})), "xyzc");
  const uint16_t insert = console::insertCursorShape;
  // One shape for each of the seven reads, taken before the key acts: Ins is itself read with the
  // old shape, and the new one shows from the next read on.
  const std::vector<uint16_t> expected = {entryShape, entryShape, insert, insert,
                                          entryShape, entryShape, insert};
  std::vector<uint16_t> shapes;
  for (const console::KeyReadView& v : console::keyReadViews()) shapes.push_back(v.shape);
  EXPECT_EQ(shapes, expected);
  EXPECT_EQ(console::cursorShape(), entryShape);  // also when the edit ends in insert mode
}

TEST_F(EditorTest, TheCursorStandsAtTheEditPosition) {
  console::recordKeyReads(true);
  edit("abcdef", true, keys({right, right, end, left, home, Repeat{52, right}, enter}));
  std::vector<int> columns;
  for (const console::KeyReadView& v : console::keyReadViews()) {
    EXPECT_EQ(v.row, fieldScreenRow);
    columns.push_back(v.column - fieldScreenColumn + 1);  // the edit position
  }
  // End on six characters goes to position 7, behind the last one. Of the 52 Rights after Home, 49
  // lead from 1 to 50 and the other three stay there, so the last reads, Enter's included, find
  // 50.
  std::vector<int> expected = {1, 2, 3, 7, 6, 1};
  for (int p = 2; p <= 50; ++p) expected.push_back(p);
  expected.push_back(50);
  expected.push_back(50);
  expected.push_back(50);
  EXPECT_EQ(columns, expected);
}

TEST_F(EditorTest, TheHelpBoxShowsAndLeavesTheFieldAsItWas) {
  // The same edit without F1 gives the screen and cursor that the run with the help box must end
  // with.
  edit("abc", true, keys({right, "X", enter}));
  const auto plain = snapshot();
  const int plainX = console::whereX();

  prepare();
  console::recordKeyReads(true);
  edit("abc", true, keys({right, f1, "q", "X", enter}));
  EXPECT_EQ(tuitest::firstDifference(snapshot(), plain), "");
  EXPECT_EQ(console::whereX(), plainX);
  EXPECT_EQ(console::textAttr(), fieldAttr);

  // Five reads for five keys: "q" is read while the box is up, closes it and is not typed.
  ASSERT_EQ(console::keyReadViews().size(), 5u);
  const auto& box = console::keyReadViews()[2].grid;  // the read of "q"
  EXPECT_EQ(chars(6, 10, 57, box), " Use TAB, SHIFT-TAB, ARROWS and ENTER to select ");
  EXPECT_EQ(chars(5, 31, 36, box), "\xCD" "HELP" "\xCD");
  EXPECT_EQ(console::keyReadViews()[3].shape, entryShape);
}

TEST_F(EditorTest, ATextWiderThanTheFieldIsCutAtTheWindowEdge) {
  // A field on the bottom row of a narrow window: nothing wraps, nothing scrolls.
  console::setWindow(11, 3, 20, 5);
  const auto before = snapshot();
  // Window column 5 of row 3 is screen column 15 of row 5, which leaves the field six cells, 15 to
  // 20.
  console::gotoXY(5, 3);
  console::setCursorShape(entryShape);
  // The m is appended in overwrite mode and the n in insert mode. Z then goes in before a, and Del
  // removes that a, so the text still begins with Z and b.
  const std::string text = edit("abcdefghijkl", true, keys({end, "m", ins, "n", home, "Z", del, enter}));
  EXPECT_EQ(text, "Zbcdefghijklmn");
  EXPECT_EQ(chars(5, 15, 20), "Zbcdef");
  auto expected = before;
  const auto after = snapshot();
  for (int col = 15; col <= 20; ++col) expected[4 * 80 + col - 1] = after[4 * 80 + col - 1];
  EXPECT_EQ(tuitest::firstDifference(after, expected), "");
  EXPECT_EQ(console::whereY(), 3);
}

// In a multi-byte page a typed character comes as its bytes: the field shows
// the characters, the cursor stands after their cells, and Left, Right,
// Backspace and Del take whole characters.
TEST_F(EditorTest, MultiByteCharactersAreEditedWhole) {
  std::string error;
  ASSERT_TRUE(codepage::select("utf-8", error));
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string result, shown;
    int cursorCells;  // cells before the cursor when Enter came
  } cases[] = {
      {"typed", keys({"a\xC3\xA9\xE6\x97\xA5", enter}), "a\xC3\xA9\xE6\x97\xA5", "aé日 ", 4},
      {"Backspace takes a character", keys({"a\xC3\xA9" "b", bs, bs, enter}), "a", "a  ", 1},
      {"Left, Del", keys({"\xC3\xA9\xE6\x97\xA5x", left, left, del, enter}), "\xC3\xA9x", "éx  ", 1},
      {"Left, Right, typed", keys({"\xE6\x97\xA5x", left, left, right, "\xC3\xA9", enter}), "\xE6\x97\xA5\xC3\xA9x",
       "日éx", 3},
  };
  for (const Case& c : cases) {
    prepare();
    console::recordKeyReads(true);
    EXPECT_EQ(edit("", true, c.keys), c.result) << c.what;
    console::recordKeyReads(false);
    // The offset and the length count bytes of the row's text, so they meet the field only while
    // the six cells to its left take one byte each.
    EXPECT_EQ(console::rowText(fieldScreenRow).substr(fieldScreenColumn - 1, c.shown.size()), c.shown) << c.what;
    // Before Enter the cursor stood after the characters' cells.
    const console::KeyReadView& last = console::keyReadViews().back();
    EXPECT_EQ(last.column, fieldScreenColumn + c.cursorCells) << c.what;
  }
  // Puts page 437 back, so that the multi-byte page does not stay selected after this test.
  ASSERT_TRUE(codepage::select("437", error));
}

}  // namespace
