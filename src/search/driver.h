// The search driver: walks the open table in blocks of whole records and finds
// the next record that holds search text 1 and, when it is given, search text 2.
#pragma once

#include <cstddef>

#include "table/table.h"

namespace search {

// Runs one search with the texts, case mode and range of state::search().
// continueSearch false: a new search from record firstRecord (currentRecord
// becomes 1 and hit1Offset 0 first); true: from the record after currentRecord.
// Blocks of t.searchBlockSize() bytes are taken one after another from
// there, without overlap; in each, the occurrences of pattern1 are examined in
// file order (case-blind when ignoreCase, every block byte compared in the
// table code page's fold, state::caseFold). At each occurrence, hit1Offset :=
// its record-area offset (64-bit) and currentRecord := its record; the first
// one whose record is not after lastRecord (nor after t.recordLimit(), the
// records the table holds), is not deleted (flag '*') when skipDeleted, and
// also holds pattern2 (its first
// byte inside the record) when pattern2 is not empty, is the hit: foundFlag :=
// true and, with a text 2, hit2Offset := text 2's offset in that record. An occurrence needs all
// its bytes inside its block, so a text that runs on from the last record of a
// block into the next block is not found. The search fails when hit1Offset
// passes headerLength + (lastRecord - 1) * recordLength after a block, or at the
// end of the file: foundFlag := false and pattern1 := empty (text1 stays).
// An empty pattern1 stops at every record in turn, whatever the record length:
// the occurrences are the records' second bytes (the flag itself for records of
// 1 byte) that the file holds, so the hit is the first record of the walk that
// passes the tests above. The table's block bytes are only read, never changed.
// With more than one search thread (search::setSearchThreads), the blocks after
// the first ones are examined ahead by worker threads; the results are exactly
// those of the walk alone, and the block of the hit is in the record buffer
// afterwards. No worker is at work once runSearch returns.
// The keyboard is polled after every text-1 scan the walk makes and after every
// block a worker examined (at least once a block): a key waiting is read into
// lastKey; Esc sets lastKey to 0 and returns at once, leaving foundFlag,
// currentRecord and hit1Offset as far as the walk got; any other key stays in
// lastKey and the search goes on.
// A failed read is fatal (files::fatalError), as is a table file that shrinks
// while the search reads it in place; one that shrinks while workers read it
// ends the search where its file ends.
// REQUIRES: the table open (table::openTable) with its search block size worked
// out (table::computeSearchBlockSize), state::tablePath() its path, and
// pattern1 empty only when pattern2 is empty too.
void runSearch(table::Table& t, bool continueSearch);

// How the search reads its blocks, for tests and benchmarks. The first
// `readBlocks` blocks of each search are read into the record buffer
// (table::readBlockAt) by the walk; the rest are examined by the workers when
// there is more than one search thread, else read in place from a read-only
// mapping of the table, `windowBytes` of the file at a time (0: never map). A
// table that cannot be mapped is read block by block. The results are the same
// every way.
void setBlockReading(size_t readBlocks, size_t windowBytes);

// The defaults of setBlockReading.
void resetBlockReading();

}  // namespace search
