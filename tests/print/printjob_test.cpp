#include "print/printjob.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "support/pty.h"
#include "support/viewer.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/table.h"
#include "tui/toolkit.h"
#include "view/browse.h"
#include "view/record.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

using testdbf::FieldSpec;

// Every kind of field: a name of the full 10 characters, a type the printer
// does not know (G), bytes of 160 and above and 255 in a value.
const std::vector<FieldSpec> fixtureFields = {
    {"NAME", 'C', 8},  {"QTY", 'N', 5},   {"BORN", 'D', 8},       {"OK", 'L', 1},
    {"NOTES", 'M', 10}, {"PIC", 'G', 4}, {"LONGNAME10", 'C', 3},
};
// Fields in order: NAME, QTY, BORN, OK, NOTES, PIC, LONGNAME10.
const std::vector<std::string> fixtureRecords = {
    std::string("Smith   ") + "   12" + "19650304" + "T" + "         1" + "abcd" + "xyz",
    std::string("Mu\xA4oz\xFF  ") + "   -7" + "19991231" + "F" + "        12" + "\x01\x02\x03\x04" + "abc",
    std::string("Lee     ") + "    0" + "        " + "?" + "          " + "...." + "   ",
};

// Row `row` (1-based) of a grid the console recorded, as bytes.
std::string gridRow(const console::KeyReadView& v, int row) {
  std::string s;
  const int cols = console::screenColumns();
  for (int c = 0; c < cols; ++c) s += static_cast<char>(v.grid[(row - 1) * cols + c].ch);
  return s;
}

// What a terminal is given for a text: each line's bytes as glyphs, the line
// ends as they are.
std::string shownLines(const std::string& text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    out += codepage::toUtf8(text.substr(start, end - start));
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

class PrintRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    console::startHeadless(80, 25);
    view::resetAll();
    tui::initToolkit();
    tablePath = testdbf::writeFile("print-fixture.dbf",
                                   testdbf::makeTable(fixtureFields, fixtureRecords,
                                                      {false, true, false}));
    openTable(tablePath);
    output = testdbf::freshPath("out");
    print::setDestination(output);
  }

  void TearDown() override {
    print::endRun();
    table::closeTable(tb);
    print::setDestination("|lp");
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(console::queuedKeys(), 0);
  }

  static void openTable(const std::string& path) {
    table::readTableHeader(tb, path);
    tb.path = path;
    table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
    view::computeColumnStops(tb);
  }

  static void draw(int32_t n, bool browse) {
    view::viewState().currentRecord = n;
    view::viewState().browseMode = browse;
    if (browse)
      view::drawBrowsePage(tb, n);
    else
      view::drawRecordView(tb, n);
  }

  // Prints record n as F5 does, and expects that no box was shown.
  static void pressF5(int32_t n, bool browse) {
    EXPECT_TRUE(print::printRecord(tb, n, browse)) << "a print error was reported";
  }

  // Expects exactly one " Print error" box since recordKeyReads(true), answered
  // by the key queued for it, and `printed` false (the failure reported).
  static void expectOneErrorBox(const std::string& what, bool printed) {
    const std::vector<console::KeyReadView>& views = console::keyReadViews();
    ASSERT_EQ(views.size(), 1u) << what;
    EXPECT_NE(gridRow(views[0], 5).find("Error"), std::string::npos) << what;
    EXPECT_NE(gridRow(views[0], 6).find("  Print error "), std::string::npos) << what;
    EXPECT_FALSE(printed) << what;
  }

  std::string tablePath;  // the fixture table
  std::string output;     // the destination file of the test
};

// Record 2 is deleted: its heading says so, its grid line starts with '*'.
const std::string record2Form =
    "2 of 3 DELETED\r\n"
    "\r\n"
    "      NAME Mu\xA4oz\xFF  \r\n"
    "       QTY    -7\r\n"
    "      BORN 1999/12/31\r\n"
    "        OK F\r\n"
    "     NOTES [MEMO]\r\n"
    "       PIC [GENERAL]\r\n"
    "LONGNAME10 abc\r\n"
    "\r\n";
// Each value and its blank, PIC's value being empty; a blank date stays blank.
const std::string record1Browse =
    "Smith    " "   12 " "1965/03/04 " "T " "[MEMO] " " " "xyz " "\r\n";
