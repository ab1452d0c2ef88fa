/*
 * Draws the record view, a single record with its fields below one another, on a headless console
 * and compares the cells with what each kind of field should show. A test builds a table image as
 * a byte string, opens it, then calls drawRecordView or sends keys through actOnKey, and reads
 * text back with rowText and attributes with cellAt. Search settings and scroll position are
 * shared with the viewer, so the fixture closes it after each test. On 80 columns a name ends in
 * cell 10 and its value starts in cell 12; on 25 rows the fields lie on rows 3-23.
 */
#include "view/record.h"

#include <gtest/gtest.h>

#include "app/keyloop.h"
#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "support/viewer.h"
#include "table/header.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

using console::rowText;

const std::vector<testdbf::FieldSpec> mixedFields = {
    {"NAME", 'C', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8},
    {"NOTES", 'M', 10}, {"ODD", 'X', 4}, {"OK", 'L', 1}};

// Record bytes count from the deletion flag at 0: NAME is 1-10, AGE 11-13, BORN 14-21, NOTES
// 22-31, ODD 32-35 and OK 36. The hit offsets further down rest on these numbers, so a changed
// width or order of fields moves them.
std::string mixedTable() {
  return testdbf::makeTable(
      mixedFields, {"Smith     " " 42" "19950704" "         7" "ABCD" "T",
                    std::string("ctl\x07\x08\x0A\x0D   ") + "  1" "        " "         0" "WXYZ" "F"});
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override { view::viewState().browseMode = false; }
  void TearDown() override {
    testviewer::close();
    EXPECT_EQ(console::keyUnderruns(), 0);
  }
  // browseMode is cleared again after the open, so a test starts in the record view whatever mode
  // the open leaves; the tests that send keys need this.
  void open(const std::string& image, int columns = 80, int rows = 25,
            const std::string& name = "view.dbf") {
    testviewer::open(image, columns, rows, name);
    view::viewState().browseMode = false;
  }
};

TEST_F(RecordTest, NamesValuesDatesMemosAndUnknownTypes) {
  open(mixedTable());
  view::drawRecordView(tb, 1);
  EXPECT_EQ(rowText(1).substr(0, 22), "        1   of       2");
  EXPECT_EQ(rowText(3).substr(0, 22), "      NAME Smith      ");
  EXPECT_EQ(rowText(4).substr(0, 16), "       AGE  42  ");
  EXPECT_EQ(rowText(5).substr(0, 22), "      BORN 1995/07/04 ");
  EXPECT_EQ(rowText(6).substr(0, 18), "     NOTES [MEMO] ");
  EXPECT_EQ(rowText(7).substr(0, 14), "       ODD    ");  // nothing for an unknown type
  EXPECT_EQ(rowText(8).substr(0, 13), "        OK T ");
  EXPECT_EQ(rowText(9), std::string(80, ' '));
  EXPECT_EQ(console::cellAt(12, 3).attr, 0x70);
  EXPECT_EQ(console::cellAt(1, 3).attr, 0x1E);
  // Cell 22 is the first one past NAME's ten, so the value's attribute has to stop at the field's
  // width.
  EXPECT_EQ(console::cellAt(22, 3).attr, 0x1E);
  EXPECT_EQ(console::textAttr(), 0x1E);
  // The window ends above row 25, which keeps the key line out of it.
  EXPECT_EQ(console::windowBounds().bottom, 24);

  // An empty date stays blank, and control bytes show as glyphs in place.
  view::drawRecordView(tb, 2);
  // substr counts bytes and each glyph takes three in UTF-8, so 29 bytes are 21 cells: 14 up to
  // the end of "ctl", four glyphs and three blanks.
  EXPECT_EQ(rowText(3).substr(0, 29), "      NAME ctl•◘◙♪   ");
  EXPECT_EQ(rowText(4).substr(0, 14), "       AGE   1");
  EXPECT_EQ(rowText(5).substr(0, 21), "      BORN           ");
  EXPECT_EQ(console::bellCount(), 0);
}

