#include "table/indexes.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/dbf.h"
#include "support/indexfile.h"

namespace {

using ix::Format;

// A directory of its own for a table and the index files beside it.
std::string freshDir(const std::string& name) {
  const std::string dir = testdbf::tempDir() + "/" + name + "/";
  std::filesystem::create_directories(dir);
  return dir;
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

testix::TagSpec nameTag(Format f, const std::vector<std::pair<std::string, uint32_t>>& keys, const std::string& expr = "UPPER(NAME)") {
  testix::TagSpec t;
  t.name = "BYNAME";
  t.expression = expr;
  for (const auto& [k, r] : keys) t.keys.push_back({testix::storedKey(f, 'C', 10, 0, k), r});
  return t;
}

const std::vector<std::string> records = {"smith     0012.50", "adams     0003.00", "baker     0100.00",
                                          "cole      0007.00", "adams     0001.00"};

std::string makeTableIn(const std::string& dir) {
  const std::string path = dir + "cust.dbf";
  put(path, testdbf::makeTable({{"NAME", 'C', 10}, {"AMOUNT", 'N', 7, 2}}, records));
  return path;
}

// The production file of the table's stem in any case, and other single-tag
// files whose key names this table's fields; not those of other tables.
TEST(TableIndexes, FoundBesideTheTableByStemOrByTheirFields) {
  const std::string dir = freshDir("found");
  table::Table t;
  table::readTableHeader(t, makeTableIn(dir));
  const auto keys = std::vector<std::pair<std::string, uint32_t>>{{"ADAMS", 2}, {"ADAMS", 5}, {"BAKER", 3}, {"COLE", 4}, {"SMITH", 1}};
  put(dir + "CUST.CDX", testix::writeIndex(Format::cdx, {nameTag(Format::cdx, keys)}, 3));
  put(dir + "byname.NDX", testix::writeIndex(Format::ndx, {nameTag(Format::ndx, keys)}, 3));
  put(dir + "other.ndx", testix::writeIndex(Format::ndx, {nameTag(Format::ndx, keys, "UPPER(LASTNAME)")}, 3));
  put(dir + "other.cdx", testix::writeIndex(Format::cdx, {nameTag(Format::cdx, keys)}, 3));
  put(dir + "notes.txt", "x");
  table::openIndexes(t);
  ASSERT_EQ(t.indexes.size(), 2u);
  EXPECT_EQ(t.indexes[0]->name, "CUST.CDX");
  EXPECT_EQ(t.indexes[1]->name, "byname.NDX");
  const std::vector<std::string> want = {" Index CUST.CDX", "   BYNAME: UPPER(NAME), character key of 10 bytes",
                                         " Index byname.NDX", "   BYNAME: UPPER(NAME), character key of 10 bytes"};
  EXPECT_EQ(table::indexLines(t), want);

  table::IndexTag it;
  std::string err;
  for (const char* name : {"cust", "CUST.cdx", "byname", "cust.cdx:byname", "BYNAME"}) {
    ASSERT_TRUE(table::findIndexTag(t, name, &it, &err)) << name;
    EXPECT_EQ(it.file, std::string(name) == "byname" || std::string(name) == "BYNAME" ? 1 : 0) << name;
  }
  EXPECT_FALSE(table::findIndexTag(t, "other", &it, &err));
  EXPECT_EQ(err, "no index or tag other");
  table::closeTable(t);
  EXPECT_TRUE(t.indexes.empty());
}

// A stale index: the records it lacks come after its rows in file order and
// are counted; a record past the end is left out, one listed twice shown
// twice. A FOR tag lacks nothing. A seek lands on the row of the first key at
// or after the typed one.
TEST(TableIndexes, StaleOrdersAppendWhatTheyLackAndForTagsDoNot) {
  const std::string dir = freshDir("stale");
  table::Table t;
  table::readTableHeader(t, makeTableIn(dir));
  testix::TagSpec stale = nameTag(Format::cdx, {{"ADAMS", 5}, {"BAKER", 3}, {"BAKER", 3}, {"SMITH", 1}, {"ZED", 9}});
  stale.name = "STALE";
  testix::TagSpec rich = nameTag(Format::cdx, {{"BAKER", 3}, {"SMITH", 1}});
  rich.name = "RICH";
  rich.forCondition = "AMOUNT > 10";
  put(dir + "cust.cdx", testix::writeIndex(Format::cdx, {stale, rich}, 2));
  table::openIndexes(t);
  ASSERT_EQ(t.indexes.size(), 1u);
  table::IndexTag it;
  std::string err;
  ASSERT_TRUE(table::findIndexTag(t, "stale", &it, &err));
  table::Order o;
  table::IndexOrderCounts counts;
  std::vector<uint32_t> rows;
  ASSERT_TRUE(table::buildIndexOrder(t, it, &o, &counts, &err, &rows)) << err;
  EXPECT_EQ(o.records, (std::vector<uint32_t>{5, 3, 3, 1, 2, 4}));
  EXPECT_EQ(o.name, "cust.cdx STALE, lacks 2");
  EXPECT_EQ(counts.listed, 5);
  EXPECT_EQ(counts.pastEnd, 1);
  EXPECT_EQ(counts.twice, 1);
  EXPECT_EQ(counts.lacking, 2);
  int64_t row = -1;
  const std::pair<const char*, int64_t> seeks[] = {{"b", 2}, {"BAKER", 2}, {"C", 4}, {"SMITH", 4}, {"T", 0}, {"", 1}};
  for (const auto& [typed, want] : seeks) {
    ASSERT_TRUE(table::seekIndexRow(t, it, rows, typed, &row, &err)) << typed;
    EXPECT_EQ(row, want) << typed;
  }

  ASSERT_TRUE(table::findIndexTag(t, "rich", &it, &err));
  ASSERT_TRUE(table::buildIndexOrder(t, it, &o, &counts, &err));
  EXPECT_EQ(o.records, (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(o.name, "cust.cdx RICH");
  EXPECT_EQ(counts.lacking, 0);
}

// A damaged tag is named in the list and refused as an order with its one
// message; the table's other tags still read.
TEST(TableIndexes, DamagedTagsAreNamedAndRefused) {
  const std::string dir = freshDir("damaged");
  table::Table t;
  table::readTableHeader(t, makeTableIn(dir));
  testix::TagSpec a = nameTag(Format::cdx, {{"ADAMS", 2}, {"BAKER", 3}});
  a.name = "CUSTNO";
  testix::TagSpec b = nameTag(Format::cdx, {{"COLE", 4}});
  b.name = "OTHER";
  std::string image = testix::writeIndex(Format::cdx, {a, b}, 3);
  // CUSTNO's header is at 1024 and its only page right after it.
  std::fill(image.begin() + 2048, image.begin() + 2560, '\xFF');
  put(dir + "cust.cdx", image);
  table::openIndexes(t);
  ASSERT_EQ(t.indexes.size(), 1u);
  const std::vector<std::string> lines = table::indexLines(t);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "   cust.cdx: tag CUSTNO: damaged page at byte 2048");
  table::IndexTag it;
  std::string err;
  EXPECT_FALSE(table::findIndexTag(t, "custno", &it, &err));
  EXPECT_EQ(err, "cust.cdx: tag CUSTNO: damaged page at byte 2048");
  EXPECT_TRUE(table::findIndexTag(t, "other", &it, &err));
  EXPECT_EQ(table::indexTags(t).size(), 1u);
}

}  // namespace