const std::string record2Browse =
    "*" "Mu\xA4oz\xFF   " "   -7 " "1999/12/31 " "F " "[MEMO] " " " "abc " "\r\n";
const std::string record3Browse =
    "Lee      " "    0 " "         " "? " "[MEMO] " " " "    " "\r\n";

// The same bytes with LF line ends.
std::string lfEnds(std::string s) {
  for (size_t i; (i = s.find("\r\n")) != std::string::npos;) s.erase(i, 1);
  return s;
}

TEST(PrintForms, RecordFormShowsEveryTypeAndBrowseFormItsBytes) {
  for (uint8_t version : {0x30, 0x8C}) {
    SCOPED_TRACE(int(version));
    const testdbf::TypedTable t = testdbf::everyTypeTable(version);
    testviewer::open(t.image);
    table::readPage(tb, 1, 1);
    std::string expected = "1 of 1\n\n";
    for (const auto& [name, value] : t.shown)
      expected += std::string(10 - std::min<size_t>(name.size(), 10), ' ') + name.substr(0, 10) + " " +
                  value + "\n";
    EXPECT_EQ(print::formatRecord(tb, 1, false, "\n"), expected + "\n");
    testviewer::close();
  }
  // The browse form: C, N, F, L bytes and dates; a blank for every other field.
  testviewer::open(testdbf::everyTypeTable(0x30).image);
  table::readPage(tb, 1, 1);
  EXPECT_EQ(print::formatRecord(tb, 1, true, "\n"),
            "Smith 12.5  -1.5e3 2016/10/26 NotAYear T" + std::string(11, ' ') + "\n");
  testviewer::close();
}

TEST_F(PrintRecord, BothFormsByteForByteAsDrawn) {
  const struct {
    int32_t record;
    bool browse;
    bool hit;  // a search hit in "Mu\xA4oz" is marked on screen
    std::string expected;
  } cases[] = {
      {2, false, false, record2Form},
      {2, false, true, record2Form},
      {1, true, false, record1Browse},
      {2, true, false, record2Browse},
      {2, true, true, record2Browse},
      {3, true, false, record3Browse},  // the last record, on a short page
  };
  const int recordLength = tb.tableInfo().recordLength;
  for (const auto& c : cases) {
    const std::string what = "record " + std::to_string(c.record) + (c.browse ? " browse" : " record") +
                             (c.hit ? " with a hit" : "");
    view::searchSettings().pattern1 = c.hit ? "MU?O" : "";
    view::searchSettings().hit1Offset = recordLength + 1;
    view::searchSettings().hit1Length = view::searchSettings().pattern1.size();
    const std::string out = testdbf::freshPath("form");
    print::setDestination(out);
    draw(c.record, c.browse);
    if (c.hit) {
      EXPECT_EQ(console::cellAt(c.browse ? 1 : 12, 3).attr, state::colours().hitAttr) << what;
    }
    pressF5(c.record, c.browse);
    EXPECT_EQ(testdbf::readFile(out), c.expected) << what;
    EXPECT_EQ(print::formatRecord(tb, c.record, c.browse, "\n"), lfEnds(c.expected)) << what;
  }
}

TEST_F(PrintRecord, PrintsTheBufferTheLastDrawLeftNotTheFile) {
  draw(1, true);
  std::vector<std::string> changed = fixtureRecords;
  changed[0] = "Jones      99" + changed[0].substr(13);
  testdbf::writeFile("print-fixture.dbf", testdbf::makeTable(fixtureFields, changed));
  pressF5(1, true);
  draw(1, true);
  pressF5(1, true);
  EXPECT_EQ(testdbf::readFile(output), record1Browse + "Jones       99 1965/03/04 T [MEMO]  xyz \r\n");
}

TEST_F(PrintRecord, FieldsPastTheBufferPrintAsBlanks) {
  // A header whose fields reach far past the record and the 65,535-byte buffer.
  std::vector<table::FieldDesc> wide(300, table::FieldDesc{"W", 'C', 255, 0});
  wide[299].fieldType = 'D';
  const table::TableInfo info = tb.tableInfo();
  table::setHeader(tb, info, wide.data(), static_cast<int>(wide.size()));
  ASSERT_EQ(tb.recordBufferSize(), 65535u);
  std::memset(tb.recordBuffer(), 'x', tb.recordBufferSize());
  const std::string out = print::formatRecord(tb, 1, true, "\n");
  EXPECT_EQ(out.size(), 300 * 256 + 1);
  // Bytes 1 to recordLength - 1, the record's own; everything past it is blank.
  EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), info.recordLength - 1);
  EXPECT_EQ(out.substr(out.size() - 257), std::string(256, ' ') + "\n");  // no date: as stored

  table::closeTable(tb);  // no buffer at all
  const std::string none = print::formatRecord(tb, 1, true, "\n");
  EXPECT_EQ(none.find_first_not_of(" /\n"), std::string::npos);
}

