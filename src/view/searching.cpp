/*
 * Turns the stored search settings into a query, runs it through the view's order and copies the
 * outcome back into the settings and view state. A run settles the order first, then makes sure
 * the compiled expressions match the patterns, and only then fills the query. Compiled expressions
 * stay in the settings between runs, so continuing a search does not compile them again.
 */
#include "view/searching.h"

#include "view/orderlist.h"
#include "view/viewstate.h"

namespace view {

namespace {

// Compiles `pattern` into `compiled` unless it holds it compiled so already.
bool compileOne(const std::string& pattern, bool ignoreCase, search::RegexPtr& compiled, std::string* error) {
  if (pattern.empty()) {
    compiled.reset();
    return true;
  }
  // The case mode counts as well as the pattern, so switching it compiles the same text anew.
  if (compiled && search::regexFits(*compiled, pattern, ignoreCase)) return true;
  std::string message;
  compiled = search::compileRegex(pattern, ignoreCase, &message);
  if (!compiled && error != nullptr) *error = "regex: " + message;
  return compiled != nullptr;
}

}  // namespace

bool compileSearchRegex(std::string* error) {
  view::SearchSettings& s = view::searchSettings();
  if (!s.regex) return true;
  // The && stops at the first failure: when pattern1 does not compile, regex2 is left as it was
  // and `error` speaks of pattern1.
  return compileOne(s.pattern1, s.ignoreCase, s.regex1, error) && compileOne(s.pattern2, s.ignoreCase, s.regex2, error);
}

bool runSearch(table::Table& tb, bool continueSearch, const search::BlockReading& reading,
               const std::function<void(double)>& progress) {
  view::SearchSettings& s = view::searchSettings();
  view::ViewState& v = view::viewState();
  settleViewOrder(true);  // a search goes through the whole order
  if (s.regex && !compileSearchRegex(nullptr)) {
    // The row, hit offsets and memo marks stay as they were on this path, because no search has
    // run.
    v.foundFlag = false;
    s.pattern1.clear();
    return false;
  }
  search::Query q;
  q.pattern1 = s.pattern1;
  q.pattern2 = s.pattern2;
  q.ignoreCase = s.ignoreCase;
  q.skipDeleted = s.skipDeleted;
  q.field = s.field;
  q.memos = s.searchMemos;
  q.firstRecord = s.firstRecord;
  q.lastRecord = s.lastRecord;
  q.reading = reading;
  q.progress = progress;
  if (s.regex) {
    // The query only borrows these pointers; the settings keep ownership and must not drop the
    // expressions before findInOrder returns.
    q.regex1 = s.regex1.get();
    q.regex2 = s.regex2.get();
  }
  // In the natural order the row is the record; in a list order the record of
  // the row shown.
  const bool listed = !v.order.natural() && v.currentRecord >= 1 && v.currentRecord <= v.order.rows;
  // If row 3 of a list order shows record 17, the search gets 3 as the row and 17 as the record in
  // its position.
  const int32_t record = listed ? static_cast<int32_t>(table::recordOf(v.order, v.currentRecord)) : v.currentRecord;
  const search::Outcome o = search::findInOrder(tb, q, v.order, continueSearch, v.currentRecord,
                                                search::Position{record, s.hit1Offset, s.hit2Offset, s.hit1Length,
                                                                 s.hit2Length});
  v.currentRecord = static_cast<int32_t>(o.row);
  s.hit1Offset = o.at.hit1Offset;
  s.hit2Offset = o.at.hit2Offset;
  s.hit1Length = o.at.hit1Length;
  s.hit2Length = o.at.hit2Length;
  s.memo1 = o.status == search::Status::hit ? o.memo1 : search::MemoMark{};
  s.memo2 = o.status == search::Status::hit ? o.memo2 : search::MemoMark{};
  if (o.keyTyped >= 0) v.lastKey = o.keyTyped;
  switch (o.status) {
    case search::Status::hit:
      v.foundFlag = true;
      break;
    case search::Status::notFound:
      v.foundFlag = false;
      s.pattern1.clear();
      break;
    case search::Status::stopped:
      // Replaces the key stored just above. foundFlag and pattern1 keep their values, so a stopped
      // search can still be continued.
      v.lastKey = 0;
      break;
  }
  return o.keyTyped >= 0 || o.status == search::Status::stopped;
}

}  // namespace view
