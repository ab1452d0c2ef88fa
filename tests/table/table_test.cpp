/*
 * Writes small tables and memo files to disk, then reads them back through the table and memo
 * calls. Both tests read a header first, then open the table or just its memo file, and after that
 * fetch fields or memos. The first test interleaves calls on two tables to expose state shared
 * between them; the second has eight threads read memos through one open table.
 */
#include "table/table.h"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf.h"
#include "support/memo.h"

namespace {

using testdbf::FieldSpec;
using testdbf::makeTable;
using testdbf::writeFile;

// Two tables open at once keep their own header, buffer, file and memo file:
// reading a page of one leaves the other's record buffer and memos alone.
TEST(Table, TwoTablesOpenAtOnceKeepTheirOwnState) {
  const testmemo::MemoImage memos = testmemo::makeDbt3({{"first memo"}, {"second memo"}});
  // NAME is padded to its six characters by hand, because a record here is its fields' bytes run
  // together. NOTES holds the digits of the memo's block.
  const std::string withMemo = makeTable({{"NAME", 'C', 6}, {"NOTES", 'M', 10}},
                                         {"alice " + testmemo::digits(memos.blocks[0]),
                                          "bob   " + testmemo::digits(memos.blocks[1])});
  std::string image = withMemo;
  image[0] = static_cast<char>(0x83);  // dBASE III with memo
  writeFile("pair-a.dbt", memos.bytes);
  table::Table a, b;
  table::readTableHeader(a, writeFile("pair-a.dbf", image));
  table::readTableHeader(b, writeFile("pair-b.dbf", makeTable({{"CITY", 'C', 8}, {"ZIP", 'N', 5}},
                                                              {"Austin  78701", "Boston  02101", "Chicago 60601"})));
  table::openTable(a, 25, 80);
  table::openTable(b, 25, 80);
  ASSERT_EQ(a.tableInfo().fieldCount, 2);
  ASSERT_EQ(b.tableInfo().fieldCount, 2);
  EXPECT_EQ(a.recordsHeld(), 2);
  EXPECT_EQ(b.recordsHeld(), 3);
  EXPECT_TRUE(a.hasMemoFields());
  EXPECT_FALSE(b.hasMemoFields());
  EXPECT_EQ(a.memo.state, memo::FileState::open);
  EXPECT_EQ(b.memo.state, memo::FileState::absent);

  // Both pages are read before the checks, so a buffer in common would show b's bytes in a's
  // field.
  table::readPage(a, 2, 1);
  table::readPage(b, 3, 1);
  EXPECT_EQ(table::fieldBytes(a, 1), "bob   ");
  EXPECT_EQ(table::fieldBytes(b, 1), "Chicago ");
  EXPECT_EQ(table::fieldBytes(b, 2), "60601");
  unsigned char text[32];
  const memo::Memo m = table::memoOfField(a, 2);
  ASSERT_EQ(m.status, memo::Status::ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), memo::readMemo(m, 0, text, sizeof text)), "second memo");

  // Closing one leaves the other readable.
  table::closeTable(b);
  EXPECT_EQ(b.tableFile().fd, -1);
  table::readPage(a, 1, 1);
  EXPECT_EQ(table::fieldBytes(a, 1), "alice ");
}

// Memo reads go by position, so threads may read one table's memos at once.
TEST(Table, MemosReadFromManyThreadsAtOnce) {
  std::vector<testmemo::MemoSpec> specs;
  // Memo i is 100 + i copies of one letter: memo 3 is 103 times 'd'. A mixed-up read shows in the
  // length or the first byte.
  for (int i = 0; i < 8; ++i) specs.push_back({std::string(100 + i, static_cast<char>('a' + i))});
  const testmemo::MemoImage memos = testmemo::makeDbt3(specs);  // sizes counted and kept
  std::vector<std::string> records;
  for (int i = 0; i < 8; ++i) records.push_back(testmemo::digits(memos.blocks[static_cast<size_t>(i)]));
  writeFile("threads.dbt", memos.bytes);
  table::Table t;
  std::string image = makeTable({{"NOTES", 'M', 10}}, records);
  image[0] = static_cast<char>(0x83);
  table::readTableHeader(t, writeFile("threads.dbf", image));
  table::openMemo(t);
  std::vector<std::thread> threads;
  // Thread k writes only wrong[k], so the counts need no lock.
  std::vector<int> wrong(8, 0);
  for (int k = 0; k < 8; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 200; ++round) {
        // The threads start on different memos and move round: thread 3 in round 6 reads memo 1.
        const int i = (k + round) % 8;
        const std::string digits = testmemo::digits(memos.blocks[static_cast<size_t>(i)]);
        const memo::Memo m = memo::locateMemo(t.memo, reinterpret_cast<const unsigned char*>(digits.data()),
                                              digits.size(), 'M');
        std::vector<unsigned char> text(256);
        const size_t n = memo::readMemo(m, 0, text.data(), text.size());
        if (n != static_cast<size_t>(100 + i) || text[0] != 'a' + i || memo::memoSize(m) != 100 + i) ++wrong[k];
      }
    });
  }
  // The threads hold this test's locals by reference, so they must end before the counts are read.
  for (std::thread& th : threads) th.join();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(wrong[static_cast<size_t>(k)], 0) << "thread " << k;
}

}  // namespace
