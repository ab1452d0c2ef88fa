#include "search/blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "state/state.h"
#include "view/viewstate.h"

namespace {

// A record is looked at for text 2 once per block: once an occurrence of text 1
// in it was turned down for lacking text 2, every further occurrence in the same
// record is turned down without a second scan. The record's bytes are changed
// between the occurrences to show it: text 2 written into the record after its
// first rejection is not seen there, while the next record is scanned afresh.
TEST(Blocks, ARecordIsScannedForText2OncePerBlock) {
  view::resetAll();
  const size_t length = 20;
  // Record 1 holds text 1 three times and no text 2; record 2 text 1 once, no text 2.
  std::string bytes = " KEY KEY KEY ......." " KEY ..............." " ...................";
  ASSERT_EQ(bytes.size(), 3 * length);
  search::SearchTerms t;
  t.pattern1 = "KEY";
  t.pattern2 = "TWO";
  t.ignoreCase = false;
  t.recordLength = static_cast<int64_t>(length);
  t.lastRecord = 3;
  t.endOffset = 1 << 20;
  search::prepareTerms(t);
  auto* b = reinterpret_cast<unsigned char*>(bytes.data());
  search::BlockCursor c;
  search::startBlock(c, b, bytes.size(), 0);
  search::WalkMarks m;

  search::scanNext(c, t);
  ASSERT_EQ(c.scanPos, 1);
  EXPECT_EQ(search::examine(c, t, m), search::Verdict::rejected);
  bytes.replace(13, 3, "TWO");  // record 1 now holds text 2, after its scan
  bytes.replace(length + 13, 3, "TWO");  // and so does record 2, before its scan
  search::scanNext(c, t);
  ASSERT_EQ(c.scanPos, 5);
  EXPECT_EQ(search::examine(c, t, m), search::Verdict::rejected) << "record 1 scanned for text 2 again";
  search::scanNext(c, t);
  ASSERT_EQ(c.scanPos, 9);
  EXPECT_EQ(search::examine(c, t, m), search::Verdict::rejected) << "record 1 scanned for text 2 again";
  search::scanNext(c, t);
  ASSERT_EQ(c.scanPos, length + 1);
  EXPECT_EQ(search::examine(c, t, m), search::Verdict::hit) << "record 2 not scanned for text 2";
  EXPECT_EQ(m.currentRecord, 2);
  EXPECT_EQ(m.hit2Offset, static_cast<int64_t>(length + 13));

  // A fresh block forgets: the same record is scanned again, and now holds text 2.
  search::startBlock(c, b, bytes.size(), 0);
  search::scanNext(c, t);
  EXPECT_EQ(search::examine(c, t, m), search::Verdict::hit);
  EXPECT_EQ(m.currentRecord, 1);
  EXPECT_EQ(m.hit2Offset, 13);
}

}  // namespace
