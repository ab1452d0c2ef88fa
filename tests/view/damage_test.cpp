// Damaged headers against every reader of the record buffer: the header reader,
// the page draw, the record view and the Help lines. Run under the sanitizers,
// any read or write outside a buffer fails the test.
#include <random>

#include <gtest/gtest.h>

#include "app/keyloop.h"
#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/viewer.h"
#include "table/header.h"
#include "table/table.h"
#include "print/printjob.h"
#include "view/browse.h"
#include "view/help.h"
#include "view/record.h"
#include "view/viewstate.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

std::string goodTable() {
  std::vector<std::string> records;
  for (int i = 0; i < 60; ++i) records.push_back("record " + std::to_string(i) + std::string(40, 'x'));
  return testdbf::makeTable(
      {{"NAME", 'C', 20}, {"NUM", 'N', 8, 2}, {"DAY", 'D', 8}, {"MEMO", 'M', 10}, {"OK", 'L', 1}},
      records);
}

TEST(DamagedHeaders, EveryViewStaysInsideItsBuffers) {
  const std::string good = goodTable();
  std::mt19937 rng(20261222);
  for (int round = 0; round < 300; ++round) {
    std::string image = good;
    // Damage a few bytes of the header and descriptors, sometimes cut the file.
    const int hits = 1 + static_cast<int>(rng() % 6);
    for (int h = 0; h < hits; ++h) {
      const size_t at = rng() % 200;
      image[at] = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng() % 256);
    }
    if (rng() % 5 == 0) image.resize(rng() % image.size());
    SCOPED_TRACE(round);
    const std::string path = testdbf::writeFile("damaged.dbf", image);
    view::resetAll();
    console::startHeadless(80, 25);
    table::readTableHeader(tb, path);
    (void)view::structureLines(tb, path);
    if (!tb.hasRecords()) continue;
    const int columns[] = {80, 132};
    console::startHeadless(columns[round % 2], 25 + (round % 3) * 12);
    testviewer::open(image, columns[round % 2], 25 + (round % 3) * 12);
    for (int32_t r : {1, 2, tb.recordLimit() / 2 + 1, tb.recordLimit()}) {
      view::viewState().firstColumn = 1;
      view::computeColumnStops(tb);
      view::drawBrowsePage(tb, r);
      view::viewState().firstColumn = view::viewState().maxFirstColumn;
      view::computeColumnStops(tb);
      view::drawBrowsePage(tb, r);
      view::resetFirstField();
      view::drawRecordView(tb, r);
      keyloop::actOnKey(tb, console::keyCtrlRight);
      view::drawRecordView(tb, r);
    }
    testviewer::close();
  }
  EXPECT_EQ(console::keyUnderruns(), 0);
}

TEST(DamagedHeaders, WidthsBeyondTheBufferShowAsBlanks) {
  // 2,046 fields of 255 bytes in records of 20 bytes: fields end far outside
  // any buffer.
  std::string image(32 + 2046 * 32 + 1, '\0');
  image[0] = 3;
  testdbf::putU32(image, 4, 3);
  testdbf::putU16(image, 8, static_cast<uint16_t>(image.size()));
  testdbf::putU16(image, 10, 20);
  for (int f = 0; f < 2046; ++f) {
    image[32 + 32 * f] = 'F';
    image[32 + 32 * f + 11] = 'C';
    image[32 + 32 * f + 16] = static_cast<char>(255);
  }
  image.back() = 0x0D;
  image += std::string(60, 'd');
  testviewer::open(image);
  ASSERT_EQ(tb.tableInfo().fieldCount, 2046);
  view::viewState().browseMode = false;
  view::drawRecordView(tb, 3);
  view::viewState().firstColumn = view::viewState().maxFirstColumn;
  view::computeColumnStops(tb);
  view::drawBrowsePage(tb, 1);
  EXPECT_EQ(console::rowText(3).substr(0, 10), std::string(10, ' '));
  testviewer::close();
}

// Fields that end past their record (widths of 3 and 100 in records of 6
// bytes) show and print blanks there in the record view, never bytes of other
// records left in the buffer by the page before; the print of the browse view's
// top record neither takes the records after it.
TEST(DamagedHeaders, FieldsPastTheRecordNeverShowOtherRecords) {
  std::string image = testdbf::makeTable({{"A", 'C', 3}, {"B", 'C', 100}}, {});
  image.pop_back();  // the end mark
  testdbf::putU32(image, 4, 30);
  testdbf::putU16(image, 10, 6);
  for (int i = 0; i < 30; ++i) image += " " + std::string(5, static_cast<char>('a' + i % 26));
  image += '\x1A';
  testviewer::open(image);
  view::drawBrowsePage(tb, 1);  // the buffer holds records 1 to 21
  const std::string own = "aaa aa" + std::string(98, ' ') + " \n";
  EXPECT_EQ(print::formatRecord(tb, 1, true, "\n"), own);
  view::viewState().browseMode = false;
  view::drawRecordView(tb, 1);
  EXPECT_EQ(console::rowText(4).substr(0, 13), "         B aa");
  EXPECT_EQ(console::rowText(4).substr(13), std::string(67, ' '));
  EXPECT_EQ(console::rowText(5).substr(0, 11 + 34), std::string(11 + 34, ' '));  // the value's second row
  EXPECT_EQ(print::formatRecord(tb, 1, true, "\n"), own);
  testviewer::close();
}

}  // namespace
