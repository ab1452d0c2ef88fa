/*
 * Writes table images, patches single header fields at their byte offsets, and checks what
 * readTableHeader makes of them. The tests read into one shared table, so a read has to replace
 * whatever the one before it left there. Short, cut or contradictory headers are still read and
 * give defined values; a file that cannot be read at all ends the process, which is checked in a
 * child process.
 */
#include "table/header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/dbf.h"
#include "table/table.h"

namespace {

table::Table tb;  // the table under test

using testdbf::FieldSpec;
using testdbf::makeTable;
using testdbf::writeFile;

const std::vector<FieldSpec> customerFields = {
    {"ID", 'N', 6, 0}, {"NAME", 'C', 20, 3}, {"BORN", 'D', 8, 0}, {"BALANCE", 'N', 10, 2},
    {"ACTIVE", 'L', 1}, {"NOTES", 'M', 10}};

std::string goodTable() { return makeTable(customerFields, {"1 Smith", "2 Jones", "3 Brown"}); }

// The reference leads into tb, so the next call changes what an earlier result shows. A test has
// to finish with one image before it reads another.
const table::TableInfo& readImage(const std::string& image) {
  table::readTableHeader(tb, writeFile("t.dbf", image));
  return tb.tableInfo();
}

TEST(Header, ReadsCountsLengthsAndFields) {
  const table::TableInfo& t = readImage(goodTable());
  EXPECT_EQ(t.lastUpdate, "07-04-1995");
  EXPECT_EQ(t.recordCount, 3u);
  EXPECT_EQ(t.headerLength, 32 + 6 * 32 + 1);
  EXPECT_EQ(t.recordLength, 56);
  ASSERT_EQ(t.fieldCount, 6);
  EXPECT_EQ(tb.field(2).fieldName, "NAME");
  EXPECT_EQ(tb.field(2).fieldType, 'C');
  EXPECT_EQ(tb.field(2).fieldWidth, 20);
  EXPECT_EQ(tb.field(2).fieldDecimals, 0);  // kept for "N" fields only
  EXPECT_EQ(tb.field(4).fieldDecimals, 2);
  // fieldEnd(n) is the sum of the widths of fields 1 to n: 6 after ID and 55 after NOTES. The
  // deletion flag is not in it, which is why the record length is one more, 56.
  EXPECT_EQ(tb.fieldEnd(0), 0);
  EXPECT_EQ(tb.fieldEnd(1), 6);
  EXPECT_EQ(tb.fieldEnd(6), 55);
  EXPECT_TRUE(tb.hasRecords());
}

TEST(Header, BuildsTheDateTextFromItsBytes) {
  // A year byte counts from 1900, so 95 is 1995 and 124 is 2024, but low values such as 0, 5 and
  // 26 are taken as years from 2000. Month and day are printed unchecked, and the text is cut at
  // ten characters: month 100, day 1 and year 99 would give 100-01-1999 and end as 100-01-199.
  struct Case {
    int yy, mm, dd;
    const char* text;
  } cases[] = {
      {95, 7, 4, "07-04-1995"}, {5, 7, 4, "07-04-2005"},  {124, 7, 4, "07-04-2024"},
      {0, 12, 31, "12-31-2000"}, {99, 100, 1, "100-01-199"}, {26, 26, 26, "26-26-2026"},
      {255, 1, 2, "01-02-2155"}, {116, 10, 26, "10-26-2016"},
  };
  for (const Case& c : cases) {
    std::string image = goodTable();
    image[1] = static_cast<char>(c.yy);
    image[2] = static_cast<char>(c.mm);
    image[3] = static_cast<char>(c.dd);
    EXPECT_EQ(readImage(image).lastUpdate, c.text) << c.yy << "/" << c.mm << "/" << c.dd;
  }
}

TEST(Header, KeepsVersionFlagsDecimalsAndTheNullBits) {
  const std::vector<FieldSpec> fields = {{"NAME", 'V', 10, 4}, {"RATE", 'F', 9, 3},
                                         {"PRICE", 'B', 8, 2}, {"COUNT", 'I', 4, 1},
                                         {"_NullFlags", '0', 1}};
  std::string image = makeTable(fields, {"x"});
  image[32 + 18] = 0x02;           // NAME may be .NULL.
  image[32 + 3 * 32 + 18] = 0x02;  // so may COUNT
  for (uint8_t version : {0x03, 0x30}) {
    image[0] = static_cast<char>(version);
    const table::TableInfo& t = readImage(image);
    const bool vfp = version == 0x30;
    EXPECT_EQ(t.version, version);
    EXPECT_EQ(t.nullFlagsField, vfp ? 5 : 0);
    EXPECT_EQ(tb.field(1).fieldFlags, 0x02);
    EXPECT_EQ(tb.field(1).fieldDecimals, 0);  // no decimals for V
    EXPECT_EQ(tb.field(2).fieldDecimals, 3);
    EXPECT_EQ(tb.field(3).fieldDecimals, vfp ? 2 : 0);  // B is a double in Visual FoxPro only
    EXPECT_EQ(tb.field(4).fieldDecimals, 0);
    // Null bits are handed out in field order: NAME takes bit 0 for its length and bit 1 for
    // .NULL., RATE and PRICE take none, and COUNT gets bit 2. Under version 0x03 there are no such
    // bits, and -1 says so.
    EXPECT_EQ(tb.field(1).nullBit, vfp ? 1 : -1);  // after NAME's length bit
    EXPECT_EQ(tb.field(2).nullBit, -1);
    EXPECT_EQ(tb.field(4).nullBit, vfp ? 2 : -1);
  }
}

// Descriptor bytes without any terminator, so only the header length decides.
std::string unterminatedHeader(uint16_t headerLength) {
  // The filler contains no 0x0D, and 64 bytes lie beyond the stated length, so a reader that ran
  // on would find more descriptors rather than the end of the file.
  std::string image(std::max<size_t>(headerLength, 32) + 64, 'A');
  image.replace(0, 32, std::string(32, '\0'));
  testdbf::putU16(image, 8, headerLength);
  testdbf::putU16(image, 10, 11);
  return image;
}

TEST(Header, FieldCountFollowsTheHeaderLength) {
  // The count is (length - 4) / 32 rounded down: 35 gives 31 / 32 = 0, 36 gives 1, 67 still 1 and
  // 68 gives 2. A length of 0 must come out as no fields rather than wrap to a huge count.
  struct Case {
    int headerLength, fields;
  } cases[] = {{0, 0},   {32, 0},  {35, 0},  {36, 1},  {67, 1},   {68, 2},
               {97, 2},  {99, 2},  {100, 3}, {131, 3}, {132, 4}, {65535, 2047}, {65503, 2046}};
  for (const Case& c : cases)
    EXPECT_EQ(readImage(unterminatedHeader(static_cast<uint16_t>(c.headerLength))).fieldCount,
              c.fields)
        << "header length " << c.headerLength;
}

TEST(Header, StopsAtTheTerminatorWhateverFollowsIt) {
  // dBASE tables with a 263-byte backlink after the terminator.
  std::string image = goodTable();
  const size_t end = 32 + 6 * 32 + 1;
  image.insert(end, std::string(263, 'X'));
  // The length is now 488, which alone would allow (488 - 4) / 32 = 15 fields; the terminator
  // after the sixth has to win. headerLength itself keeps 488, as the records start there.
  testdbf::putU16(image, 8, static_cast<uint16_t>(end + 263));
  const table::TableInfo& t = readImage(image);
  EXPECT_EQ(t.fieldCount, 6);
  EXPECT_EQ(t.headerLength, end + 263);
}

TEST(Header, NamesAreCutAtTheirFirstNulOrElevenBytes) {
  const table::TableInfo& t =
      readImage(makeTable({{"NAME", 'C', 4}, {"ABCDEFGHIJK", 'C', 4}, {std::string("\0X", 2), 'C', 1}},
                          {"a"}));
  ASSERT_EQ(t.fieldCount, 3);
  EXPECT_EQ(tb.field(1).fieldName, "NAME");
  EXPECT_EQ(tb.field(2).fieldName, "ABCDEFGHIJK");
  EXPECT_EQ(tb.field(3).fieldName, "");
}

TEST(Header, RecordCountIsUnsignedAndCappedForMoving) {
  std::string image = goodTable();
  image.replace(4, 4, std::string("\x40\x9c\x00\x00", 4));
  EXPECT_EQ(readImage(image).recordCount, 156u * 256 + 64);
  // Records of 1 byte in a sparse file of more than 2^31 of them.
  testdbf::putU16(image, 10, 1);
  const int64_t headerLength = 32 + 6 * 32 + 1;
  const auto readHuge = [&](uint32_t count) {
    testdbf::putU32(image, 4, count);
    const std::string path = writeFile("huge.dbf", image);
    EXPECT_EQ(::truncate(path.c_str(), headerLength + (int64_t{1} << 31) + 5), 0);
    table::readTableHeader(tb, path);
    ::unlink(path.c_str());
    return tb.tableInfo().recordCount;
  };
  EXPECT_EQ(readHuge(0xFFFFFFFFu), 0xFFFFFFFFu);
  // The file holds fewer records than the count of 4294967295 claims, so the file decides.
  // recordLimit is capped further: a count of 2147483648 still gives maxRecordNumber, while
  // 2147483647 comes through unchanged.
  EXPECT_EQ(tb.recordsHeld(), (int64_t{1} << 31) + 5);
  EXPECT_EQ(tb.recordLimit(), table::maxRecordNumber);
  readHuge(0x80000000u);
  EXPECT_EQ(tb.recordLimit(), table::maxRecordNumber);
  readHuge(0x7FFFFFFFu);
  EXPECT_EQ(tb.recordLimit(), 0x7FFFFFFF);
}

// The records a table holds: the header's count, capped at the whole records
// the file holds after the header; a final 0x1A is no record byte.
TEST(Header, RecordsHeldAreTheCountTheFileBacks) {
  // An end mark is taken off before the records are counted. In the case with the mark after a cut
  // record, 2 * 56 + 55 + 1 = 168 bytes would pass for three whole records; without the mark, 167
  // / 56 gives 2.
  struct Case {
    const char* what;
    uint32_t count;    // the header's record count
    int records;       // whole records written (of 56 bytes)
    int tornBytes;     // bytes of one more record, cut short
    bool endMark;      // 0x1A at the end
    int64_t fileRecords, held;
  } cases[] = {
      {"as written", 3, 3, 0, true, 3, 3},
      {"no end mark", 3, 3, 0, false, 3, 3},
      {"a count never updated", 5000, 3, 0, true, 3, 3},
      {"cut inside the last record", 3, 2, 55, false, 2, 2},
      {"cut inside it, the end mark after", 3, 2, 55, true, 2, 2},
      {"cut after one byte of it", 3, 2, 1, false, 2, 2},
      {"more records than the count", 2, 3, 0, true, 3, 2},
      {"a last record ending in 0x1A reads as cut before the end mark", 3, 3, 0, false, 2, 2},
      {"nothing after the header", 3, 0, 0, false, 0, 0},
      {"only the end mark", 3, 0, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    std::string image = makeTable(customerFields, std::vector<std::string>(static_cast<size_t>(c.records), "1 Smith"));
    image.pop_back();  // the end mark
    image += std::string(static_cast<size_t>(c.tornBytes), 'x');
    // The wording of the case selects this step, so changing that text changes the data under
    // test.
    if (std::string(c.what).find("ending in 0x1A") != std::string::npos) image.back() = '\x1A';
    if (c.endMark) image += '\x1A';
    testdbf::putU32(image, 4, c.count);
    const table::TableInfo& t = readImage(image);
    EXPECT_EQ(t.recordCount, c.count) << c.what;
    EXPECT_EQ(t.fileRecords, c.fileRecords) << c.what;
    EXPECT_EQ(tb.recordsHeld(), c.held) << c.what;
    EXPECT_EQ(tb.recordLimit(), c.held) << c.what;
    EXPECT_EQ(tb.countsDisagree(), c.fileRecords != c.count) << c.what;
    EXPECT_EQ(tb.hasRecords(), c.held > 0) << c.what;
  }
}

TEST(Header, MissingBytesReadAsEndOfFileMarks) {
  const table::TableInfo& empty = readImage("");
  EXPECT_EQ(empty.recordCount, 0x1A1A1A1Au);
  EXPECT_EQ(empty.headerLength, 0x1A1A);
  EXPECT_EQ(empty.recordLength, 0x1A1A);
  EXPECT_EQ(empty.fieldCount, (0x1A1A - 4) / 32);
  EXPECT_EQ(tb.field(1).fieldName, std::string(11, '\x1A'));
  EXPECT_EQ(empty.lastUpdate, "26-26-2026");

  // The cut lies eight bytes into the first descriptor: its name is there, its type at byte 43 is
  // not. The header length survives, so six fields are still made.
  std::string image = goodTable().substr(0, 40);  // cut inside the first descriptor
  const table::TableInfo& cut = readImage(image);
  EXPECT_EQ(cut.fieldCount, 6);
  EXPECT_EQ(tb.field(1).fieldName, "ID");
  EXPECT_EQ(tb.field(1).fieldType, 0x1A);
  EXPECT_EQ(tb.field(6).fieldWidth, 0x1A);
}

TEST(Header, ZeroRecordsOrZeroRecordLengthHaveNoRecordsToView) {
  std::string image = makeTable(customerFields, {});
  readImage(image);
  EXPECT_FALSE(tb.hasRecords());
  image = goodTable();
  testdbf::putU16(image, 10, 0);
  readImage(image);
  EXPECT_FALSE(tb.hasRecords());
}

// The fatal path: the terminal (none here) is given back, one line names the
// error, and the error code is the exit status.
TEST(HeaderDeathTest, UnreadableTablesEndTheProgramWithTheirErrorCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = testdbf::tempDir() + "/adir.dbf";
  ::mkdir(dir.c_str(), 0755);
  const std::string fifo = testdbf::tempDir() + "/fifo.dbf";
  ::mkfifo(fifo.c_str(), 0644);
  EXPECT_EXIT(table::readTableHeader(tb, testdbf::tempDir() + "/missing.dbf"),
              ::testing::ExitedWithCode(2), "missing.dbf: No such file or directory \\(error 2\\)");
  EXPECT_EXIT(table::readTableHeader(tb, dir), ::testing::ExitedWithCode(21), "Is a directory");
  // Opening a FIFO that has no writer can block for ever, so the reader must turn it away instead
  // of waiting for data.
  EXPECT_EXIT(table::readTableHeader(tb, fifo), ::testing::ExitedWithCode(19), "fifo.dbf");
  // The pattern is anchored at both ends, so the error line has to be the whole of what the
  // process writes to stderr. Here the open succeeds and it is the read that fails.
  EXPECT_EXIT(table::readTableHeader(tb, "/proc/self/mem"), ::testing::ExitedWithCode(5),
              "^virelo: /proc/self/mem: Input/output error \\(error 5\\)\n$");
}

}  // namespace
