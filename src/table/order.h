// An order of rows: which record each row of a view shows. The views, the
// printer and the viewer's searches reach records through an order, so a
// sorted, filtered or indexed view changes the order and no view code.
//
// The natural order is the identity, row r is record r, and holds no list: it
// costs nothing whatever the table's size. Any other order is a list of record
// numbers, four bytes a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace table {

struct Order {
  std::vector<uint32_t> records;  // records[r - 1]: the record of row r; empty in the natural order
  int64_t rows = -1;              // rows of a list order; -1: natural (as many as the table holds)
  std::string name;               // what the status line calls it; empty in the natural order

  bool natural() const { return rows < 0; }
};

// The rows of `o` over a table that holds `records` records.
inline int64_t rowCount(const Order& o, int64_t records) { return o.natural() ? records : o.rows; }

// The record that row `row` shows (1 <= row <= rowCount).
inline int64_t recordOf(const Order& o, int64_t row) {
  return o.natural() ? row : static_cast<int64_t>(o.records[static_cast<size_t>(row - 1)]);
}

// The first row from row `from` on (1 <= from) that shows record `record`, or 0
// when none does. Constant time in the natural order, a walk of the list
// otherwise.
int64_t rowOf(const Order& o, int64_t record, int64_t from = 1);

// An order of the rows listed (each a record number from 1), named `name`.
Order listOrder(std::vector<uint32_t> records, std::string name);

}  // namespace table
