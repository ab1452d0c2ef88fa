/*
 * Finds the row that shows a record in a natural, walked or list order, and builds list orders.
 */
#include "table/order.h"

#include <utility>

namespace table {

int64_t rowOf(const Order& o, int64_t record, int64_t from) {
  if (o.natural()) return record >= from ? record : 0;
  if (o.walk) {
    // Once the walk has ended, walkRowsUpTo falls short of r and stops the loop.
    for (int64_t r = from < 1 ? 1 : from; walkRowsUpTo(*o.walk, r) == r; ++r)
      if (walkRecord(*o.walk, r) == record) return r;
    return 0;
  }
  for (int64_t r = from < 1 ? 1 : from; r <= o.rows; ++r)
    if (static_cast<int64_t>(o.records[static_cast<size_t>(r - 1)]) == record) return r;
  return 0;
}

Order listOrder(std::vector<uint32_t> records, std::string name) {
  Order o;
  // Must precede the move, which empties records.
  o.rows = static_cast<int64_t>(records.size());
  o.records = std::move(records);
  o.name = std::move(name);
  return o;
}

}  // namespace table
