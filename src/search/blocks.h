// One block of the search's walk: the scan for text 1's occurrences and the
// decision at each of them (range, text 2, stop test). The walk (search/driver)
// takes these steps itself, polling the keyboard between them; the workers
// (search/workers) take the same steps over blocks ahead of the walk. Nothing
// here touches the shared state, the terminal or the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/scanner.h"

namespace search {

struct RegexTerms;  // search/regexscan

// What one search looks for, fixed while it runs.
struct SearchTerms {
  std::string_view pattern1;  // text 1 in match form; empty: every record in turn
  std::string_view pattern2;  // text 2 in match form; empty: none asked for
  bool ignoreCase = true;     // every block byte compared in its fold (the code page's)
  const codepage::CaseFold* fold = nullptr;  // that fold; null: codepage::caseFold(), the one in force
  bool skipDeleted = false;   // a record whose flag is '*' is no hit
  size_t fieldFrom = 0;       // with fieldTo above 0: the record positions fieldFrom ... fieldTo - 1
  size_t fieldTo = 0;         // hold every byte of each text's occurrence; 0: any position
  int64_t recordLength = 1;   // bytes of one record, > 0
  int32_t lastRecord = 0;     // the last record that can be a hit (within the records held)
  int64_t endOffset = 0;      // a rejected occurrence past this ends the search
  ScanPattern scan1;          // pattern1 made ready for the scan (prepareTerms)
  ScanPattern scan2;          // pattern2 made ready for the scan
  const RegexTerms* regex = nullptr;  // the texts are regular expressions (their sources in
                                      // pattern1 and pattern2): these, matched value by value
};

// Makes the terms' texts ready for the scan, once per search (the fold is read
// here: with t.fold null, on the thread that owns the one in force).
// REQUIRES: before scanNext, examine or summarizeBlock with these terms, and
// again after the texts or the case mode change.
void prepareTerms(SearchTerms& t);

// Where the walk has got to: the values it leaves in the search state.
struct WalkMarks {
  int64_t hit1Offset = 0;     // record-area offset of the last text-1 occurrence examined
  int32_t currentRecord = 1;  // its record
  int64_t hit2Offset = 0;     // text 2's offset in the hit record
  int32_t hit1Length = 0;     // the bytes of text 1's occurrence (a regular expression's match; in UTF-8
  int32_t hit2Length = 0;     // text a case-blind one may differ from the match form's), of text 2's
};

// One block and how far its examination has got. The block's bytes are only read.
struct BlockCursor {
  const unsigned char* bytes = nullptr;  // the block's first byte
  size_t fill = 0;                       // bytes of the file in the block
  int64_t start = 0;                     // record-area offset of bytes[0], a record's start
  uint16_t scanPos = noHit;              // the last occurrence examined; noHit before the first
  uint16_t scanLength = 0;               // regular expressions: the bytes of the match at scanPos
  size_t lackingRecord = SIZE_MAX;       // block index of the record known to lack text 2
};

// The verdict on the occurrence at scanPos.
enum class Verdict {
  hit,       // the hit: the search ends with it
  rejected,  // not a hit; the walk looks on from the byte after it
  failed,    // not a hit, and past endOffset: the search fails
};

// Sets `c` to a fresh block of `fill` bytes at record-area offset `start`.
void startBlock(BlockCursor& c, const unsigned char* bytes, size_t fill, int64_t start);

// Moves scanPos to the next occurrence of text 1 that begins after it in the
// block (the first of the block when scanPos is noHit), or to noHit when the
// block holds no further one (findInBlock: all of an occurrence's bytes in the
// block, compared folded when case-blind). An empty text 1 takes the next
// record's second byte instead (its only byte, the flag, for 1-byte records).
// Regex terms take scanRegexNext's steps instead (search/regexscan), and
// examine examineRegex's.
// REQUIRES: c.fill > 0.
void scanNext(BlockCursor& c, const SearchTerms& t);

// Decides the occurrence at scanPos and writes it into `m`: hit1Offset,
// hit1Length and currentRecord always, hit2Offset and hit2Length on a hit with
// a text 2 (an occurrence's length is its stored bytes, occurrenceLength). A hit is an
// occurrence that ends inside its record, whose record (its own 64-bit number,
// not the capped currentRecord) is not after lastRecord, is not deleted when
// skipDeleted, and holds text 2 (all its bytes inside the record) when there is
// one; a text across a field boundary inside a record is found. With a field
// (fieldTo above 0), an occurrence of text 1 not wholly inside the record
// positions fieldFrom ... fieldTo - 1 is rejected, and text 2 must lie wholly
// inside them too. Each record of the block is scanned for text 2 at most once, however many
// occurrences of text 1 it holds. REQUIRES: c.scanPos != noHit.
Verdict examine(BlockCursor& c, const SearchTerms& t, WalkMarks& m);

// The record of record-area offset `offset` (at most table::maxRecordNumber).
int32_t recordAt(int64_t offset, int64_t recordLength);

// Sets m.hit1Offset to the occurrence at record-area offset `offset` and
// m.currentRecord to its record (recordAt), as examine does for each one.
void markOccurrence(int64_t offset, int64_t recordLength, WalkMarks& m);

// What a whole block comes to, worked out in one go without a keyboard poll.
struct BlockSummary {
  bool decides = false;       // an occurrence in it is a hit or fails the search
  bool examined = false;      // it holds occurrences, all rejected (when !decides)
  uint16_t lastPos = noHit;   // the last of them (when examined)
};

// Takes every step of the block from its start, as the walk would.
// REQUIRES: c fresh from startBlock, c.fill > 0.
BlockSummary summarizeBlock(BlockCursor& c, const SearchTerms& t);

}  // namespace search
