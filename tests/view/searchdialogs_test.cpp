/*
 * Runs the two search dialogs on a headless console and checks the settings they leave and the
 * screens they draw. A test fills the shared search settings, queues a whole key sequence, then
 * calls enterSearchTexts or editSearchConditions, which reads those keys and returns when the
 * dialog ends. The layout tests also record the screen at each key read, so views[n] shows what
 * stood there before that key took effect. Settings outlive a case, so the loops set what a case
 * depends on before they run it. The fixture then checks that keys, popups and cursor were left in
 * order.
 */
#include "view/searchdialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "state/state.h"
#include "platform/console.h"
#include "table/header.h"
#include "tui/grid.h"
#include "tui/toolkit.h"
#include "table/table.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace {

table::Table tb;  // the table under test

using tuitest::chars;

// These four arrive as their ASCII codes, like typed characters; the keys below use the console's
// own codes.
constexpr int enter = 13, tab = 9, esc = 27, bs = 8;
const int del = console::keyDel;
const int end = console::keyEnd;
const int up = console::keyUp;
const int down = console::keyDown;
const int shiftTab = console::keyShiftTab;

// A key sequence of single keys and typed texts.
using KeyPart = std::variant<int, std::string>;
// Flattens the parts in order: "ab" and tab give 97, 98, 9. The cast through uint8_t keeps bytes
// above 0x7F positive, so \x81 is queued as 129, where a signed char would give -127.
std::vector<int> keys(std::initializer_list<KeyPart> parts) {
  std::vector<int> out;
  for (const KeyPart& p : parts) {
    if (const int* k = std::get_if<int>(&p)) out.push_back(*k);
    if (const std::string* t = std::get_if<std::string>(&p))
      for (char c : *t) out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view::resetAll();
    state::chooseColourScheme(3);
    console::startHeadless(80, 25);
    tui::initToolkit();
    // Only a header is set and no records: the conditions dialog needs the count to limit record
    // numbers and the field names to match an answer. The lengths agree with the one field: 32 +
    // 32 + 1 = 65 for the header, and the deletion flag plus 20 bytes for a record.
    table::TableInfo info;
    info.recordCount = 500;
    info.headerLength = 65;
    info.recordLength = 21;
    table::FieldDesc f{"F", 'C', 20, 0};
    table::setHeader(tb, info, &f, 1);
    view::searchSettings().lastRecord = 500;
  }
  // A dialog that ends too early leaves keys in the queue and one that ends too late runs out of
  // them, so the first two checks prove that it ended on the expected key. Within a loop, keys
  // left over feed the next case, so one failure can spread to the cases after it.
  void TearDown() override {
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(console::queuedKeys(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
    EXPECT_EQ(console::cursorShape(), console::hiddenCursorShape);
  }
  // Everything is queued before the dialog is called, because the call does not come back until
  // the dialog has ended.
  static void type(const std::vector<int>& ks) {
    for (int k : ks) console::pushKey(k);
  }
};

// ---- Strings dialog --------------------------------------------------------------------

TEST_F(DialogTest, StringsDialogSetsBothFormsOfTheTexts) {
  // In the case-blind patterns here folding clears bit 0x20: "a" (0x61) becomes 0x41, a blank
  // (0x20) becomes 0x00, and 1 and 2 (0x31, 0x32) become 0x11 and 0x12. A pattern can therefore
  // hold a zero byte, so those are built with an explicit length; from the bare literal the string
  // would end after the A.
  struct Case {
    const char* what;
    bool ignoreCase;
    std::string text2Before;  // as shown
    std::vector<int> keys;
    std::string text1, pattern1, text2, pattern2;
  } cases[] = {
      {"case-blind: smith", true, "", keys({"smith", enter}), "SMITH", "SMITH", "", ""},
      {"case-blind: a 12 folds blank and digits", true, "", keys({"a 12", enter}), "A 12", std::string("A\x00\x11\x12", 4), "", ""},
      {"exact case: stored as typed", false, "", keys({"Smith", tab, "and", enter}), "Smith", "Smith", "and", "and"},
      {"accented bytes are not upper-cased", true, "", keys({"m\x81ller", enter}), "M\x81LLER", "M\x81LLER", "", ""},
      {"a lone text 2 takes place 1", true, "", keys({tab, "jones", enter}), "JONES", "JONES", "", ""},
      {"Enter in field 1 keeps text 2", true, "OLD", keys({"key", enter}), "KEY", "KEY", "OLD", "OLD"},
      {"text 2 is offered with its value", true, "OLD", keys({"k", tab, end, "er", enter}), "K", "K", "OLDER", "OLDER"},
      {"back to field 1 starts it empty", true, "", keys({"ab", tab, "cd", shiftTab, "x", enter}), "X", "X", "CD", "CD"},
      {"Up in field 1 asks it again, empty", true, "", keys({"ab", up, "z", enter}), "Z", "Z", "", ""},
      {"Up in field 2 goes back", true, "", keys({"ab", tab, "cd", up, "q", tab, enter}), "Q", "Q", "CD", "CD"},
      {"Down and Esc go on like Tab", true, "", keys({"k", down, "t", esc}), "K", "K", "T", "T"},
      {"Esc in field 1 goes on too", true, "", keys({"k", esc, "t", tab}), "K", "K", "T", "T"},
      {"texts are cut to 38", true, "", keys({std::string(45, 'a'), tab, std::string(40, 'b'), enter}),
       std::string(38, 'A'), std::string(38, 'A'), std::string(38, 'B'), std::string(38, 'B')},
      {"blanks around a text are dropped", true, "", keys({"  a b  ", enter}), "A B", std::string("A\x00" "B", 3), "", ""},
      {"both empty", true, "", keys({enter}), "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Text 1 is not set back between cases, because field 1 starts empty: the last case types
    // nothing right after "A B" was stored and still expects no text.
    view::searchSettings().ignoreCase = c.ignoreCase;
    view::searchSettings().text2 = c.text2Before;
    // Enter in field 1 leaves text 2 and its pattern alone, so the pattern has to match the text
    // beforehand; otherwise the case that keeps OLD would find the pattern of the case before it.
    view::searchSettings().pattern2 = codepage::foldText(c.text2Before, view::searchSettings().ignoreCase);
    type(c.keys);
    view::enterSearchTexts();
    const view::SearchSettings& s = view::searchSettings();
    EXPECT_EQ(s.text1, c.text1) << c.what;
    EXPECT_EQ(s.pattern1, c.pattern1) << c.what;
    EXPECT_EQ(s.text2, c.text2) << c.what;
    EXPECT_EQ(s.pattern2, c.pattern2) << c.what;
  }
}

TEST_F(DialogTest, StringsDialogLayoutAndDataShownAsData) {
  // The literal is split because d is a hexadecimal digit and would be taken into the escape.
  view::searchSettings().text2 = "o\x07" "d";  // a control byte from an earlier text
  // On a screen full of # any cell the closed dialog fails to put back shows up in the comparison
  // at the end.
  tuitest::fill('#', 0x07);
  const std::vector<console::Cell> before = tuitest::snapshot();
  console::recordKeyReads(true);
  type(keys({"a\x07\x0A", tab, enter}));
  view::enterSearchTexts();
  console::recordKeyReads(false);

  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  // The keys a, 0x07, 0x0A and Tab are read in field 1, so views[4] is the first read in field 2.
  ASSERT_GE(views.size(), 5u);
  const console::KeyReadView& first = views[0];
  EXPECT_NE(chars(19, 5, 60, first.grid).find("Enter search string(s) ?"), std::string::npos);
  // The label takes cells 6-9 and the input the 50 cells 10-59, so the cursor starts in cell 10.
  // Text 2 shows in upper case here, and as stored only once field 2 is being edited.
  EXPECT_EQ(chars(20, 6, 59, first.grid), " 1: " + std::string(50, ' '));
  EXPECT_EQ(chars(21, 6, 59, first.grid), " 2: O\x07" "D" + std::string(47, ' '));
  EXPECT_EQ(tuitest::attrs(20, 6, 59, first.grid), std::string(54, static_cast<char>(state::colours().dialogAttr)));
  EXPECT_EQ(first.column, 10);
  EXPECT_EQ(first.row, 20);
  EXPECT_EQ(first.shape, tui::savedCursorShape());
  // Field 2 offers text 2 as stored; field 1 shows what was typed, bytes as glyphs.
  const console::KeyReadView& field2 = views[4];
  EXPECT_EQ(chars(20, 6, 12, field2.grid), " 1: A\x07\x0A");
  EXPECT_EQ(chars(21, 6, 12, field2.grid), " 2: o\x07" "d");
  EXPECT_EQ(field2.column, 10);
  EXPECT_EQ(field2.row, 21);
  // The 0x07 bytes are drawn and stored as data; written to the console as control characters they
  // would ring.
  EXPECT_EQ(console::bellCount(), 0);
  EXPECT_TRUE(tuitest::sameCells(tuitest::snapshot(), before)) << tuitest::firstDifference(tuitest::snapshot(), before);
  EXPECT_EQ(view::searchSettings().text1, "A\x07\x0A");
  EXPECT_EQ(view::searchSettings().text2, "O\x07" "D");
}

// Field 1 restarts empty when the user comes back to it, and shows so: nothing
// of the text it held stays behind what is typed anew.
TEST_F(DialogTest, BackToFieldOneClearsWhatItShowed) {
  console::recordKeyReads(true);
  type(keys({"smith", tab, shiftTab, "ab", enter}));
  view::enterSearchTexts();
  console::recordKeyReads(false);
  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 10u);  // five letters, Tab, Shift-Tab, two letters, Enter
  // views[6] is the read of Shift-Tab in field 2, with field 1 shown in upper case after it was
  // left; views[7] is the first read back in field 1, already cleared; views[9] is the read of
  // Enter, with "ab" not yet folded.
  EXPECT_EQ(chars(20, 6, 59, views[6].grid), " 1: SMITH" + std::string(45, ' '));
  EXPECT_EQ(chars(20, 6, 59, views[7].grid), " 1: " + std::string(50, ' '));
  EXPECT_EQ(chars(20, 6, 59, views[9].grid), " 1: ab" + std::string(48, ' '));
  EXPECT_EQ(view::searchSettings().text1, "AB");
}

// ---- Conditions dialog -----------------------------------------------------------------

TEST_F(DialogTest, ConditionsDialogAnswersAndClamps) {
  // Field 1 is exact case, 2 the first record, 3 the last record, 4 print all found and 5 skip
  // deleted; n - 1 Tabs lead to field n. Typed characters overwrite the offered text from its
  // start: 3 over 500 gives 300, and two Dels leave 3. Enter ends the dialog, but a Y/N answer
  // such as x is asked again even then.
  struct Case {
    const char* what;
    // The dialog asks for exact case, the opposite of ignoreCase, so the answer Y is stored as
    // false.
    bool ignoreCase, printAll;
    int32_t first, last;
    std::vector<int> keys;
    bool expectIgnoreCase, expectPrintAll;
    // Tab does not leave a field with an invalid number, while Enter ends the dialog and makes
    // that first record 1. The expected value thus tells the two apart: 2147483647 is read and cut
    // to the count, 500, but 2147483648 is refused and ends as 1. A last record below the first is
    // raised to it, so 3 with a first record of 7 gives 7.
    int32_t expectFirst, expectLast;
  } cases[] = {
      {"Enter in field 1 ends at once", true, false, 5, 50, keys({enter}), true, false, 5, 50},
      {"y: exact case", true, false, 1, 500, keys({"y", enter}), false, false, 1, 500},
      {"yes: exact case (its first character)", true, false, 1, 500, keys({"yes", enter}), false, false, 1, 500},
      {"n: case-blind", false, false, 1, 500, keys({"n", enter}), true, false, 1, 500},
      {"x asks again", true, false, 1, 500, keys({"x", enter, "y", enter}), false, false, 1, 500},
      {"an empty answer keeps Y", false, false, 1, 500, keys({del, enter}), false, false, 1, 500},
      {"an empty answer keeps N", true, false, 1, 500, keys({del, enter}), true, false, 1, 500},
      {"first record 0 becomes 1", true, false, 5, 500, keys({tab, "0", enter}), true, false, 1, 500},
      {"an empty first record becomes 1", true, false, 5, 500, keys({tab, del, enter}), true, false, 1, 500},
      {"900 of 500 records becomes 500", true, false, 1, 500, keys({tab, "900", enter}), true, false, 500, 500},
      {"a last record below the first becomes the first", true, false, 7, 500, keys({tab, tab, "3", del, del, enter}), true, false, 7, 7},
      {"an empty last record becomes the first", true, false, 7, 500, keys({tab, tab, del, del, del, enter}), true, false, 7, 7},
      {"a last record above the count becomes the count", true, false, 1, 40, keys({tab, tab, "9999", enter}), true, false, 1, 500},
      {"an invalid number asks again with the text typed", true, false, 5, 500, keys({tab, "4-", tab, end, bs, tab, enter}), true, false, 4, 500},
      {"Enter ends even after an invalid number", true, false, 5, 500, keys({tab, "4-", enter}), true, false, 1, 500},
      {"a number past 32 bits is invalid", true, false, 5, 500, keys({tab, "99999999999", tab, enter}), true, false, 1, 500},
      {"the largest 32-bit number is valid", true, false, 5, 500, keys({tab, "2147483647", tab, enter}), true, false, 500, 500},
      {"one more is not", true, false, 5, 500, keys({tab, "2147483648", tab, enter}), true, false, 1, 500},
      {"the smallest 32-bit number is valid", true, false, 5, 500, keys({tab, "-2147483648", tab, "4", del, del, enter}), true, false, 1, 4},
      {"a minus sign reads", true, false, 5, 500, keys({tab, "-3", tab, "40", del, enter}), true, false, 1, 40},
      {"a plus sign reads", true, false, 5, 500, keys({tab, "+9", tab, enter}), true, false, 9, 500},
      {"y: print all found", true, false, 1, 500, keys({tab, tab, tab, "y", enter}), true, true, 1, 500},
      {"n: no printing; Tab goes on to field 5", true, true, 1, 500, keys({tab, tab, tab, "n", tab, enter}), true, false, 1, 500},
      {"print answer x asks again", true, false, 1, 500, keys({tab, tab, tab, "x", tab, "Y", esc, enter}), true, true, 1, 500},
      {"Shift-Tab in field 1 goes on to field 2", true, false, 1, 500, keys({shiftTab, "9", enter}), true, false, 9, 500},
      {"Up from field 3 offers the first record afresh", true, false, 5, 500, keys({tab, "6", tab, up, "7", enter}), true, false, 7, 500},
      {"Shift-Tab from field 2 back to field 1", true, false, 5, 500, keys({tab, shiftTab, "y", enter}), false, false, 5, 500},
      {"Shift-Tab from field 4 back to field 3", true, false, 1, 500, keys({tab, tab, tab, shiftTab, "2", del, del, enter}), true, false, 1, 2},
  };
  for (const Case& c : cases) {
    view::SearchSettings& s = view::searchSettings();
    s.ignoreCase = c.ignoreCase;
    s.printAllFound = c.printAll;
    s.firstRecord = c.first;
    s.lastRecord = c.last;
    // Folding would turn this into "ABC", so the check at the end of the loop notices a pattern
    // rebuilt when just the exact case answer changes.
    s.pattern1 = "abc";
    type(c.keys);
    view::editSearchConditions(tb);
    EXPECT_EQ(s.ignoreCase, c.expectIgnoreCase) << c.what;
    EXPECT_EQ(s.printAllFound, c.expectPrintAll) << c.what;
    EXPECT_EQ(s.firstRecord, c.expectFirst) << c.what;
    EXPECT_EQ(s.lastRecord, c.expectLast) << c.what;
    EXPECT_EQ(s.pattern1, "abc") << c.what;  // the patterns keep their form
  }
}

// The last line: skip deleted records, a Y/N answer like the others.
TEST_F(DialogTest, ConditionsDialogSkipDeletedLine) {
  // Four Tabs reach field 5. When Enter ends the dialog in an earlier field, the setting of this
  // one must survive unvisited, which is why that case starts with true. In the last case field 4
  // is answered Y on the way back, and n then overwrites the y still offered in field 5.
  struct Case {
    const char* what;
    bool skipBefore;
    std::vector<int> keys;
    bool expectSkip, expectPrintAll;
  } cases[] = {
      {"off by default, Enter in field 1 keeps it", false, keys({enter}), false, false},
      {"y in field 5", false, keys({tab, tab, tab, tab, "y", enter}), true, false},
      {"n in field 5, Tab on to field 6", true, keys({tab, tab, tab, tab, "n", tab, enter}), false, false},
      {"Enter in field 4 ends before it", true, keys({tab, tab, tab, "y", enter}), true, true},
      {"an empty answer keeps Y", true, keys({tab, tab, tab, tab, del, esc, enter}), true, false},
      {"x asks again", false, keys({tab, tab, tab, tab, "x", enter, "Y", enter}), true, false},
      {"Up goes back to field 4", false, keys({tab, tab, tab, tab, "y", up, "y", tab, "n", enter}), false, true},
  };
  for (const Case& c : cases) {
    view::SearchSettings& s = view::searchSettings();
    s.skipDeleted = c.skipBefore;
    // Set back for each case, as some of them answer Y in field 4.
    s.printAllFound = false;
    type(c.keys);
    view::editSearchConditions(tb);
    EXPECT_EQ(s.skipDeleted, c.expectSkip) << c.what;
    EXPECT_EQ(s.printAllFound, c.expectPrintAll) << c.what;
  }
}

// The last line: memo text searched too, a Y/N answer like the others.
TEST_F(DialogTest, ConditionsDialogSearchMemoLine) {
  // Field 8, seven Tabs down, is the last. Tab has no next field there and ends the dialog, so
  // that case has no Enter; one more key would stay in the queue and fail TearDown. In the Up case
  // Tab leaves field 7 with its text unchanged and comes back to field 8.
  struct Case {
    const char* what;
    bool memoBefore;
    std::vector<int> keys;
    bool expectMemo, expectSkip;
  } cases[] = {
      {"off by default, Enter in field 1 keeps it", false, keys({enter}), false, false},
      {"y in field 8", false, keys({tab, tab, tab, tab, tab, tab, tab, "y", enter}), true, false},
      {"n in field 8, Tab there ends the dialog", true, keys({tab, tab, tab, tab, tab, tab, tab, "n", tab}), false, false},
      {"Enter in field 5 ends before it", true, keys({tab, tab, tab, tab, "y", enter}), true, true},
      {"x asks again", false, keys({tab, tab, tab, tab, tab, tab, tab, "x", enter, "y", enter}), true, false},
      {"Up goes back to field 7", true, keys({tab, tab, tab, tab, tab, tab, tab, "y", up, tab, "n", enter}), false, false},
  };
  for (const Case& c : cases) {
    view::SearchSettings& s = view::searchSettings();
    s.searchMemos = c.memoBefore;
    s.skipDeleted = false;
    type(c.keys);
    view::editSearchConditions(tb);
    EXPECT_EQ(s.searchMemos, c.expectMemo) << c.what;
    EXPECT_EQ(s.skipDeleted, c.expectSkip) << c.what;
  }
}

TEST_F(DialogTest, ConditionsDialogLayoutAndReaskedFields) {
  view::SearchSettings& s = view::searchSettings();
  s.firstRecord = 5;
  s.lastRecord = 50;
  s.printAllFound = true;
  console::recordKeyReads(true);
  // Ten keys make ten reads. Field 1 takes x, Tab, z, Tab, n and Tab, and field 2 takes 4, -, Tab
  // and Enter. So views[2] and views[4] follow a refused answer, views[6] is the first read in
  // field 2, and views[9] comes after "4-" was refused.
  type(keys({"x", tab, "z", tab, "n", tab, "4-", tab, enter}));
  view::editSearchConditions(tb);
  console::recordKeyReads(false);

  const std::vector<console::KeyReadView>& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 10u);
  const console::KeyReadView& first = views[0];
  EXPECT_NE(chars(9, 5, 60, first.grid).find("Search conditions"), std::string::npos);
  // The labels are padded to 24 cells, 6-29, so the answers on rows 10-17 all start in cell 30.
  EXPECT_EQ(chars(10, 6, 30, first.grid), "      Exact case [Y/N]: N");
  EXPECT_EQ(chars(11, 6, 31, first.grid), "          First record: 5 ");
  EXPECT_EQ(chars(12, 6, 32, first.grid), "           Last record: 50 ");
  EXPECT_EQ(chars(13, 6, 30, first.grid), " Print all found [Y/N]: Y");
  EXPECT_EQ(chars(14, 6, 30, first.grid), "    Skip deleted [Y/N]: N");
  EXPECT_EQ(chars(15, 6, 30, first.grid), "   Regular expr. [Y/N]: N");
  EXPECT_EQ(chars(16, 6, 32, first.grid), "              In field: all");
  EXPECT_EQ(chars(17, 6, 30, first.grid), "Search memo text [Y/N]: N");
  EXPECT_EQ(chars(18, 5, 7, first.grid), "\xC8\xCD\xCD");  // the frame's last row
  EXPECT_EQ(first.column, 30);
  EXPECT_EQ(first.row, 10);
  // The answer x is asked again offering x, then z offering z.
  EXPECT_EQ(chars(10, 30, 31, views[2].grid), "x ");
  EXPECT_EQ(chars(10, 30, 31, views[4].grid), "z ");
  // Field 2, then again offering the invalid text as typed.
  EXPECT_EQ(views[6].row, 11);
  EXPECT_EQ(views[6].column, 30);
  EXPECT_EQ(chars(11, 30, 32, views[9].grid), "4- ");
  // Enter ended the dialog on the invalid "4-", which gives 1 and not the 5 set before. ignoreCase
  // comes from n, the third answer in field 1.
  EXPECT_EQ(s.firstRecord, 1);
  EXPECT_TRUE(s.ignoreCase);
}

}  // namespace