TEST_F(RecordTest, EveryTypeShowsItsValue) {
  for (uint8_t version : {0x30, 0x8C}) {
    SCOPED_TRACE(int(version));
    const testdbf::TypedTable t = testdbf::everyTypeTable(version);
    open(t.image);
    view::drawRecordView(tb, 1);
    for (size_t i = 0; i < t.shown.size(); ++i) {
      const auto& [name, value] = t.shown[i];
      // A name longer than ten characters is cut and a shorter one padded on the left, so three
      // letters get seven blanks. Row 3 + i is right only while every value in the list fits on
      // one row.
      std::string line = std::string(10 - std::min<size_t>(name.size(), 10), ' ') + name.substr(0, 10) +
                         " " + value;
      line.resize(80, ' ');
      EXPECT_EQ(rowText(3 + static_cast<int>(i)), line);
    }
    // Closed here because the next version opens another table; TearDown closes once more, so
    // close must bear a second call in a row.
    testviewer::close();
  }
}

TEST_F(RecordTest, HexadecimalIsCutAtTheWindowsEdge) {
  // 200 bytes take 400 digits; the field's 3 rows hold 3 x 69 cells, less the last.
  open(testdbf::makeTable({{"RAW", 'Q', 200}, {"NEXT", 'C', 3}}, {std::string(200, '\xAB') + "xyz"}));
  std::string digits;
  for (int i = 0; i < 200; ++i) digits += "AB";
  view::drawRecordView(tb, 1);
  // Three rows are what 200 characters need (69 + 69 + 62), while 400 digits would need six. So
  // 206 digits, or 103 bytes, are shown, and NEXT still lands on row 6.
  EXPECT_EQ(rowText(3), "       RAW " + digits.substr(0, 69));
  EXPECT_EQ(rowText(4), std::string(11, ' ') + digits.substr(69, 69));
  EXPECT_EQ(rowText(5), std::string(11, ' ') + digits.substr(138, 68) + " ");
  EXPECT_EQ(rowText(6).substr(0, 14), "      NEXT xyz");
}

TEST_F(RecordTest, HitRangesApplyIndependentlyAndSkipDates) {
  open(mixedTable());
  view::SearchSettings& s = view::searchSettings();
  // Bytes 4-10 are "th" and five blanks, in cells 15-21 of NAME's row; bytes 11 and 12 are the
  // first two cells of AGE, 12 and 13. The nine-byte range crosses a field border and each field
  // marks its own share.
  s.pattern1 = "TH      4";  // from NAME's byte 4 into AGE
  s.hit1Offset = 4;
  s.hit1Length = s.pattern1.size();
  // Bytes 16-18 do hold 950 in 19950704, but the date is shown with slashes, so its bytes and
  // cells no longer match one to one.
  s.pattern2 = "950";  // inside the date: not marked
  s.hit2Offset = 16;
  s.hit2Length = s.pattern2.size();
  view::drawRecordView(tb, 1);
  const uint8_t hit = state::colours().hitAttr;
  EXPECT_EQ(console::cellAt(14, 3).attr, 0x70);
  for (int c = 15; c <= 21; ++c) EXPECT_EQ(console::cellAt(c, 3).attr, hit) << c;
  EXPECT_EQ(console::cellAt(12, 4).attr, hit);
  EXPECT_EQ(console::cellAt(13, 4).attr, hit);
  EXPECT_EQ(console::cellAt(14, 4).attr, 0x70);  // text 1 ends inside AGE
  for (int c = 12; c <= 21; ++c) EXPECT_EQ(console::cellAt(c, 5).attr, 0x70) << c;

  // Text 1 emptied after a failed search: text 2's range still shows.
  s.pattern1.clear();
  // hit1Offset and hit1Length still hold the old range, so the unmarked cells below show that an
  // empty pattern switches its range off. Byte 12 is the 4 of 42, hence cells 13 and 14.
  s.pattern2 = "42";
  s.hit2Offset = 12;
  s.hit2Length = s.pattern2.size();
  view::drawRecordView(tb, 1);
  EXPECT_EQ(console::cellAt(15, 3).attr, 0x70);
  EXPECT_EQ(console::cellAt(12, 4).attr, 0x70);
  EXPECT_EQ(console::cellAt(13, 4).attr, hit);
  EXPECT_EQ(console::cellAt(14, 4).attr, hit);
}

