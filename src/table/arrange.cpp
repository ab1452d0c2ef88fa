#include "table/arrange.h"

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
  SortOutcome s = sortRecords(t, a.sort, activeTextFold(), sortRows, workers, progress);
  out.job = s.job;
  out.records = std::move(s.records);
  return out;
}

}  // namespace table
