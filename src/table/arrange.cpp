/*
 * Turns a filter and a sort into a list of record numbers, using selectRecords and sortRecords.
 * arrangeRows filters first and sorts what is left, while filterWithin filters the records of an
 * existing order and keeps their sequence. Both return early with the filter's job, and no
 * records, when the filter does not end as done.
 */
#include "table/arrange.h"

#include <algorithm>

namespace table {

// This module keeps no state.

bool naturalArrangement(const Arrangement& a) { return a.sort.empty() && !a.filtered && !a.skipDeleted; }

std::string arrangementName(const Table& t, const Arrangement& a) {
  std::string name = sortFieldsText(t, a.sort);
  if (a.filtered) name += (name.empty() ? "where " : " where ") + a.filter.text;
  return name;
}

ArrangeOutcome arrangeRows(const Table& t, const Arrangement& a, const RowSet& rows, const Workers& workers,
                           Progress* progress) {
  ArrangeOutcome out;
  std::vector<uint32_t> kept;
  RowSet sortRows = rows;
  if (a.filtered || a.skipDeleted) {
    Filter everything;  // no root: every row holds
    SelectOutcome s = selectRecords(t, a.filtered ? a.filter : everything, rows, a.skipDeleted, workers, progress);
    out.job = s.job;
    if (s.job.status != JobStatus::done) return out;
    kept = std::move(s.records);
    // Points into the local `kept`, which must therefore stay in place until sortRecords returns.
    sortRows.list = &kept;
  }
  if (a.sort.empty()) {
    if (sortRows.list) {
      out.records = std::move(kept);
    } else {
      for (int32_t r = rows.first; r <= rows.last; ++r) out.records.push_back(static_cast<uint32_t>(r));
    }
    return out;
  }
  SortOutcome s = sortRecords(t, a.sort, a.fold != nullptr ? *a.fold : activeTextFold(), sortRows, workers, progress);
  out.job = s.job;
  out.records = std::move(s.records);
  return out;
}

ArrangeOutcome filterWithin(const Table& t, const Arrangement& a, const Order& order, const RowSet& rows,
                            const Workers& workers, Progress* progress) {
  ArrangeOutcome out;
  const auto inRange = [&](uint32_t r) { return r >= 1 && int64_t{r} >= rows.first && int64_t{r} <= rows.last; };
  // The order's records once each, ascending, as the filter takes them.
  uint32_t most = 0;
  for (uint32_t r : order.records) most = std::max(most, r);
  // One flag for each number up to the highest, so mark[most] is valid; duplicates fall together,
  // and an empty order gives no candidates.
  std::vector<bool> mark(size_t{most} + 1, false);
  for (uint32_t r : order.records)
    if (inRange(r)) mark[r] = true;
  std::vector<uint32_t> candidates;
  for (uint32_t r = 1; r <= most; ++r)
    if (mark[r]) candidates.push_back(r);
  RowSet set = rows;
  set.list = &candidates;
  Filter everything;  // no root: every row holds
  SelectOutcome s = selectRecords(t, a.filtered ? a.filter : everything, set, a.skipDeleted, workers, progress);
  out.job = s.job;
  if (s.job.status != JobStatus::done) return out;
  // Cleared so that rejected candidates do not stay marked. With order 5, 2, 5, 9 and rows 1 to 6,
  // the candidates are 2 and 5; if only 5 passes, the result is 5, 5.
  std::fill(mark.begin(), mark.end(), false);
  for (uint32_t r : s.records) mark[r] = true;
  for (uint32_t r : order.records)
    if (inRange(r) && mark[r]) out.records.push_back(r);
  return out;
}

}  // namespace table
