#include "search/workers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/pool.h"
#include "search/blocks.h"
#include "support/dbf.h"

namespace {

// The workers' results are what summarizeBlock says of the same bytes, block for
// block, whatever the number of workers and however the walk takes its own
// blocks, for runs that end early and runs started again at once; also when
// the walk examines every block itself whose result is not in at once (as it
// does when a worker is held up), racing the workers that have them.
TEST(Workers, ResultsAreThoseOfTheBlocksInOrder) {
  std::mt19937 rng(77);
  const size_t blockSize = 4000;  // 40 records of 100 bytes
  std::string records(blockSize * 90 + 1234, '.');
  for (int i = 0; i < 60; ++i) records.replace(rng() % (records.size() - 3), 3, "key");
  for (int i = 0; i < 20; ++i) records.replace(rng() % (records.size() - 3), 3, "two");
  const std::string header(33, 'H');
  const std::string path = testdbf::writeFile("workers.dbf", header + records);
  files::TableFile file;
  files::openTableFile(file, path);

  search::SearchTerms terms;
  terms.pattern1 = "KEY";
  terms.pattern2 = "TWO";
  terms.ignoreCase = true;
  terms.recordLength = 100;
  terms.lastRecord = 3000;
  terms.endOffset = 1 << 30;
  search::prepareTerms(terms);
  const size_t blocks = records.size() / blockSize + 1;  // the last one short

  pool::Pool workers(search::maxSearchThreads);
  const struct {
    int threads;
    int64_t late;  // the walk's wait for a late result: -1 the default
  } ways[] = {{2, -1}, {3, -1}, {8, -1}, {16, -1}, {2, -1}, {2, 0}, {3, 0}, {8, 0}, {16, 0}};
  for (const auto& [threads, late] : ways) {
    search::setLateWait(late);
    search::setSearchThreads(threads);
    EXPECT_EQ(search::searchThreads(), threads);
    for (int run = 0; run < 6; ++run) {
      const size_t first = rng() % 10;  // the run's block 0 is this block of the table
      const size_t until = run % 2 ? blocks - first : 1 + rng() % (blocks - first);  // runs that stop early
      // The walk's own blocks read, or taken from windows smaller than a block's
      // run or larger than the table.
      const size_t window = run % 3 == 0 ? 0 : run % 3 == 1 ? 9000 : size_t{8} << 20;
      const search::AheadRunPtr ahead = search::startScanAhead(
          workers, threads, file, 33, static_cast<int64_t>(first * blockSize), blockSize, terms, window);
      ASSERT_TRUE(ahead) << "late wait " << late;
      for (size_t k = 0; k < until; ++k) {
        const size_t at = (first + k) * blockSize;
        const size_t fill = std::min(blockSize, records.size() - at);
        search::BlockCursor c;
        search::startBlock(c, reinterpret_cast<const unsigned char*>(records.data()) + at, fill,
                           static_cast<int64_t>(at));
        const search::BlockSummary want = search::summarizeBlock(c, terms);
        const search::AheadResult got = search::takeAhead(*ahead, static_cast<uint32_t>(k));
        ASSERT_EQ(got.error, 0);
        ASSERT_EQ(got.fill, fill) << threads << " workers, block " << first + k;
        EXPECT_EQ(got.summary.decides, want.decides) << threads << " workers, block " << first + k;
        EXPECT_EQ(got.summary.examined, want.examined) << threads << " workers, block " << first + k;
        EXPECT_EQ(got.summary.lastPos, want.lastPos) << threads << " workers, block " << first + k;
      }
      search::stopScanAhead(*ahead);
      search::stopScanAhead(*ahead);  // ended: nothing happens
    }
  }
  pool::stop(workers);
  search::setLateWait(-1);
  search::setSearchThreads(0);
  EXPECT_GE(search::searchThreads(), 1);
  EXPECT_LE(search::searchThreads(), search::maxSearchThreads);
  files::closeTableFile(file);
}

}  // namespace
