// The search driver: walks the open table in blocks of whole records and finds
// the next record that holds search text 1 and, when it is given, search text 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/casefold.h"
#include "table/table.h"

namespace search {

struct Regex;  // search/regex

// How the walk reads its blocks. The first `readBlocks` blocks of each search
// are read into the record buffer (table::readBlockAt) by the walk; the rest are
// examined by the workers when there is more than one search thread, else read
// in place from a read-only mapping of the table, `windowBytes` of the file at a
// time (0: never map). A table that cannot be mapped is read block by block.
// The results are the same every way; tests and benchmarks choose other ways.
struct BlockReading {
  size_t readBlocks = 8;                 // a search that ends within 512 KiB costs no worker and no mapping
  size_t windowBytes = size_t{8} << 20;  // mapped at a time
};

// What one search looks for and where: the texts in match form, the case mode,
// the deleted records and the range of records that can be hits.
struct Query {
  std::string pattern1;      // text 1, match form; empty: every record in turn
  std::string pattern2;      // text 2, match form; empty: none asked for
  bool ignoreCase = true;    // compare in the fold of the table's code page:
  const codepage::CaseFold* fold = nullptr;  // this one (codepage::makeCaseFold); null: the one in force
  bool skipDeleted = false;  // a deleted record (flag '*') is never a hit
  int field = 0;             // the field whose bytes a hit's texts must lie in (1..fieldCount); 0: any bytes
  bool memos = false;        // the text of the record's memos counts too (search/memosearch)
  int32_t firstRecord = 1;   // first record of a new search
  int32_t lastRecord = 0;    // last record that can be a hit
  BlockReading reading;      // how the blocks are read
  const Regex* regex1 = nullptr;  // text 1 as a regular expression (pattern1 its source), or null
  const Regex* regex2 = nullptr;  // text 2 as one, with regex1; null for none
  std::function<void(double)> progress;  // when set, called on the searching thread at its keyboard
                                         // polls, at most once every few MiB or 256 rows, with the
                                         // part of its walk done (0 to 1): the viewer's bar
  bool alone = false;        // the calling thread alone, no thread of the worker pool: for a
                             // search that runs as a job of the pool itself
};

// Where a search is or ended: a record and the offsets of the occurrences there.
struct Position {
  int32_t record = 1;       // the record of the last text-1 occurrence examined
  int64_t hit1Offset = 0;   // record-area offset of that occurrence
  int64_t hit2Offset = 0;   // record-area offset of text 2 in the last hit record
  int32_t hit1Length = 0;   // the bytes of that text-1 occurrence (a regular expression's match; in
  int32_t hit2Length = 0;   // UTF-8 text a case-blind one may differ from the match form's); of text 2's
};

enum class Status {
  hit,       // a record holds what the query asks for: `at` is it
  notFound,  // the range holds no further hit: `at` is where the walk last looked
  stopped,   // Esc was pressed: `at` is as far as the walk got
};

// Where a text of a hit lies in a memo's text.
struct MemoMark {
  int field = 0;        // the memo field (1..fieldCount); 0: the text is not in a memo
  int64_t offset = 0;   // text position of its first byte in that field's memo
  size_t length = 0;    // its bytes
};

// What a search came to.
struct Outcome {
  Status status = Status::notFound;
  Position at;          // see Status
  int64_t row = 0;      // the row of `at` in the order searched (findInOrder); its record in find
  int keyTyped = -1;    // the last key other than Esc read while the keyboard was polled, -1 for none
  MemoMark memo1;       // a hit with text 1 in a memo's text only: where (hit1Offset then marks no byte)
  MemoMark memo2;       // the same for text 2
};

// Runs one search of table `t` for `q`. continueSearch false: a new search
// from record q.firstRecord (the walk starts from record 1, hit1Offset 0, with
// from.hit2Offset); true: from the record after from.record, with from's offsets.
// Blocks of t.searchBlockSize() bytes are taken one after another from
// there, without overlap; in each, the occurrences of pattern1 are examined in
// file order (case-blind when ignoreCase, every block byte compared in the fold
// of the table's code page). At each occurrence, hit1Offset := its record-area
// offset (64-bit) and record := its record; the first one that ends inside its
// record, whose record is not after lastRecord (nor after t.recordLimit(), the
// records the table holds), is not deleted (flag '*') when skipDeleted, and
// also holds pattern2 (all its bytes inside the record) when pattern2 is not
// empty, is the hit (with a text 2,
// hit2Offset := text 2's offset in that record). With a field, an occurrence of
// either text counts only when all its bytes lie inside that field's bytes of
// its record (a field past the record's length counts as none: nothing is
// found). An occurrence needs all
// its bytes inside its block, so a text that runs on from the last record of a
// block into the next block is not found. The search fails (notFound) when
// hit1Offset passes headerLength + (lastRecord - 1) * recordLength after a
// block, or at the end of the file; a table whose records hold no bytes fails
// at once, at `from`.
// An empty pattern1 stops at every record in turn, whatever the record length:
// the occurrences are the records' second bytes (the flag itself for records of
// 1 byte) that the file holds, so the hit is the first record of the walk that
// passes the tests above. The table's block bytes are only read, never changed.
// With more than one search thread (search::setSearchThreads) and a worker pool
// (search::setWorkerPool), unless q.alone, the blocks after
// the first ones are examined ahead by worker threads; the results are exactly
// those of the walk alone, and the block of the hit is in the record buffer
// afterwards. No worker is at work once find returns.
// The keyboard is polled after every text-1 scan the walk makes and after every
// block a worker examined (at least once a block): a key waiting is read; Esc
// stops the search at once; any other key is kept in keyTyped and the search
// goes on.
// A failed read is fatal (files::fatalError), as is a table file that shrinks
// under the search, however it is read: a block shorter than the records the
// table held when its header was read (when that was measured, fileRecords) is
// the read error EIO of the table; a table never measured ends the search where
// its file ends.
// With regex1 the texts are regular expressions (search/regex), matched value
// by value (search/regexscan: each field that holds text, a number, a date or
// a logical, its trailing blanks cut; with a field, that field alone): text
// 1's occurrence in a record is its first match there, in field order
// (hit1Length its bytes), and with regex2 the record must match text 2 too
// (hit2Offset and hit2Length its match). The tests above hold for them
// otherwise.
// With q.memos the text of the record's memos counts too, and the search is
// search::findWithMemos (search/memosearch) whenever memoSearchApplies.
// REQUIRES: the table open (table::openTable) with its search block size worked
// out (table::computeSearchBlockSize), and pattern1 empty only when pattern2 is
// empty too; regex1 null when pattern1 is empty, regex2 set only with regex1.
Outcome find(table::Table& t, const Query& q, bool continueSearch, const Position& from);

// The same search through the rows of order `o`: the first row from row 1 (or,
// continued, from the row after `fromRow`) whose record lies in the query's
// range, is not deleted when skipDeleted, and holds text 1 (and text 2, its
// first byte inside the record), examined as find examines a block of that one
// record. `at` is the record of the last row looked at, `row` that row. The
// keyboard is polled after every row, as find polls. In the natural order it is
// find itself.
// REQUIRES: as find; every record of `o` within t.recordLimit().
Outcome findInOrder(table::Table& t, const Query& q, const table::Order& o, bool continueSearch,
                    int64_t fromRow, const Position& from);

// A search's walk kept between its hits (search/driver).
struct CursorWalk;
struct EndCursorWalk {
  void operator()(CursorWalk* walk) const;
};

// A natural-order search that goes on from hit to hit: between them it keeps
// its walk and the block of its last hit. Made empty; one per search, used on
// one thread at a time.
struct Cursor {
  std::unique_ptr<CursorWalk, EndCursorWalk> walk;  // null before the first search
};

// find through cursor `c`: the same outcome as find(t, q, continueSearch,
// from), at the cost of one walk over the table for a run of searches from
// hit to hit instead of a fresh block per hit. A new search (continueSearch
// false) starts the cursor afresh; a continued one from the cursor's last hit
// goes on in that hit's block from the end of its record, then in the blocks
// after it, taken as find takes them. One continued from anywhere else, and
// every search of memos, is find's. The keyboard is polled as find polls it.
// REQUIRES: as find; t and q (its texts, which the cursor refers to) the same
// and unchanged for every search of one cursor.
Outcome findNext(table::Table& t, const Query& q, Cursor& c, bool continueSearch, const Position& from);

// The bytes of the record of c's last hit as its walk read them (fewer than a
// record at the end of the file), when the cursor keeps that hit's block: its
// last search was a hit of its own walk. Null otherwise.
const unsigned char* keptRecord(const Cursor& c, size_t* size);

}  // namespace search
