/*
 * Checks how records are paged into a table's buffer and how the column stops of the browse view
 * are worked out. Some tests install a bare header and look at the arithmetic alone; others write
 * a table file, read its header, open it and then read pages. The tests share one table and the
 * global view state, so the fixture resets view and screen size before a test and closes the table
 * after it. The last test sends damaged and shortened files through the same calls.
 */
#include "table/table.h"
#include "view/browse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "state/state.h"
#include "support/dbf.h"
#include "table/header.h"
#include "view/viewstate.h"

namespace {

table::Table tb;  // the table under test

using testdbf::FieldSpec;

// Gives tb a header with no file behind it, enough for the size and column arithmetic but not for
// reading records. The record length is passed apart from the widths, so a test can make the two
// disagree; a width must fit in one byte.
void setFields(const std::vector<int>& widths, int recordLength) {
  std::vector<table::FieldDesc> fields;
  for (int w : widths) fields.push_back(table::FieldDesc{"F", 'C', static_cast<uint8_t>(w), 0});
  table::TableInfo info;
  info.recordCount = 10;
  info.headerLength = 33;
  info.recordLength = static_cast<uint16_t>(recordLength);
  table::setHeader(tb, info, fields.data(), static_cast<int>(fields.size()));
}

// Leaves firstColumn changed in the shared view state, so a later computation in the same test
// starts from it.
std::vector<int32_t> stopsAt(int32_t firstColumn) {
  view::viewState().firstColumn = firstColumn;
  view::computeColumnStops(tb);
  return view::viewState().columnStops;
}

class PagesTest : public ::testing::Test {
 protected:
  // The expected numbers below rest on this 80 by 25 screen.
  void SetUp() override {
    view::resetAll();
    state::screen() = state::ScreenSize{80, 25};
  }
  void TearDown() override { table::closeTable(tb); }
};

TEST_F(PagesTest, ColumnStopsAndScrollLimit) {
  // The record length is the ten fields plus one byte for the deletion mark. A stop is a field's
  // end less the first column: from column 1 the first field ends at 10 - 1 = 9, and from column
  // 29 the third ends at 30 - 29 = 1 while the two before it drop out.
  setFields(std::vector<int>(10, 10), 101);
  EXPECT_EQ(stopsAt(1), (std::vector<int32_t>{9, 19, 29, 39, 49, 59, 69, 79, 89, 99}));
  view::computeMaxFirstColumn(tb);
  EXPECT_EQ(view::viewState().maxFirstColumn, 29);
  EXPECT_EQ(stopsAt(29), (std::vector<int32_t>{1, 11, 21, 31, 41, 51, 61, 71}));

  setFields({40, 40, 40}, 121);
  view::computeMaxFirstColumn(tb);
  EXPECT_EQ(view::viewState().maxFirstColumn, 43);
  EXPECT_EQ(stopsAt(43), (std::vector<int32_t>{37, 77}));

  setFields({30, 33}, 64);
  view::computeMaxFirstColumn(tb);
  EXPECT_EQ(view::viewState().maxFirstColumn, 1);

  // Widths that do not add up to the record length: nothing past the last field.
  setFields({5, 5}, 40);
  // The last field ends at 10, so from column 11 nothing is left, although the record claims 40
  // bytes. From column 10 the stop is 10 - 10 = 0, which still counts.
  EXPECT_TRUE(stopsAt(11).empty());
  EXPECT_EQ(stopsAt(10), (std::vector<int32_t>{0}));

  setFields({}, 1);  // no fields at all
  view::computeMaxFirstColumn(tb);
  EXPECT_EQ(view::viewState().maxFirstColumn, 1);
  EXPECT_TRUE(stopsAt(1).empty());
}

TEST_F(PagesTest, WideRecordsAndManyFieldsDoNotWrap) {
  // 2,047 fields of 255 bytes end far beyond 16 bits.
  setFields(std::vector<int>(2047, 255), 65535);
  // The field ends add up to 521,985, so a 16-bit sum would wrap here and in the stops below.
  EXPECT_EQ(tb.fieldEnd(2047), 2047 * 255);
  view::computeMaxFirstColumn(tb);
  EXPECT_GT(view::viewState().maxFirstColumn, 65535 - 80);
  const auto stops = stopsAt(40000);
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(stops.back(), 2047 * 255 - 40000);
}

TEST_F(PagesTest, SearchBlocksAreWholeRecords) {
  struct Case {
    int recordLength;
    size_t block;
  } cases[] = {{100, 65500}, {1, 65534}, {65534, 65534}, {65535, 65535}, {32768, 32768}, {0, 0}};
  // A block is a whole number of records: 655 records of 100 bytes give 65,500, and 32,768 fits
  // once because two would need 65,536. One-byte records stop at 65,534, yet a single record of
  // 65,535 bytes still gets its block. A length of 0 must give 0 and not a division by zero.
  for (const Case& c : cases) {
    setFields({}, c.recordLength);
    EXPECT_EQ(table::computeSearchBlockSize(tb), c.block) << c.recordLength;
  }
}

TEST_F(PagesTest, BufferHoldsAPageOfLongRecords) {
  // A screen of 25 rows shows 21 records, four rows fewer than it has. The buffer never goes below
  // 65,535 bytes in these cases; a page of 21 * 4000 = 84,000 bytes exceeds that, so its size
  // becomes the page plus 32.
  EXPECT_EQ(table::recordBufferSizeFor(100, 25), 65535u);
  EXPECT_EQ(table::recordBufferSizeFor(3120, 25), 65535u);  // 21 * 3120 = 65520
  EXPECT_EQ(table::recordBufferSizeFor(4000, 25), 21u * 4000 + 32);
  EXPECT_EQ(table::recordBufferSizeFor(65535, 50), 46u * 65535 + 32);
}

TEST_F(PagesTest, PagesAreReadFromTheRecordPosition) {
  std::vector<std::string> records;
  for (int i = 1; i <= 30; ++i) records.push_back("record" + std::to_string(i));
  const std::string path = testdbf::writeFile("p.dbf", testdbf::makeTable({{"R", 'C', 9}}, records));
  table::readTableHeader(tb, path);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  const size_t rl = tb.tableInfo().recordLength;

  // A record takes 10 bytes, the deletion mark and 9 characters, so a full page fills 210. The
  // text compared starts with the blank mark, which the later checks skip with + 1.
  table::readPage(tb, 1, 21);
  EXPECT_EQ(tb.bufferFill(), 21 * rl);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tb.recordBuffer()), 10), " record1  ");
  table::readPage(tb, 25, 21);
  EXPECT_EQ(tb.bufferFill(), 6 * rl);  // the last records; the end-of-file mark is no record's
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tb.recordBuffer()) + 1, 8), "record25");
  // The rest of the page and 32 bytes after it are blanks, not the earlier page.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tb.recordBuffer()) + 6 * rl, 15 * rl + table::blankTail),
            std::string(15 * rl + table::blankTail, ' '));
  // Record 31 is the first one past the end. Reading there or much further on gives an empty fill
  // and a blank buffer, not an error.
  table::readPage(tb, 31, 21);
  EXPECT_EQ(tb.bufferFill(), 0u);
  table::readPage(tb, 1000, 1);
  EXPECT_EQ(tb.bufferFill(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tb.recordBuffer()), rl), std::string(rl, ' '));
  // The offset counts from the first record, not from the start of the file: 20 bytes in is the
  // third record.
  table::readBlockAt(tb, static_cast<int64_t>(rl) * 2, 3 * rl);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tb.recordBuffer()) + 1, 7), "record3");
}

