#include "table/indexwalk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/pool.h"
#include "table/arrange.h"
#include "support/dbf.h"
#include "support/indexfile.h"

namespace {

using ix::Format;

constexpr uint32_t recordCount = 300;

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string nameOf(uint32_t record) {
  char k[16];
  std::snprintf(k, sizeof k, "K%03u", (record * 7919) % 1000);  // distinct, in no file order
  return k;
}

// walk.dbf of 300 records (NAME) and a stale walk.ndx on NAME in a folder of
// its own: records 10, 20 and 30 missing from the index, record 40 listed twice
// and a record past the end; small pages make a tree of many leaves. `expected`
// gets the order the index gives: its entries in key order (the one past the
// end left out), then what it lacks in file order.
std::string makeStaleIndex(const std::string& name, std::vector<uint32_t>* expected, std::string* image) {
  const std::string dir = testdbf::tempDir() + "/" + name + "/";
  std::filesystem::create_directories(dir);
  std::vector<std::string> rows;
  for (uint32_t r = 1; r <= recordCount; ++r) rows.push_back(nameOf(r) + "      ");
  put(dir + "walk.dbf", testdbf::makeTable({{"NAME", 'C', 10}}, rows));
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (uint32_t r = 1; r <= recordCount; ++r)
    if (r % 10 != 0 || r > 30) keys.push_back({nameOf(r), r});
  keys.push_back({nameOf(40), 40});
  keys.push_back({"K999X", recordCount + 5});
  std::sort(keys.begin(), keys.end());
  testix::TagSpec t;
  t.expression = "NAME";
  expected->clear();
  for (const auto& [k, r] : keys) {
    t.keys.push_back({testix::storedKey(Format::ndx, 'C', 10, 0, k), r});
    if (r <= recordCount) expected->push_back(r);
  }
  for (uint32_t r : {10u, 20u, 30u}) expected->push_back(r);
  *image = testix::writeIndex(Format::ndx, {t}, 3);
  put(dir + "walk.ndx", *image);
  return dir + "walk.dbf";
}

struct Opened {
  table::Table t;
  table::IndexTag it;
};

void openWithIndex(Opened& o, const std::string& path) {
  table::readTableHeader(o.t, path);
  table::openIndexes(o.t);
  std::string err;
  ASSERT_TRUE(table::findIndexTag(o.t, "walk", &o.it, &err)) << err;
}

// A walked order gives the rows of the whole order, whether they are asked for
// before the walk ends (a first page, a row further on), read on a worker, or
// read in pieces while a viewer would wait; handed over it is the list order
// with the counts and the seek's map of rows.
TEST(IndexWalk, RowsShownBeforeTheEndAreThoseOfTheWholeOrder) {
  std::vector<uint32_t> expected;
  std::string image;
  const std::string path = makeStaleIndex("walk", &expected, &image);
  pool::Pool workers(2);
  struct Case {
    const char* what;
    pool::Pool* pool;
    bool awaited;  // read on by awaitWalk rather than by asking for every row
  } cases[] = {{"on demand", nullptr, false}, {"awaited", nullptr, true}, {"on a worker", &workers, false},
               {"awaited beside a worker", &workers, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o;
    openWithIndex(o, path);
    table::Order order;
    std::string err;
    ASSERT_TRUE(table::startIndexWalk(o.t, o.it, c.pool, &order, &err)) << err;
    EXPECT_FALSE(order.natural());
    EXPECT_EQ(order.name, "walk.ndx");
    table::closeTable(o.t);  // the walk has a handle of its own
    EXPECT_EQ(table::rowsUpTo(order, recordCount, 20), 20);
    for (int64_t row : {1, 2, 20, 150})
      EXPECT_EQ(table::recordOf(order, row), expected[static_cast<size_t>(row - 1)]) << row;
    EXPECT_EQ(table::rowOf(order, expected[99], 1), 100);
    if (c.awaited)
      while (!table::awaitWalk(order, 1000000)) {
      }
    EXPECT_EQ(table::rowCount(order, recordCount), static_cast<int64_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(table::recordOf(order, static_cast<int64_t>(i) + 1), expected[i]) << i;
    std::vector<uint32_t> rowsOfRecord;
    table::IndexOrderCounts counts;
    ASSERT_EQ(table::settleWalk(order, true, &err, &rowsOfRecord, &counts), table::WalkState::done) << err;
    EXPECT_FALSE(order.walk);
    EXPECT_EQ(order.records, expected);
    EXPECT_EQ(order.name, "walk.ndx, lacks 3");
    EXPECT_EQ(counts.listed, 299);
    EXPECT_EQ(counts.pastEnd, 1);
    EXPECT_EQ(counts.twice, 1);
    EXPECT_EQ(counts.lacking, 3);
    ASSERT_EQ(rowsOfRecord.size(), recordCount + 1);
    EXPECT_EQ(rowsOfRecord[40], static_cast<uint32_t>(std::find(expected.begin(), expected.end(), 40) - expected.begin() + 1));
    EXPECT_EQ(rowsOfRecord[30], expected.size());
  }
}

// A page damaged past the first leaf: the rows before it read, the walk ends
// there, the hand-over gives the one message, and building the order fails
// with it. Dropping an order still read stops its worker.
TEST(IndexWalk, ADamagedPageMidWalkEndsItWithTheMessage) {
  std::vector<uint32_t> expected;
  std::string image;
  const std::string path = makeStaleIndex("walkdamaged", &expected, &image);
  // The leaf of the last key (a leaf: child 0; the last key is in no inner page).
  const std::string last = testix::storedKey(Format::ndx, 'C', 10, 0, "K999X");
  size_t leaf = 0;
  for (size_t at = 512; at + 512 <= image.size(); at += 512)
    if (image.compare(at + 4, 4, std::string(4, '\0')) == 0 && image.substr(at, 512).find(last) != std::string::npos)
      leaf = at;
  ASSERT_GT(leaf, 512u);
  image[leaf] = '\x7F';  // a count that no page holds
  put(std::filesystem::path(path).replace_extension(".ndx"), image);
  pool::Pool workers(2);
  for (pool::Pool* p : {static_cast<pool::Pool*>(nullptr), &workers}) {
    Opened o;
    openWithIndex(o, path);
    table::Order order;
    std::string err;
    ASSERT_TRUE(table::startIndexWalk(o.t, o.it, p, &order, &err)) << err;
    ASSERT_EQ(table::rowsUpTo(order, recordCount, 5), 5);
    EXPECT_EQ(table::recordOf(order, 5), expected[4]);
    const int64_t read = table::rowCount(order, recordCount);
    EXPECT_GT(read, 5);
    EXPECT_LT(read, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(table::recordOf(order, read + 1), 0);
    const std::string message = "walk.ndx: damaged page at byte " + std::to_string(leaf);
    EXPECT_EQ(table::settleWalk(order, false, &err), table::WalkState::damaged);
    EXPECT_EQ(err, message);
    table::IndexOrderCounts counts;
    EXPECT_FALSE(table::buildIndexOrder(o.t, o.it, &order, &counts, &err));
    EXPECT_EQ(err, message);
    // An order dropped while its worker reads.
    ASSERT_TRUE(table::startIndexWalk(o.t, o.it, p, &order, &err)) << err;
    order = table::Order{};
  }
}

// A filter within an index order keeps the order's rows whose record meets it
// and lies in the range, in the order's order (a record listed twice twice),
// the same for any number of workers.
TEST(IndexWalk, AFilterWithinTheOrderKeepsItsOrder) {
  std::vector<uint32_t> expected;
  std::string image;
  Opened o;
  openWithIndex(o, makeStaleIndex("walkfilter", &expected, &image));
  table::Order order;
  table::IndexOrderCounts counts;
  std::string err;
  ASSERT_TRUE(table::buildIndexOrder(o.t, o.it, &order, &counts, &err)) << err;
  table::openTable(o.t, 25, 80);  // (which closes the index files, as the batch modes open them)
  table::Arrangement a;
  table::FilterError fe;
  ASSERT_TRUE(table::parseFilter(o.t, "NAME < K300 OR NAME starts with K7", false, table::activeTextFold(), a.filter, fe))
      << fe.message;
  a.filtered = true;
  table::RowSet rows;
  rows.first = 5;
  rows.last = 250;
  std::vector<uint32_t> want;
  for (uint32_t r : expected) {
    const std::string n = nameOf(r);
    if (r >= 5 && r <= 250 && (n < "K300" || n[1] == '7')) want.push_back(r);
  }
  ASSERT_EQ(std::count(want.begin(), want.end(), 40u), 2);  // K760, listed twice
  pool::Pool workers(4);
  for (int threads : {1, 4}) {
    const table::ArrangeOutcome got =
        table::filterWithin(o.t, a, order, rows, table::Workers{&workers, threads}, nullptr);
    EXPECT_EQ(got.job.status, table::JobStatus::done);
    EXPECT_EQ(got.records, want) << threads;
  }
}

}  // namespace