TEST_F(RecordTest, WideValuesWrapBesideTheirNames) {
  open(testdbf::makeTable({{"LONG", 'C', 100}, {"NEXT", 'C', 3}},
                          {std::string(69, 'a') + std::string(31, 'b') + "xyz"}));
  // 100 characters at 69 a row take two rows; the second is filled up with 69 - 31 = 38 blanks and
  // NEXT moves down to row 5.
  EXPECT_EQ(view::fieldRows(tb, 1), 2);
  view::drawRecordView(tb, 1);
  EXPECT_EQ(rowText(3), "      LONG " + std::string(69, 'a'));
  EXPECT_EQ(rowText(4), std::string(11, ' ') + std::string(31, 'b') + std::string(38, ' '));
  EXPECT_EQ(rowText(5).substr(0, 14), "      NEXT xyz");
}

// " DELETED" follows the record count of a deleted record, and only of one.
TEST_F(RecordTest, DeletedRecordsSaySoInTheStatusLine) {
  std::vector<testdbf::FieldSpec> fields;
  std::string record;
  for (int f = 1; f <= 40; ++f) {
    fields.push_back({"F" + std::to_string(f), 'C', 1});
    record += 'v';
  }
  std::string image = testdbf::makeTable(fields, {record, record, record}, {true, false, false});
  // The flag's place is 32 bytes of file header, 40 descriptors of 32, one terminator and two
  // records of 41 bytes, which makes byte 1395.
  image[32 + 40 * 32 + 1 + 2 * 41] = 'X';  // record 3: neither blank nor '*'
  open(image);
  view::drawRecordView(tb, 1);
  EXPECT_EQ(rowText(1).substr(0, 48), "        1   of       3 DELETED fields 1-21 of 40");
  view::drawRecordView(tb, 2);
  EXPECT_EQ(rowText(1).substr(0, 40), "        2   of       3 fields 1-21 of 40");
  view::drawRecordView(tb, 3);
  EXPECT_EQ(rowText(1).substr(0, 40), "        3   of       3 fields 1-21 of 40");
}

TEST_F(RecordTest, FieldsThatDoNotFitScrollByField) {
  std::vector<testdbf::FieldSpec> fields;
  std::string record;
  for (int f = 1; f <= 40; ++f) {
    fields.push_back({"F" + std::to_string(f), 'C', 3});
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", f);
    record += buf;
  }
  open(testdbf::makeTable(fields, {record}));
  ASSERT_FALSE(view::recordFieldsFit(tb));
  view::drawRecordView(tb, 1);
  const std::string status = rowText(1);
  EXPECT_EQ(status.substr(0, 40), "        1   of       1 fields 1-21 of 40");
  EXPECT_EQ(rowText(23).substr(0, 14), "       F21 021");
  EXPECT_EQ(rowText(24).substr(0, 3), "─");  // the separator stays

  // Each step starts from the field the step before it left. The furthest start is 40 - 21 + 1 =
  // 20, with F40 on the last row, so Right stays there as Left stays at 1.
  struct Step {
    int key;
    int first;
  } steps[] = {
      {console::keyRight, 2},      {console::keyCtrlRight, 20}, {console::keyRight, 20},
      {console::keyCtrlLeft, 1},   {console::keyLeft, 1},       {console::keyCtrlRight, 20},
      {console::keyHome, 1},       {console::keyCtrlRight, 20}, {console::keyEnd, 1},
  };
  for (const Step& st : steps) {
    keyloop::actOnKey(tb, st.key);
    EXPECT_EQ(view::firstField(), st.first) << st.key;
    EXPECT_EQ(view::viewState().firstColumn, 1);
  }
  keyloop::actOnKey(tb, console::keyCtrlRight);
  view::drawRecordView(tb, 1);
  EXPECT_EQ(rowText(1).substr(22, 19), " fields 20-40 of 40");
  EXPECT_EQ(rowText(3).substr(0, 14), "       F20 020");
  EXPECT_EQ(rowText(23).substr(0, 14), "       F40 040");

  // A hit in a field off the screen brings that field into view.
  keyloop::actOnKey(tb, console::keyHome);
  view::searchSettings().pattern1 = "035";
  // After the deletion flag come 34 fields of three bytes, so F35 starts at byte 103. Home has
  // left F21 on the last row, so the view must scroll; the checks accept any start that puts F35
  // among the 21 fields shown.
  view::searchSettings().hit1Offset = 1 + 34 * 3;
  view::searchSettings().hit1Length = 3;
  view::revealHitField(tb, 1);
  EXPECT_LE(view::firstField(), 35);
  EXPECT_GE(view::firstField() + 20, 35);
}