TEST_F(PagesTest, OffsetsPastFourGigabytesFindTheirRecord) {
  // A sparse table whose last record lies beyond 4 GiB.
  const std::string path = testdbf::tempDir() + "/big.dbf";
  // The table is built empty and its header is then patched, so no gigabytes of records are ever
  // made in memory.
  std::string header = testdbf::makeTable({{"V", 'C', 9}}, {});
  const uint32_t count = 500000;
  testdbf::putU32(header, 4, count);
  testdbf::putU16(header, 10, 9000);  // records of 9,000 bytes: 4.5 GB in all
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  // This first read serves to work out the offset of the last record; the header is read again
  // once the file has its full size.
  table::readTableHeader(tb, path);
  const int64_t last = table::recordOffset(tb, static_cast<int32_t>(count));
  // The data starts at 65: 32 bytes of header, 32 for the one field and an end mark. The sum is
  // 4,499,991,065, which 32 bits cannot hold.
  EXPECT_EQ(last, 65 + int64_t{499999} * 9000);
  ASSERT_EQ(::pwrite(fd, " LASTREC", 8, last), 8);
  ASSERT_EQ(::ftruncate(fd, last + 9000), 0);  // the last record whole
  ::close(fd);
  table::readTableHeader(tb, path);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  table::readPage(tb, static_cast<int32_t>(count), 1);
  EXPECT_EQ(tb.bufferFill(), 9000u);
  EXPECT_EQ(std::memcmp(tb.recordBuffer(), " LASTREC", 8), 0);
  ::unlink(path.c_str());
}