namespace {

// The two last lines: regular expression [Y/N], which puts the texts into the
// form they take, and In field, a field's name or all.
TEST_F(DialogTest, ConditionsDialogRegexAndInFieldLines) {
  // Five Tabs reach field 6 and six reach field 7. The stored field number counts from 1, with 0
  // for all fields, so F is 1. End and Backspaces first clear the offered text, three for "all"
  // and one for "F"; typing alone would leave its tail, as f over "all" gives "fll". A name that
  // fits no field is asked again even on Enter.
  struct Case {
    const char* what;
    bool regexBefore;
    int fieldBefore;
    std::vector<int> keys;
    bool expectRegex;
    int expectField;
  } cases[] = {
      {"y in field 6", false, 0, keys({tab, tab, tab, tab, tab, "y", enter}), true, 0},
      {"n in field 6", true, 1, keys({tab, tab, tab, tab, tab, "n", enter}), false, 1},
      {"a field's name in any case", false, 0, keys({tab, tab, tab, tab, tab, tab, end, bs, bs, bs, "f", enter}), false, 1},
      {"all", false, 1, keys({tab, tab, tab, tab, tab, tab, end, bs, "all", enter}), false, 0},
      {"* is all too", false, 1, keys({tab, tab, tab, tab, tab, tab, end, bs, "*", tab, enter}), false, 0},
      {"a name of no field asks again", false, 0,
       keys({tab, tab, tab, tab, tab, tab, end, bs, bs, bs, "nope", enter, end, bs, bs, bs, "F", enter}), false, 1},
      {"an empty answer keeps the field", false, 1, keys({tab, tab, tab, tab, tab, tab, del, enter}), false, 1},
      {"Up goes back to field 6", false, 0, keys({tab, tab, tab, tab, tab, tab, up, "y", enter}), true, 0},
  };
  for (const Case& c : cases) {
    view::SearchSettings& s = view::searchSettings();
    s.regex = c.regexBefore;
    s.field = c.fieldBefore;
    type(c.keys);
    view::editSearchConditions(tb);
    EXPECT_EQ(s.regex, c.expectRegex) << c.what;
    EXPECT_EQ(s.field, c.expectField) << c.what;
  }
  // Turned on, the texts are kept as typed; turned off, shown and matched
  // case-blind again; a text not searched for stays so.
  view::SearchSettings& s = view::searchSettings();
  // The last case leaves regex on, and with it on the text below would be stored as typed.
  s.regex = false;
  s.ignoreCase = true;
  view::setSearchText1("smith");
  s.text2 = "x";
  // Text 2 is shown but not searched for. Both switches must leave its pattern empty, although
  // folding the text again would give "X".
  s.pattern2.clear();
  type(keys({tab, tab, tab, tab, tab, "y", enter}));
  view::editSearchConditions(tb);
  // The text was put in upper case when it was stored with regex off, so turning regex on cannot
  // bring "smith" back.
  EXPECT_EQ(s.pattern1, "SMITH");
  EXPECT_EQ(s.pattern2, "");
  // Case carries meaning in an expression: \d is a digit and \D anything but a digit, so
  // upper-casing would reverse it. Once regex is off the same characters are plain text and may be
  // shown as \D+A.
  view::setSearchText1("\\d+a");
  EXPECT_EQ(s.pattern1, "\\d+a");
  type(keys({tab, tab, tab, tab, tab, "n", enter}));
  view::editSearchConditions(tb);
  EXPECT_EQ(s.text1, "\\D+A");
  EXPECT_EQ(s.pattern2, "");
}

}  // namespace