TEST_F(PrintRecord, AFailingDestinationShowsTheBoxOnceAndSaysSo) {
  const std::string dir = testdbf::freshPath("dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = testdbf::freshPath("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string cases[] = {dir, fifo, "|/nonexistent/cmd", "|false", ""};
  for (bool browse : {true, false}) {
    for (const std::string& destination : cases) {
      print::setDestination(destination);
      draw(1, browse);
      console::pushKey('x');
      console::recordKeyReads(true);
      const bool printed = print::printRecord(tb, 1, browse);
      console::recordKeyReads(false);
      expectOneErrorBox("'" + destination + "'", printed);
    }
  }
}

TEST_F(PrintRecord, ACommandGetsTheRecord) {
  const std::string captured = testdbf::freshPath("tee");
  print::setDestination("|tee " + captured);
  draw(2, false);
  pressF5(2, false);
  EXPECT_EQ(testdbf::readFile(captured), record2Form);
}

TEST_F(PrintRecord, AReaderThatGoesAwayShowsTheBoxAndTheProgramLivesOn) {
  // Far more bytes than a pipe holds, so `true` exits while they are written.
  std::vector<table::FieldDesc> wide(table::maxFields, table::FieldDesc{"W", 'C', 255, 0});
  const table::TableInfo info = tb.tableInfo();
  table::setHeader(tb, info, wide.data(), static_cast<int>(wide.size()));
  print::setDestination("|true");
  console::pushKey('x');
  console::recordKeyReads(true);
  const bool printed = print::printRecord(tb, 1, true);
  console::recordKeyReads(false);
  expectOneErrorBox("|true", printed);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// The key loop's side of a print-all run over records 1 to 3: each hit drawn
// and printed into the run while it goes on (no print failed), then the run's
// end. Returns whether the run's job stayed open between the prints; `goesOn`
// tells whether the run went on to its end and was ended without a failure.
bool printAllRun(bool browse, bool& goesOn) {
  bool openBetween = true;
  goesOn = true;
  for (int32_t r = 1; r <= 3 && goesOn; ++r) {
    view::viewState().currentRecord = r;
    if (browse)
      view::drawBrowsePage(tb, r);
    else
      view::drawRecordView(tb, r);
    goesOn = print::printIntoRun(tb, r, browse);
    openBetween = openBetween && print::runOpen();
  }
  goesOn = print::endRun() && goesOn;
  EXPECT_FALSE(print::runOpen());
  return openBetween;
}

TEST_F(PrintRecord, APrintAllRunIsOneJob) {
  // tee truncates its file when it starts, so only a single start keeps all three.
  const std::string captured = testdbf::freshPath("run-tee");
  const std::string file = testdbf::freshPath("run-file");
  for (const std::string& destination : {"|tee " + captured, file}) {
    print::setDestination(destination);
    bool goesOn = false;
    EXPECT_TRUE(printAllRun(true, goesOn)) << destination;
    EXPECT_TRUE(goesOn) << destination;
  }
  const std::string all = record1Browse + record2Browse + record3Browse;
  EXPECT_EQ(testdbf::readFile(captured), all);
  EXPECT_EQ(testdbf::readFile(file), all);

  // F5 after a run is a job of its own again.
  const std::string single = testdbf::freshPath("single");
  print::setDestination("|tee " + single);
  draw(2, true);
  pressF5(2, true);
  EXPECT_FALSE(print::runOpen());
  EXPECT_EQ(testdbf::readFile(single), record2Browse);
}

TEST_F(PrintRecord, AFailingRunShowsTheBoxOnceAndEndsTheRun) {
  const std::string dir = testdbf::freshPath("rundir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  for (const std::string& destination : {dir, std::string("|false"), std::string("|/nonexistent/cmd")}) {
    print::setDestination(destination);
    console::pushKey('x');
    console::recordKeyReads(true);
    bool goesOn = true;
    printAllRun(false, goesOn);
    console::recordKeyReads(false);
    expectOneErrorBox(destination, goesOn);
    EXPECT_FALSE(print::runOpen());
  }
}

// A dBASE IV table with a memo file: NAME, NOTES (M), PIC (G).
class PrintMemos : public PrintRecord {
 protected:
  void SetUp() override {
    PrintRecord::SetUp();
    table::closeTable(tb);
    // A line end split over the reader's 64 KiB pieces, and one that is not.
    std::string split(65535, 'a');
    split += "\r\nb";
    std::string lone(65535, 'c');
    lone += "\rd";
    const testmemo::MemoImage memos = testmemo::makeDbt4(
        {{"This is a memo for record no one"},
         {"first desc.\r\nsecond\nthird\x8D\nfourth\r\n\r\n\tlast\r\n"},
         {""},
         {"GIF89a"},
         {split},
         {lone}});
    testdbf::writeFile("memo-print.dbt", memos.bytes);
    auto d = [&](size_t i) { return testmemo::digits(memos.blocks[i]); };
    const std::string none(10, ' ');
    std::string image = testdbf::makeTable({{"NAME", 'C', 4}, {"NOTES", 'M', 10}, {"PIC", 'G', 10}},
                                           {"one " + d(0) + d(3), "two " + d(1) + none,
                                            "thr " + d(2) + none, "fou " + none + none,
                                            "fiv " + std::string("      -3  ") + none,
                                            "six " + d(4) + none, "sev " + d(5) + none});
    image[0] = static_cast<char>(0x8B);
    openTable(testdbf::writeFile("memo-print.dbf", image));
  }
};

TEST_F(PrintMemos, TheRecordFormPrintsMemoLinesBelowTheirField) {
  const std::string pad(11, ' ');
  const struct {
    int32_t record;
    std::string notes;  // the NOTES line and what follows it
  } cases[] = {
      {1, "     NOTES \n" + pad + "This is a memo for record no one\n"},
      {2, "     NOTES \n" + pad + "first desc.\n" + pad + "second\n" + pad + "third\n" + pad +
              "fourth\n" + pad + "\n" + pad + "\tlast\n"},
      {3, "     NOTES \n"},
      {4, "     NOTES \n"},
      {5, "     NOTES [MEMO?]\n"},
      {6, "     NOTES \n" + pad + std::string(65535, 'a') + "\n" + pad + "b\n"},
      {7, "     NOTES \n" + pad + std::string(65535, 'c') + "\rd\n"},
  };
  const char* names[] = {"", "one ", "two ", "thr ", "fou ", "fiv ", "six ", "sev "};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    draw(c.record, false);
    const std::string expected = std::to_string(c.record) + " of 7\n\n      NAME " +
                                 names[c.record] + "\n" + c.notes + "       PIC [GENERAL]\n\n";
    EXPECT_EQ(print::formatRecord(tb, c.record, false, "\n"), expected);
    // The grid form stays as it was.
    EXPECT_EQ(print::formatRecord(tb, c.record, true, "\n"),
              std::string(names[c.record]) + " [MEMO]  \n");
  }
  // F5 in the record view sends the same lines with the printer's line ends.
  draw(2, false);
  pressF5(2, false);
  EXPECT_EQ(testdbf::readFile(output), "2 of 7\r\n\r\n      NAME two \r\n     NOTES \r\n" + pad +
                                           "first desc.\r\n" + pad + "second\r\n" + pad + "third\r\n" +
                                           pad + "fourth\r\n" + pad + "\r\n" + pad + "\tlast\r\n" +
                                           "       PIC [GENERAL]\r\n\r\n");
}

TEST_F(PrintMemos, TheMemosFormHasTheMemoFieldsAlone) {
  draw(1, false);
  std::string text;
  print::Output out;
  out.text = &text;
  print::writeRecord(tb, out, 1, print::Form::memos, "\n");
  EXPECT_TRUE(print::flushOutput(out));
  EXPECT_EQ(text, "1 of 7\n\n     NOTES \n" + std::string(11, ' ') +
                      "This is a memo for record no one\n       PIC [GENERAL] 6 bytes\n\n");
  // The memo window's F5: the same lines as a job, with the printer's line ends.
  print::printMemos(tb, 1);
  const std::string printed = testdbf::readFile(output);
  EXPECT_EQ(lfEnds(printed), text);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\r'), 6);
}

TEST_F(PrintMemos, AMemoPastTheLimitEndsWithTheCutNotice) {
  // A FoxPro memo stored as longer than the limit, and a dBASE III one with no
  // 0x1A before the limit.
  const std::pair<const char*, const char*> files[] = {{"memo-big.dbf", "memo-big.fpt"},
                                                      {"memo-big3.dbf", "memo-big3.dbt"}};
  for (const auto& [tableName, memoName] : files) {
    SCOPED_TRACE(memoName);
    table::closeTable(tb);
    const std::string path = testmemo::writeLongMemoTable(tableName, memoName, "start\r\n",
                                                          static_cast<uint32_t>(memo::maxMemoText + 10));
    ASSERT_NE(path, "");
    openTable(path);
    draw(1, false);
    const std::string text = print::formatRecord(tb, 1, false, "\n");
    const std::string pad(11, ' ');
    // The text's NULs after "start" make one long line, cut where the memo is.
    const std::string ending = std::string(3, '\0') + "\n" + pad + std::string(memo::cutNotice) + "\n\n";
    EXPECT_EQ(text.substr(0, 33), "1 of 1\n\n     NOTES \n" + pad + "st");
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    EXPECT_EQ(text.size(), 20 + 11 + 6 + 11 + (memo::maxMemoText - 7) + 1 + 11 + memo::cutNotice.size() + 2);
  }
}

TEST_F(PrintRecord, AStreamToATerminalGetsWholeCharacters) {
  // UTF-8 memo lines of 1,025 bytes: the 64 KiB a stream is handed at a time end
  // inside a character unless they end with a line.
  std::string line;
  for (int i = 0; i < 512; ++i) line += "\xC3\xA9";
  line += "\n";
  std::string text;
  while (text.size() < 200000) text += line;
  table::closeTable(tb);
  const testmemo::MemoImage memos = testmemo::makeDbt4({{text}});
  testdbf::writeFile("utf8-print.dbt", memos.bytes);
  std::string image = testdbf::makeTable({{"NOTES", 'M', 10}}, {testmemo::digits(memos.blocks[0])});
  image[0] = static_cast<char>(0x8B);
  openTable(testdbf::writeFile("utf8-print.dbf", image));
  table::readPage(tb, 1, 1);
  std::string error;
  ASSERT_TRUE(codepage::select("utf-8", error)) << error;
  const std::string path = testdbf::freshPath("stream");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  print::Output out;
  out.stream = file;
  out.glyphs = true;
  print::writeRecord(tb, out, 1, print::Form::record, "\n");
  EXPECT_TRUE(print::flushOutput(out));
  std::fclose(file);
  EXPECT_EQ(testdbf::readFile(path), shownLines(print::formatRecord(tb, 1, false, "\n")));
  ASSERT_TRUE(codepage::select("437", error));
}

// On a terminal the record's bytes are glyphs, a control byte among them too,
// and every line ends with a real line end.
TEST_F(PrintRecord, ATerminalGetsGlyphsAndRealLineEnds) {
  table::closeTable(tb);
  openTable(testdbf::writeFile("ctl-print.dbf",
                               testdbf::makeTable({{"NAME", 'C', 5}}, {"al\nce", "bob"})));
  testpty::Pty pty;
  ASSERT_TRUE(testpty::open(pty));
  std::FILE* stream = ::fdopen(::dup(pty.terminal), "w");
  ASSERT_NE(stream, nullptr);
  print::Output out;
  out.stream = stream;
  out.glyphs = ::isatty(::fileno(stream)) == 1;  // as the batch modes decide
  for (int32_t n = 1; n <= 2; ++n) {
    table::readPage(tb, n, 1);
    print::writeRecord(tb, out, n, n == 1 ? print::Form::browse : print::Form::record, "\n");
  }
  EXPECT_TRUE(print::flushOutput(out));
  std::fclose(stream);
  EXPECT_EQ(testpty::written(pty), "al\xE2\x97\x99" "ce \n2 of 2\n\n      NAME bob  \n\n");
  testpty::close(pty);
}

}  // namespace
