// The rows a view or a batch run shows when it is sorted, filtered or both:
// the filter first (the rows whose condition holds, in file order), then the
// sort of those rows. What the viewer and the batch modes share, so that both
// show the same rows in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/filter.h"
#include "table/order.h"
#include "table/scan.h"
#include "table/sort.h"

namespace table {

// What to arrange: either part may be absent.
struct Arrangement {
  std::vector<SortField> sort;  // the sort fields; empty: file order
  bool filtered = false;        // `filter` applies
  Filter filter;                // the condition rows must meet
  bool skipDeleted = false;     // deleted records are left out too
  const TextFold* fold = nullptr;  // the fold text keys are sorted in; null: activeTextFold()
};

// True when the arrangement changes nothing (no sort, no filter, deleted kept).
bool naturalArrangement(const Arrangement& a);

// How the status line names it: "NAME desc", "where CITY = X", "NAME where ...".
std::string arrangementName(const Table& t, const Arrangement& a);

// The rows of `rows` arranged; job as the sort and filter end (the records
// only when done). REQUIRES: t's file open.
struct ArrangeOutcome {
  JobResult job;
  std::vector<uint32_t> records;
};
ArrangeOutcome arrangeRows(const Table& t, const Arrangement& a, const RowSet& rows, const Workers& workers,
                           Progress* progress);

// The filter within an order (an index order, say): the rows of `order` whose
// record is one of rows.first..rows.last and meets a's filter (deleted records
// left out when a.skipDeleted), in the order's order, a record listed twice
// kept twice. Each record is tested once, on the workers; the same for any
// number of them. job as the filter ends (the records only when done).
// REQUIRES: a.sort empty; `order` a list order (a walked one settled); t's file
// open.
ArrangeOutcome filterWithin(const Table& t, const Arrangement& a, const Order& order, const RowSet& rows,
                            const Workers& workers, Progress* progress);

}  // namespace table
