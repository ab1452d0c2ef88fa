/*
 * Tests how a table's code page is chosen, from the separate rules up to the files on disk. The
 * first tests take one source at a time: .cpg text, driver id and UTF-8 detection. Later ones
 * check which source wins, first with values passed directly to choosePage, then with real tables
 * and .cpg files through chooseForTable. The last test puts choices in force and looks at the
 * global code page and fold that result. An empty page name means that a source names nothing, so
 * the next rule gets its turn.
 */
#include "table/codepage_choice.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "state/state.h"
#include "support/dbf.h"
#include "platform/casefold.h"
#include "view/viewstate.h"

namespace {

// Case, blanks, line ends, trailing NULs and a known prefix make no difference, and "88591" gains
// its hyphen. Numbers that look right but name no page, such as 1259 and 8859-12, give an empty
// name, as do extra words after a valid one. The "1251" case states its length so that its two
// NULs are part of the text.
TEST(PageChoice, CpgTextsNameTheirPages) {
  struct Case {
    std::string text, page;
  } cases[] = {
      {"UTF-8", "utf-8"},          {"utf8\r\n", "utf-8"},      {"65001", "utf-8"},
      {"1252", "1252"},            {"ANSI 1252", "1252"},      {"CP1252", "1252"},
      {"windows-1252", "1252"},    {"ISO 8859-1", "8859-1"},   {"ISO-8859-1", "8859-1"},
      {"88591", "8859-1"},         {"8859-1", "8859-1"},       {"OEM 850", "850"},
      {"850", "850"},              {" \t852 \n", "852"},       {"iso_8859_15", "8859-15"},
      {"Big5", "950"},             {"IBM866", "866"},          {std::string("1251\0\0", 6), "1251"},
      {"", ""},                    {"   \r\n", ""},            {"\x01\x02\xFF", ""},
      {"1259", ""},                {"8859-12", ""},            {"utf-16", ""},
      {"ANSI", ""},                {"UTF-8 with BOM", ""},     {"12 52", "1252"},
  };
  for (const Case& c : cases) EXPECT_EQ(table::pageOfCpgText(c.text), c.page) << c.text;
}

TEST(PageChoice, ACpgTextAfterAByteOrderMarkNamesItsPage) {
  EXPECT_EQ(table::pageOfCpgText("\xEF\xBB\xBFUTF-8\r\n"), "utf-8");
  // The literal is split because the hex escape would otherwise take in the A of ANSI as another
  // digit.
  EXPECT_EQ(table::pageOfCpgText("\xEF\xBB\xBF" "ANSI 1252"), "1252");
  EXPECT_EQ(table::pageOfCpgText("\xEF\xBB\xBF"), "");
  // Two of the mark's three bytes are no mark, so they count as text and spoil the name.
  EXPECT_EQ(table::pageOfCpgText("\xEF\xBB" "1252"), "");
}

TEST(PageChoice, DriverIdsByTheStandardTable) {
  struct Case {
    uint8_t id;
    std::string page;
  } cases[] = {
      {0x00, ""},     {0x01, "437"},  {0x02, "850"},  {0x03, "1252"}, {0x57, "1252"}, {0x26, "866"},
      {0x64, "852"},  {0x13, "932"},  {0x7B, "932"},  {0x4D, "936"},  {0x7A, "936"},  {0x4E, "949"},
      {0x4F, "950"},  {0x6A, "737"},  {0x67, "861"},  {0x7D, "1255"}, {0x7E, "1256"}, {0xC8, "1250"},
      {0xC9, "1251"}, {0xCA, "1254"}, {0xCB, "1253"}, {0x50, "874"},
      {0x04, "437"},  {0x96, "437"},  // Macintosh pages, which we do not support
      {0x05, ""},     {0xFF, ""},     // no such id: as if none were given
  };
  // The cast to int makes the message show the id as a number; a uint8_t would print as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(table::pageOfDriver(c.id), c.page) << std::hex << int(c.id);
}

// Pure ASCII is not reported as UTF-8, since it reads the same in either kind of page. An
// incomplete last character is excused when more of the file follows, but at least one whole
// multi-byte character must have been seen: "Lom" and a lead byte is refused even with windowCut
// set.
TEST(PageChoice, Utf8IsDetectedOnlyWhenEveryHighByteFits) {
  struct Case {
    std::string bytes;
    bool windowCut;  // more of the file follows
    bool utf8;
  } cases[] = {
      {"plain ASCII only", false, false},       {"Lom\xC3\xA9 \xCE\xB7\xCE\xB5", false, true},
      {"Lom\xE9", false, false},                {"T\xE5rneby", false, false},  // single-byte pages
      {"ok \xC3\xA9 then \xE9", false, false},  {"\xC0\x80", false, false},    // overlong
      {"\xED\xA0\x80", false, false},           {"\xF4\x90\x80\x80", false, false},  // surrogate, past U+10FFFF
      {"\xE6\x97\xA5\xE6\x97", true, true},     // the window's end cuts the last character
      {"\xE6\x97\xA5\xE6\x97", false, false},   // the file's end does
      {"Lom\xE9", true, false},                 // a cut lead byte alone proves nothing
      {"\x80", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table::looksLikeUtf8(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                   c.windowCut),
              c.utf8)
        << c.bytes;
}

TEST(PageChoice, TheFirstRuleThatAppliesChooses) {
  // The leading blank stands where a record's deletion flag would be.
  const std::string utf8Records = " Lom\xC3\xA9";
  const auto* r = reinterpret_cast<const unsigned char*>(utf8Records.data());
  struct Case {
    const char* what;
    std::string commandLine;
    bool haveCpg;
    std::string cpg;
    uint8_t driver;
    bool utf8Data;
    std::string line;  // pageLine of the choice
  } cases[] = {
      {"command line over everything", "1250", true, "UTF-8", 0x57, true, " Code page 1250 (command line)"},
      {"cpg over the driver", "", true, "CP1252", 0x26, true, " Code page 1252 (cpg file)"},
      {"a cpg naming nothing is ignored", "", true, "garbage", 0x26, true, " Code page 866 (language driver 0x26)"},
      {"the driver over detection", "", false, "", 0x57, true, " Code page 1252 (language driver 0x57)"},
      {"an unsupported driver falls back to 437", "", false, "", 0x96, true,
       " Code page 437 (language driver 0x96)"},
      {"detection", "", false, "", 0x00, true, " Code page utf-8 (detected)"},
      {"an unknown driver id is none", "", false, "", 0x05, true, " Code page utf-8 (detected)"},
      {"default", "", false, "", 0x00, false, " Code page 437 (default)"},
  };
  // Each row leaves the lower-ranking sources filled in where it can, so a wrong order shows up as
  // another page. Where utf8Data is false the length passed is 1, which covers just the blank and
  // leaves detection nothing to find.
  for (const Case& c : cases) {
    const table::PageChoice p =
        table::choosePage(c.commandLine, c.haveCpg, c.cpg, c.driver, r, c.utf8Data ? utf8Records.size() : 1, false);
    EXPECT_EQ(table::pageLine(p), c.line) << c.what;
  }
  // Built by hand, as none of the choosePage rows above yields this source.
  EXPECT_EQ(table::pageLine(table::PageChoice{"932", table::PageSource::chosenWithF6, 0}),
            " Code page 932 (chosen with F6)");
}

// A table file with a driver byte and records, beside a .cpg of any case, size
// or kind.
TEST(PageChoice, ChoosesFromTheFilesBesideTheTable) {
  // Valid UTF-8, so a row with driver 0 and an unusable .cpg comes out as utf-8 by detection.
  const std::string records = "Lom\xC3\xA9";
  struct Case {
    const char* what;
    const char* table;  // the table's file name
    const char* cpgName;  // "" for none
    std::string cpg;      // its bytes, or "dir" for a directory
    uint8_t driver;
    std::string page;
  } cases[] = {
      {"cpg in upper case", "cp1.dbf", "cp1.CPG", "1252\r\n", 0x00, "1252"},
      {"cpg in lower case beside an upper-case table", "CP2.DBF", "cp2.cpg", "ISO 8859-2", 0x00, "8859-2"},
      {"empty cpg", "cp3.dbf", "cp3.cpg", "", 0x26, "866"},
      {"huge cpg: its first 64 bytes", "cp4.dbf", "cp4.cpg", "852" + std::string(100000, ' '), 0x00, "852"},
      {"huge cpg that names nothing in 64 bytes", "cp5.dbf", "cp5.cpg", std::string(70, ' ') + "852", 0x57, "1252"},
      {"binary cpg", "cp6.dbf", "cp6.cpg", std::string("\x00\xFF\x13\x10", 4), 0x00, "utf-8"},
      {"a directory named like a cpg", "cp7.dbf", "cp7.cpg", "dir", 0x00, "utf-8"},
      {"no cpg", "cp8.dbf", "", "", 0x57, "1252"},
  };
  // Each row has its own base name, so a .cpg written for one is not found beside another's table.
  // In the cp5 row the number starts at byte 70, past the 64 that are read, and the driver
  // decides.
  for (const Case& c : cases) {
    std::string image = testdbf::makeTable({{"NAME", 'C', 10}}, {records});
    // Byte 29 of the header is the language driver id.
    image[29] = static_cast<char>(c.driver);
    const std::string path = testdbf::writeFile(c.table, image);
    if (c.cpg == "dir")
      ::mkdir((testdbf::tempDir() + "/" + c.cpgName).c_str(), 0700);
    else if (*c.cpgName != 0)
      testdbf::writeFile(c.cpgName, c.cpg);
    // Header length, low byte first; the casts to uint8_t keep a byte of 0x80 or more from being
    // sign-extended.
    const auto headerLength = static_cast<uint16_t>(static_cast<uint8_t>(image[8]) | static_cast<uint8_t>(image[9]) << 8);
    EXPECT_EQ(table::chooseForTable(path, "", headerLength).name, c.page) << c.what;
  }
  // Detection over the first 64 KiB of records: a character cut by the end of
  // that sample leaves the judgement to the rest, one cut by the end of the file
  // rules UTF-8 out.
  for (const bool cutByFile : {false, true}) {
    // 400 records of 201 bytes make 80400, more than the 65536 sampled; two records make 402, so
    // that sample reaches the end of the records.
    std::string image = testdbf::makeTable({{"NAME", 'C', 200}},
                                           std::vector<std::string>(cutByFile ? 2 : 400, std::string(200, 'x')));
    // File header, one field descriptor and the terminator byte.
    const size_t area = 32 + 32 + 1;
    // Offset 65535 is the sample's last byte. It is byte 9 of its record (65535 - 326 * 201), and
    // the next is byte 10, so neither lands on a deletion flag.
    const size_t at = cutByFile ? area + 2 * 201 - 1 : area + 65535;  // a record byte, not a flag
    // Without this, the cut lead byte would be the sole high byte in the sample and would prove
    // nothing.
    image.replace(area + 100, 2, "\xC3\xA9");  // one whole character in the sample
    image[at] = '\xC3';
    // The second half of the character lies just outside the sample, so the file itself is valid.
    if (!cutByFile) image[at + 1] = '\xA9';
    const std::string path = testdbf::writeFile(cutByFile ? "cut2.dbf" : "cut1.dbf", image);
    EXPECT_EQ(table::chooseForTable(path, "", static_cast<uint16_t>(area)).name, cutByFile ? "437" : "utf-8")
        << (cutByFile ? "cut by the end of the file" : "cut by the end of the sample");
  }
  // A table that cannot be read still gets a page: the default, or the one named on the command
  // line.
  EXPECT_EQ(table::chooseForTable(testdbf::tempDir() + "/missing.dbf", "", 0).name, "437");
  EXPECT_EQ(table::chooseForTable(testdbf::tempDir() + "/missing.dbf", "866", 0).name, "866");
}

// Putting a choice in force sets the code page and the fold with it.
TEST(PageChoice, APageInForceFoldsItsLetters) {
  // ASSERT stops the test here, since the fold checks mean nothing if the page was not put in
  // force.
  ASSERT_TRUE(table::usePage(table::PageChoice{"866", table::PageSource::cpgFile, 0}));
  EXPECT_EQ(codepage::activeName(), "866");
  EXPECT_EQ(codepage::caseFold().fold[0xEF], 0x9F);  // я to Я
  EXPECT_EQ(table::pageInForce().source, table::PageSource::cpgFile);
  ASSERT_TRUE(table::usePage(table::PageChoice{"utf-8", table::PageSource::detected, 0}));
  EXPECT_TRUE(codepage::caseFold().utf8);
  ASSERT_TRUE(table::usePage(table::PageChoice{"437", table::PageSource::byDefault, 0}));
  EXPECT_EQ(codepage::caseFold().fold[0x81], 0x9A);  // ü to Ü
  view::resetAll();
}

}  // namespace