// A good header damaged at chosen offsets: the reader and the page reads give a
// clear result and never touch memory outside the buffer.
TEST_F(PagesTest, DamagedHeadersNeverReadOutsideTheBuffer) {
  std::vector<std::string> records(40, "abcdefghijklmnopqrstuvwxyz0123456789");
  const std::string good = testdbf::makeTable(
      {{"A", 'C', 10}, {"B", 'N', 10, 2}, {"C", 'D', 8}, {"D", 'C', 8}}, records);
  // Offset 4 holds the record count, 8 the header length and 10 the record length; 32 + 16 and 64
  // + 16 are the widths of the first two fields, and 32 + 32 * 4 is the mark that ends the field
  // list. Strings with zero bytes need an explicit length, or they would end at the first zero.
  struct Damage {
    size_t offset;
    std::string bytes;
  } damages[] = {
      {8, std::string("\0\0", 2)},     {8, "\xFF\xFF"},  {10, std::string("\0\0", 2)},
      {10, "\xFF\xFF"},                {10, std::string("\x01\x00", 2)},
      {4, "\xFF\xFF\xFF\xFF"},         {4, std::string("\0\0\0\0", 4)},
      {32 + 16, "\xFF"},               {64 + 16, std::string("\0", 1)},
      {32 + 32 * 4, "A"},              {8, std::string("\x23\x00", 2)},
  };
  for (const Damage& d : damages) {
    std::string image = good;
    // Replaces as many bytes as it writes, so the rest of the image keeps its place.
    image.replace(d.offset, d.bytes.size(), d.bytes);
    const std::string path = testdbf::writeFile("damaged.dbf", image);
    table::readTableHeader(tb, path);
    // A header that yields no records is an accepted outcome, and there is nothing to open.
    if (!tb.hasRecords()) continue;
    tb.path = path;
    table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
    // The result is not looked at; the call has to return for whatever record length the header
    // gave.
    table::computeSearchBlockSize(tb);
    for (int32_t firstColumn : {1, 2, 200, 70000}) {
      view::viewState().firstColumn = firstColumn;
      view::computeColumnStops(tb);
    }
    view::computeMaxFirstColumn(tb);
    EXPECT_GE(view::viewState().maxFirstColumn, 1);
    // 39, 40 and 41 lie around the true last record, while the limit is whatever the damaged
    // header led to.
    for (int32_t r : {1, 2, 39, 40, 41, tb.recordLimit()}) {
      table::readPage(tb, r, view::pageRecords(true));
      EXPECT_LE(tb.bufferFill(), tb.recordBufferSize());
      table::readPage(tb, r, 1);
    }
    table::closeTable(tb);
  }
  // Files cut short at chosen lengths.
  for (size_t length : {0, 1, 5, 12, 31, 33, 40, 100, 200}) {
    // The whole header is 32 + 4 * 32 + 1 = 161 bytes and a record 37, so most of these lengths
    // cut the header itself, and 200 leaves one record and two bytes of the next. This loop checks
    // no values; the reads just have to finish.
    const std::string path = testdbf::writeFile("short.dbf", good.substr(0, length));
    table::readTableHeader(tb, path);
    if (!tb.hasRecords()) continue;
    tb.path = path;
    table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
    table::readPage(tb, 1, view::pageRecords(true));
    table::readPage(tb, tb.recordLimit(), 1);
    table::closeTable(tb);
  }
}

}  // namespace
