// The search with memo text: a record is a hit when text 1 (and text 2, when
// there is one) lies in its own bytes or in the text of one of its memos, each
// text wherever it is (text 1 in a field and text 2 in a memo, or both in two
// different memos). The driver (search::find, search::findInOrder) hands a
// query with `memos` set here when memoSearchApplies.
//
// The records are taken in runs of consecutive rows; for each run the memo
// fields' block numbers are read from its records, sorted by their place in the
// memo file and read in large pieces (a memo file written in record order is
// read straight through), and every memo's text is scanned where it lies in
// them, by the block scanner with the fold of the code page in force. Runs are
// examined on the worker pool, and their results taken in row order, so the hit
// is the same for any number of threads.
//
// A memo's text is the one the memo window shows (table/memo): up to its
// terminator, its stored length, memo::maxMemoText bytes or the file's end.
// Nothing in the memo file is trusted: a field that points nowhere, a damaged
// block or a length past the file's end is a memo that holds nothing, never a
// failure, and a memo file that is missing or unreadable holds no text.
#pragma once

#include <cstdint>

#include "search/driver.h"
#include "table/order.h"
#include "table/table.h"

namespace search {

// The record-area offset a hit gets for a text that lies only in a memo: no
// byte of any record is at or after it within a text's length.
constexpr int64_t offsetInNoRecord = INT64_MIN / 4;

// True when the search of `q` over `t` is to look into memo text: q.memos, a
// text 1, a memo file open, and a text memo field (type M) among the fields
// searched (every field when q.field is 0, else q.field itself). Otherwise the
// memos can add no hit and the search is the plain one.
bool memoSearchApplies(const table::Table& t, const Query& q);

// The search of find (o natural: rows are records) and findInOrder with memo
// text. The first row from the start (new: row 1 of a list order, record
// q.firstRecord in the natural order; continued: the row after fromRow, the
// record after from.record) whose record lies in q's range (and the records the
// table holds), is not deleted when skipDeleted, and holds text 1 and, when
// there is one, text 2, each either
//  - in the record's own bytes as find examines them (text 2 too wholly inside
//    the record), when q.field is 0, or
//  - in the text of one of the record's text memos (q.field, when it is a memo
//    field, is the only memo searched, and the record's bytes are not),
// is the hit. With regular expressions (q.regex1, and regex2 with a text 2)
// "holds" is "matches": the record's values as find matches them, and a memo's
// text whole (search/regex), the first match the occurrence, hit1Length and
// hit2Length and the marks' lengths its bytes. On a hit `at` is its record; hit1Offset is text 1's record-area
// offset when it lies in the record's bytes, else offsetInNoRecord and memo1
// says where it lies (the first memo field holding it, its first occurrence);
// the same for text 2 with hit2Offset and memo2 (hit2Offset as `from` gave it
// when there is no text 2). notFound and stopped leave `at` (and `row`) on the
// last row examined, offsets offsetInNoRecord. The keyboard is polled between
// runs of rows, as find polls: Esc stops, another key is kept in keyTyped.
// A failed or short read of the table is fatal (files::fatalError), as in find;
// memo file reads never are.
// REQUIRES: memoSearchApplies(t, q); t open as find requires; a list order's
// records within t.recordLimit().
Outcome findWithMemos(table::Table& t, const Query& q, const table::Order& o, bool continueSearch,
                      int64_t fromRow, const Position& from);

}  // namespace search
