#include "table/order.h"

#include <gtest/gtest.h>

#include "support/dbf.h"
#include "table/table.h"

namespace {

TEST(Order, TheNaturalOrderIsTheIdentityAndAListIsItsRecords) {
  const table::Order natural;
  EXPECT_TRUE(natural.natural());
  EXPECT_EQ(table::rowCount(natural, 5), 5);
  for (int64_t r : {1, 2, 5, 2147483647}) {
    EXPECT_EQ(table::recordOf(natural, r), r);
    EXPECT_EQ(table::rowOf(natural, r), r);
  }
  EXPECT_EQ(table::rowOf(natural, 3, 4), 0);  // from row 4 on no row shows record 3

  const table::Order list = table::listOrder({4, 2, 4, 1}, "test");
  EXPECT_FALSE(list.natural());
  EXPECT_EQ(table::rowCount(list, 5), 4);
  EXPECT_EQ(table::recordOf(list, 1), 4);
  EXPECT_EQ(table::recordOf(list, 4), 1);
  EXPECT_EQ(table::rowOf(list, 4), 1);
  EXPECT_EQ(table::rowOf(list, 4, 2), 3);
  EXPECT_EQ(table::rowOf(list, 3), 0);
}

// A page of a list order holds each row's record in its place, blanks after
// the last row; in the natural order it is the page of records.
TEST(Order, RowsReadThroughAnOrder) {
  table::Table t;
  table::readTableHeader(t, testdbf::writeFile("order.dbf", testdbf::makeTable({{"N", 'C', 3}},
                                                                               {"one", "two", "six"})));
  table::openTable(t, 25, 80);
  const auto row = [&](int i) { return std::string(reinterpret_cast<char*>(t.recordBuffer()) + 4 * i, 4); };
  table::readRows(t, table::listOrder({3, 1}, "test"), 1, 3);
  EXPECT_EQ(row(0), " six");
  EXPECT_EQ(row(1), " one");
  EXPECT_EQ(row(2), "    ");
  EXPECT_EQ(t.bufferFill(), 8u);
  table::readRows(t, table::Order{}, 2, 2);
  EXPECT_EQ(row(0), " two");
  EXPECT_EQ(row(1), " six");
}

}  // namespace
