// One table's search as the batch modes run it, held as a value: the table,
// the code page its text is in and the folds of that page, the order of its
// rows and the range, the query with its compiled patterns, and where the last
// hit is. Nothing in it is the viewer's or the process's, so that tables of
// different code pages can be searched at once on different threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/casefold.h"
#include "platform/codepage.h"
#include "platform/pool.h"
#include "search/driver.h"
#include "search/regex.h"
#include "table/arrange.h"
#include "table/order.h"
#include "table/table.h"
#include "table/typed.h"

namespace batch {

struct FindRequest;  // app/batch

// A table's search and what it has come to. Made empty, filled by
// readSearch; never copied (it holds the open table).
struct TableSearch {
  table::Table table;               // the table
  codepage::Page page;              // the code page its text is in (its own choice or --codepage)
  codepage::CaseFold fold{};        // the search's case fold in that page
  table::TextFold textFold;         // the fold --where and --sort compare text in
  table::Order order;               // its rows: the file's, an index's (--order), or arranged
  search::Query query;              // the texts in match form, case mode, range, field, memos
  search::RegexPtr regex1;          // with -P: text 1 compiled for the page
  search::RegexPtr regex2;          // and text 2
  int64_t row = 1;                  // the row the search stands on (of its last hit)
  search::Position at;              // the offsets of that hit
  search::Cursor cursor;            // the walk of a natural-order search, kept from hit to hit
  bool alone = false;               // a job of the worker pool: no thread of the pool of its own,
                                    // and the fatal status left as the run set it
  std::string* errors = nullptr;    // its lines for standard error; null: written there at once
  TableSearch() = default;
  TableSearch(const TableSearch&) = delete;
  TableSearch& operator=(const TableSearch&) = delete;
};

// Writes one line (its line end included) for standard error: into s.errors,
// or to stderr at once.
void report(TableSearch& s, const std::string& line);

// Reads the header of the request's table into s.table, chooses its code page
// (table::tablesPage; nothing is put in force), and sets the query's texts
// (turned into that page, cut and folded as the viewer's search texts are),
// case mode, deleted records, memos and field, compiling them with -P. False,
// with the error line reported, when the file cannot be a table, a text has a
// character the page lacks, a pattern does not compile or the table has no
// field of the name asked for. A table that cannot be read is fatal (with 2,
// unless s.alone).
bool readSearch(TableSearch& s, const FindRequest& r);

// Reads --where and --sort of the request against the table's fields, in its
// page and fold. False, with the error line reported, when either does not read
// (or --order comes with --sort). REQUIRES: readSearch.
bool readArrangement(TableSearch& s, const FindRequest& r, table::Arrangement& a);

// Puts the order of --order into s.order (the search then walks its rows).
// False, with the one line reported, when the index or tag is not there or is
// damaged. REQUIRES: readSearch. The order outlives the index files, which
// openRange closes.
bool useOrder(TableSearch& s, const FindRequest& r);

// Sets the query's range from the request (clamped as the conditions dialog
// clamps it) and opens the table for the search, from its first row.
// REQUIRES: readSearch, s.table.hasRecords().
void openRange(TableSearch& s, const FindRequest& r);

// Arranges the rows of the range by `a` into s.order (nothing to do for a
// natural arrangement); in an index order the filter goes within it. Runs on
// `workers` (the calling thread alone when null). A read that fails is fatal.
// REQUIRES: openRange.
void arrangeOrder(TableSearch& s, const table::Arrangement& a, pool::Pool* workers);

// Moves the search on to its next hit (its first unless `again`) through
// s.order and reads that record into the record buffer; false when there is
// none more. In the natural order the search goes on through s.cursor, in the
// block of the hit before (search::findNext). REQUIRES: openRange.
bool nextHit(TableSearch& s, bool again);

// The record of the row the search stands on.
int32_t hitRecord(const TableSearch& s);

// The records of s.order's rows that lie in the query's range: the order's own
// list when they all do, else those of them copied into `kept`.
const std::vector<uint32_t>& rowsInRange(const TableSearch& s, std::vector<uint32_t>& kept);

// Counts the range a search goes over as read, for the progress line.
void countRange(const TableSearch& s);

// The threads a job of the batch run takes: as many as a search uses on
// `workers`, or the calling thread alone.
table::Workers jobWorkers(pool::Pool* workers);

// One line for a bad --where or --sort: "virelo: OPTION: MESSAGE" (the
// message's bytes in the table's page). Returns false.
bool badArrangement(TableSearch& s, const char* option, const std::string& message);

}  // namespace batch
