#include "view/searching.h"

#include "state/state.h"
#include "view/viewstate.h"

namespace view {

void runSearch(table::Table& tb, bool continueSearch, const search::BlockReading& reading) {
  view::SearchSettings& s = view::searchSettings();
  view::ViewState& v = view::viewState();
  search::Query q;
  q.pattern1 = s.pattern1;
  q.pattern2 = s.pattern2;
  q.ignoreCase = s.ignoreCase;
  q.skipDeleted = s.skipDeleted;
  q.firstRecord = s.firstRecord;
  q.lastRecord = s.lastRecord;
  q.reading = reading;
  const search::Outcome o =
      search::find(tb, q, continueSearch, search::Position{v.currentRecord, s.hit1Offset, s.hit2Offset});
  v.currentRecord = o.at.record;
  s.hit1Offset = o.at.hit1Offset;
  s.hit2Offset = o.at.hit2Offset;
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
      v.lastKey = 0;
      break;
  }
}

}  // namespace view