TEST_F(RecordTest, MemosShowTheStartOfTheirText) {
  const std::string longText = "Alice memo " + std::string(100, '-') + "end";
  const std::vector<testmemo::MemoSpec> texts = {
      {"This is a memo for record no one"}, {"first desc.\r\n\tsecond\x8D\nthird"}, {longText},
      {"GIF89a", 0}};
  // A FoxPro memo file stores each memo's length; a dBASE III one ends it with
  // 0x1A, so the size PIC shows is counted from the text.
  struct Format {
    const char* memoName;
    const char* tableName;
    testmemo::MemoImage memos;
    uint8_t version;
  } formats[] = {
      {"recmemo.FPT", "recmemo.dbf", testmemo::makeFpt(texts), 0xF5},
      {"recmemo3.dbt", "recmemo3.dbf", testmemo::makeDbt3(texts), 0x83},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.memoName);
    const testmemo::MemoImage& memos = f.memos;
    testdbf::writeFile(f.memoName, memos.bytes);
    auto record = [](const std::string& name, const std::string& notes, const std::string& pic) {
      return name + notes + pic;
    };
    const std::string none(10, ' ');
    // Block 999 is one neither memo file has and "12x" is no number: both show [MEMO?], while a
    // blank pointer shows nothing.
    std::string image = testdbf::makeTable(
        {{"NAME", 'C', 8}, {"NOTES", 'M', 10}, {"PIC", 'G', 10}},
        {record("one     ", testmemo::digits(memos.blocks[0]), testmemo::digits(memos.blocks[3])),
         record("two     ", testmemo::digits(memos.blocks[1]), none),
         record("three   ", testmemo::digits(memos.blocks[2]), testmemo::digits(999)),
         record("four    ", none, none), record("five    ", "      12x ", none)});
    // The version byte tells the memo format, so it is set before the open, as the memo file is
    // written before it.
    image[0] = static_cast<char>(f.version);
    open(image, 80, 25, f.tableName);
    // In record 2 the CR LF, the tab and the soft return 0x8D with its LF each become one blank.
    // Record 3 is cut to 68 characters, as the last of the 69 cells stays blank. Record 1 comes
    // again last, so anything left over from the other records would show.
    struct Case {
      int32_t record;
      std::string notes;
      std::string pic;
    } cases[] = {
        {1, "This is a memo for record no one", "[GENERAL] 6 bytes"},
        {2, "first desc.  second third", ""},
        {3, longText.substr(0, 68), "[MEMO?]"},
        {4, "", ""},
        {5, "[MEMO?]", ""},
        {1, "This is a memo for record no one", "[GENERAL] 6 bytes"},  // drawn again
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.record);
      view::drawRecordView(tb, c.record);
      EXPECT_EQ(rowText(4), "     NOTES " + c.notes + std::string(69 - c.notes.size(), ' '));
      EXPECT_EQ(rowText(5), "       PIC " + c.pic + std::string(69 - c.pic.size(), ' '));
      EXPECT_EQ(rowText(6).substr(0, 11), std::string(11, ' '));
      EXPECT_EQ(console::cellAt(12, 4).attr, c.notes.empty() ? 0x1E : state::colours().dataAttr);
    }
    testviewer::close();
  }
}

}  // namespace
