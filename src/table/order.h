// An order of rows: which record each row of a view shows. The views, the
// printer and the viewer's searches reach records through an order, so a
// sorted, filtered or indexed view changes the order and no view code.
//
// The natural order is the identity, row r is record r, and holds no list: it
// costs nothing whatever the table's size. Any other order is a list of record
// numbers, four bytes a row.
//
// A walked order (an index order being read, table/indexwalk.h) has its rows
// come from a walk of the index's leaf pages while it is shown: a row is read
// when it is first asked for, or sooner by a worker that walks on. The
// functions below wait for the rows they need (recordOf and rowsUpTo only as
// far as their row, rowCount for the whole walk; rowCountNow never), so a
// walked order serves every caller that goes through them. `records` and
// `rows` stay empty until settleWalk hands the walk over: from then on it is a
// list order like any other. Code that reads `records` or `rows` directly
// settles the order first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace table {

struct IndexWalk;  // table/indexwalk.h

struct Order {
  std::vector<uint32_t> records;     // records[r - 1]: the record of row r; empty in the natural order
  int64_t rows = -1;                 // rows of a list order; -1: natural (as many as the table holds)
  std::string name;                  // what the status line calls it; empty in the natural order
  std::shared_ptr<IndexWalk> walk;   // a walked order's walk until it is handed over; null otherwise

  bool natural() const { return rows < 0 && !walk; }
};

// ---- A walked order's rows (table/indexwalk.cpp) ----------------------------------
// Row `row` (1 <= row) once read: waits for it (or walks to it); 0 when the walk
// ended before it.
int64_t walkRecord(IndexWalk& w, int64_t row);
// min(want, rows of the walk), walking no further than row `want`.
int64_t walkRowsUpTo(IndexWalk& w, int64_t want);
// The rows read so far, without waiting.
int64_t walkRowsNow(const IndexWalk& w);

// The rows of `o` over a table that holds `records` records (a walked order's
// whole count: waits for its walk).
inline int64_t rowCount(const Order& o, int64_t records) {
  if (o.walk) return walkRowsUpTo(*o.walk, INT64_MAX);
  return o.natural() ? records : o.rows;
}

// min(want, rowCount(o, records)); a walked order is read only up to row `want`.
inline int64_t rowsUpTo(const Order& o, int64_t records, int64_t want) {
  if (o.walk) return walkRowsUpTo(*o.walk, want);
  const int64_t all = o.natural() ? records : o.rows;
  return want < all ? want : all;
}

// rowCount as a status line shows it on a page from row `pageEnd` back: for a
// walked order, the rows read so far (those up to pageEnd read first), without
// waiting for the rest.
inline int64_t rowCountShown(const Order& o, int64_t records, int64_t pageEnd) {
  if (!o.walk) return o.natural() ? records : o.rows;
  walkRowsUpTo(*o.walk, pageEnd);
  return walkRowsNow(*o.walk);
}

// The record that row `row` shows (1 <= row <= rowCount).
inline int64_t recordOf(const Order& o, int64_t row) {
  if (o.walk) return walkRecord(*o.walk, row);
  return o.natural() ? row : static_cast<int64_t>(o.records[static_cast<size_t>(row - 1)]);
}

// The first row from row `from` on (1 <= from) that shows record `record`, or 0
// when none does. Constant time in the natural order, a walk of the list
// otherwise.
int64_t rowOf(const Order& o, int64_t record, int64_t from = 1);

// An order of the rows listed (each a record number from 1), named `name`.
Order listOrder(std::vector<uint32_t> records, std::string name);

}  // namespace table
