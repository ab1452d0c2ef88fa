// One block of the search's walk.
//
// What. The occurrences of text 1 in a block are taken in file order, each from
// the byte after the one before; at each, hit1Offset and currentRecord are set,
// and the occurrence is the hit when it ends inside its record, its record is
// not after lastRecord, is not deleted when deleted records are skipped, and,
// with a text 2, holds text 2 (all its bytes inside the record). A rejected occurrence past endOffset fails
// the search. An empty text 1 examines one position per record, its second byte
// (its only byte, the flag, when records are 1 byte long), so the walk stops at
// every record whatever the record length. Which occurrence is a hit is decided
// from the block's bytes and the terms alone, so any walk over the same blocks,
// by any thread, gets the same hits.
//
// Why fast. The texts are made ready for the scanner once per search
// (prepareTerms), not at each occurrence. The text-1 scan is the block scanner's, on the block as it lies
// (case-blind scans fold in the registers, the block is never written); the
// range test and the text-2 scan are made only at occurrences. A record rejected
// for lacking text 2 is remembered, so every further occurrence of text 1 in it
// is rejected at once: a record is scanned for text 2 once, not once per
// occurrence, and long records dense with text 1 cost one pass instead of one
// per occurrence. The result is the same, since text 2's scan of a record
// depends on nothing but the record's bytes.
//
// Worst case. Text 1 at every byte: one scanner call per byte (each O(1) past
// its set-up), plus one text-2 scan per record, so linear in the block.
#include "search/blocks.h"

#include <algorithm>

#include "search/regexscan.h"
#include "table/header.h"

namespace search {

void prepareTerms(SearchTerms& t) {
  if (t.regex != nullptr) return prepareRegexTerms(t);
  preparePattern(t.pattern1, t.ignoreCase, t.scan1, t.fold);
  preparePattern(t.pattern2, t.ignoreCase, t.scan2, t.fold);
}

void startBlock(BlockCursor& c, const unsigned char* bytes, size_t fill, int64_t start) {
  c.bytes = bytes;
  c.fill = fill;
  c.start = start;
  c.scanPos = noHit;
  c.lackingRecord = SIZE_MAX;
  c.scanLength = 0;
}

namespace {

// The position an empty text 1 examines next in a block of `fill` bytes, at or
// after `from`: the second byte of the first record that starts there (its first
// byte for 1-byte records). noHit when the block holds no such byte.
uint16_t nextRecordPosition(size_t from, size_t fill, int64_t recordLength) {
  const size_t length = static_cast<size_t>(recordLength);
  const size_t at = (from + length - 1) / length * length + (length > 1 ? 1 : 0);
  return at < fill ? static_cast<uint16_t>(at) : noHit;
}

}  // namespace

void scanNext(BlockCursor& c, const SearchTerms& t) {
  if (t.regex != nullptr) return scanRegexNext(c, t);
  const uint16_t from = static_cast<uint16_t>(c.scanPos + 1);  // noHit + 1 is 0: a fresh block
  if (t.pattern1.empty())
    c.scanPos = nextRecordPosition(from, c.fill, t.recordLength);
  else
    c.scanPos = findPrepared(c.bytes, c.fill, from, t.scan1, from < c.fill ? c.fill - from : 0);
}

int32_t recordAt(int64_t offset, int64_t recordLength) {
  const int64_t r = offset / recordLength + 1;
  return r > table::maxRecordNumber ? table::maxRecordNumber : static_cast<int32_t>(r);
}

void markOccurrence(int64_t offset, int64_t recordLength, WalkMarks& m) {
  m.hit1Offset = offset;
  m.currentRecord = recordAt(offset, recordLength);
}

Verdict examine(BlockCursor& c, const SearchTerms& t, WalkMarks& m) {
  if (t.regex != nullptr) return examineRegex(c, t, m);
  const int64_t offset = c.start + static_cast<int64_t>(c.scanPos);
  markOccurrence(offset, t.recordLength, m);
  const size_t length = static_cast<size_t>(t.recordLength);
  const size_t r0 = c.scanPos / length * length;
  // The range test takes the record itself, not currentRecord: past the largest
  // record number that one stands for every record after it.
  const int64_t record = offset / t.recordLength + 1;
  // A hit lies inside its record: text 1 ends in it and text 2 is found in its bytes alone.
  // Text 1's stored bytes may be more or fewer than its match form's (in UTF-8 text).
  const size_t recordEnd = std::min(r0 + length, c.fill);
  const size_t stored = t.pattern1.empty() ? 1 : occurrenceLength(c.bytes, c.fill, c.scanPos, t.scan1);
  m.hit1Length = t.pattern1.empty() ? 0 : static_cast<int32_t>(stored);
  const bool inside = c.scanPos + stored <= recordEnd;
  // With a field: text 1 wholly inside it (an empty text 1 takes every record).
  const size_t inRecord = c.scanPos - r0;
  const bool inField = t.fieldTo == 0 || t.pattern1.empty() ||
                       (inRecord >= t.fieldFrom && inRecord + stored <= t.fieldTo);
  if (record <= t.lastRecord && inside && inField && !(t.skipDeleted && table::isDeleted(c.bytes[r0]))) {
    if (t.pattern2.empty()) return Verdict::hit;
    if (r0 != c.lackingRecord) {
      // Text 2 wholly inside the record, or inside the field.
      const size_t from = t.fieldTo == 0 ? r0 : std::min(r0 + t.fieldFrom, recordEnd);
      const size_t to = t.fieldTo == 0 ? recordEnd : std::min(r0 + t.fieldTo, recordEnd);
      const uint16_t q = from < to ? findPrepared(c.bytes, to, from, t.scan2, to - from) : noHit;
      if (q != noHit) {
        m.hit2Offset = c.start + q;
        m.hit2Length = static_cast<int32_t>(occurrenceLength(c.bytes, to, q, t.scan2));
        return Verdict::hit;
      }
      c.lackingRecord = r0;
    }
  }
  return m.hit1Offset > t.endOffset ? Verdict::failed : Verdict::rejected;
}

BlockSummary summarizeBlock(BlockCursor& c, const SearchTerms& t) {
  BlockSummary s;
  WalkMarks m;
  for (;;) {
    scanNext(c, t);
    if (c.scanPos == noHit) return s;
    if (examine(c, t, m) != Verdict::rejected) {
      s.decides = true;
      return s;
    }
    s.examined = true;
    s.lastPos = c.scanPos;
  }
}

}  // namespace search
