#include "view/arranging.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"
#include "state/state.h"
#include "table/filter.h"
#include "table/indexes.h"
#include "table/sort.h"
#include "table/values.h"
#include "tui/editor.h"
#include "tui/layout.h"
#include "tui/msgbox.h"
#include "tui/popup.h"
#include "tui/screen.h"
#include "view/jobbar.h"
#include "view/viewstate.h"

namespace view {
namespace {

// The sort and the filter the view's order is made of: one for the run, as
// there is one view. The order itself is the view's (viewState().order).
struct Arranged {
  std::vector<table::SortField> sort;  // the sort by fields in force (empty: none; the view's index order, if any)
  bool filtered = false;               // a filter is in force
  table::Filter filter;                // the filter (when filtered)
  std::vector<uint32_t> rows;          // the records it keeps, ascending (when filtered)
};

Arranged A;

// What the rows shown are made of: a sort by fields or an index order (or
// neither: file order), and a filter.
struct RowPlan {
  std::vector<table::SortField> sort;  // the sort fields; empty: none
  OrderChoice index;                   // an index order when index.indexFile >= 0 (and no sort)
  bool filtered = false;               // `filter` keeps the rows shown
  table::Filter filter;
};

// The plan in force in the view.
RowPlan planInForce() {
  const ViewState& v = viewState();
  RowPlan p;
  p.sort = A.sort;
  p.index.indexFile = A.sort.empty() ? v.indexFile : -1;
  p.index.indexTag = A.sort.empty() ? v.indexTag : -1;
  p.filtered = A.filtered;
  if (A.filtered) p.filter = A.filter;
  return p;
}

// A job that failed to read the table ends the program, as any read does.
bool jobEnded(const table::Table& tb, const table::JobResult& job) {
  if (job.status == table::JobStatus::failed) files::fatalError(tb.path, job.error);
  return job.status == table::JobStatus::done;
}

// The rows of `order` whose record is in `kept` (ascending), in the order's order.
table::Order keptRows(const table::Order& order, const std::vector<uint32_t>& kept, int64_t records) {
  std::vector<bool> keep(static_cast<size_t>(records) + 1, false);
  for (uint32_t r : kept) keep[r] = true;
  std::vector<uint32_t> rows;
  for (uint32_t r : order.records)
    if (r < keep.size() && keep[r]) rows.push_back(r);
  return table::listOrder(std::move(rows), order.name);
}

// Per record the first row of `order` that shows it, 0 for none, as the seek
// of an index order takes it.
std::vector<uint32_t> firstRows(const table::Order& order, int64_t records) {
  std::vector<uint32_t> rows(static_cast<size_t>(records) + 1, 0);
  for (size_t i = order.records.size(); i-- > 0;) {
    const uint32_t r = order.records[i];
    if (r < rows.size()) rows[r] = static_cast<uint32_t>(i + 1);
  }
  return rows;
}

// Makes the rows of `plan` the view's, shown from the first. `newFilter`: the
// filter's rows are to be found (else the view's filterRows are its rows).
// The filter, then the sort, go on the workers under one bar. False, and the
// view as it was, when Esc stopped them, an index order is damaged (its box
// shown) or the filter keeps no row (`err` says so; nothing shown).
bool showRows(const table::Table& tb, const RowPlan& plan, bool newFilter, std::string* err) {
  ViewState& v = viewState();
  const int64_t records = tb.recordLimit();
  JobBar bar;
  startBar(bar, plan.filtered && newFilter ? "Filter" : "Sorting");
  const table::Workers workers = viewerWorkers();
  const bool sorting = !plan.sort.empty();
  std::vector<uint32_t> kept;
  if (plan.filtered && newFilter) {
    barPhase(bar, records, 0, sorting ? 0.5 : 1);
    table::SelectOutcome s = table::selectRecords(tb, plan.filter, table::allRows(tb), false, workers, &bar.progress);
    if (!jobEnded(tb, s.job)) {
      endBar(bar);
      return false;
    }
    kept = std::move(s.records);
    if (kept.empty()) {
      endBar(bar);
      *err = "No row meets the condition";
      return false;
    }
  } else if (plan.filtered) {
    kept = A.rows;
  }
  table::Order order;
  int indexFile = -1, indexTag = -1;
  std::vector<uint32_t> indexRows;
  if (sorting) {
    table::RowSet rows = table::allRows(tb);
    if (plan.filtered) rows.list = &kept;
    const double from = plan.filtered && newFilter ? 0.5 : 0;
    barPhase(bar, plan.filtered ? static_cast<int64_t>(kept.size()) : records, from, (1 - from) * 0.75);
    table::SortOutcome s = table::sortRecords(tb, plan.sort, table::activeTextFold(), rows, workers, &bar.progress);
    if (!jobEnded(tb, s.job)) {
      endBar(bar);
      return false;
    }
    order = table::listOrder(std::move(s.records), "by " + table::sortFieldsText(tb, plan.sort));
  } else if (plan.index.indexFile >= 0) {
    table::IndexOrderCounts counts;
    std::string damage;
    const table::IndexTag it{plan.index.indexFile, plan.index.indexTag};
    if (!table::buildIndexOrder(tb, it, &order, &counts, &damage, &indexRows)) {
      endBar(bar);
      tui::messageBox(" " + damage + " ", "Order by");
      return false;
    }
    indexFile = it.file;
    indexTag = it.tag;
    if (plan.filtered) {
      order = keptRows(order, kept, records);
      indexRows = firstRows(order, records);
    }
  } else if (plan.filtered) {
    order = table::listOrder(kept, "");
  }
  endBar(bar);
  if (bar.progress.stop) return false;  // Esc came as the job ended
  if (plan.filtered) {
    if (!order.name.empty()) order.name += ", ";
    order.name += std::to_string(order.rows) + " of " + std::to_string(records) + " where " + plan.filter.text;
  }
  v.order = std::move(order);
  v.indexFile = indexFile;
  v.indexTag = indexTag;
  v.indexRows = std::move(indexRows);
  A.sort = plan.sort;
  A.filtered = plan.filtered;
  A.filter = plan.filtered ? plan.filter : table::Filter{};
  A.rows = std::move(kept);
  v.currentRecord = 1;
  return true;
}

// Ascending or descending, for the sort by field f: -1 for Esc, else 1 for descending.
int chooseDirection(const table::Table& tb, int f) {
  std::vector<OrderChoice> two(2);
  two[0].line = "Ascending (blanks first)";
  two[0].jump = "Ascending";
  two[1].line = "Descending (blanks last)";
  two[1].jump = "Descending";
  const bool now = A.sort.size() == 1 && A.sort[0].field == f && A.sort[0].descending;
  return chooseOrder(two, now ? 1 : 0, "Order by " + tb.field(f).fieldName);
}

// The line of the condition: `text` edited in the active window's first row,
// the cursor from byte `at`; characters go in where it stands, Left, Right,
// Home, End, Backspace and Del as usual. Enter gives true, Esc false.
bool editCondition(std::string& text, size_t at) {
  const uint8_t attr = state::colours().dialogAttr;
  const console::WindowBounds& w = console::windowBounds();
  const int width = std::max(2, w.right - w.left + 1 - 2);  // a blank at each end
  size_t cursor = std::min(at, text.size());
  size_t left = 0;  // the first byte shown
  tui::setCursorVisible(true);
  bool done = false;
  for (;;) {
    if (cursor < left) left = cursor;
    if (cursor >= left + static_cast<size_t>(width)) left = cursor - static_cast<size_t>(width) + 1;
    tui::writeCharRepeated(1, 1, width + 2, ' ', attr);
    tui::writeDataAt(2, 1, std::string_view(text).substr(std::min(left, text.size()), static_cast<size_t>(width)), attr);
    console::gotoXY(2 + static_cast<int>(cursor - left), 1);
    const int key = console::readKey();
    if (key == console::keyEnter || key == console::keyEsc) {
      done = key == console::keyEnter;
      break;
    }
    if (key == console::keyLeft && cursor > 0) --cursor;
    if (key == console::keyRight && cursor < text.size()) ++cursor;
    if (key == console::keyHome) cursor = 0;
    if (key == console::keyEnd) cursor = text.size();
    if (key == console::keyBackspace && cursor > 0) text.erase(--cursor, 1);
    if (key == console::keyDel && cursor < text.size()) text.erase(cursor, 1);
    if (!console::isNamedKey(key) && key >= ' ' && key != 127 && text.size() < 1000)
      text.insert(cursor++, 1, static_cast<char>(key));
  }
  tui::setCursorVisible(false);
  return done;
}

bool readSort(const table::Table& tb, const std::string& text, std::vector<table::SortField>& sort, std::string* err) {
  if (text.empty()) return true;
  std::string why;
  if (table::parseSortFields(tb, text, sort, why)) return true;
  *err = "--sort: " + why;
  return false;
}

bool readWhere(const table::Table& tb, const std::string& where, table::Filter& filter, std::string* err) {
  std::string bytes;
  if (!codepage::fromUtf8(where, bytes)) {
    *err = "--where: the condition has a character that code page " + codepage::activeName() + " lacks";
    return false;
  }
  table::FilterError e;
  if (table::parseFilter(tb, bytes, !searchSettings().ignoreCase, table::activeTextFold(), filter, e)) return true;
  *err = "--where: " + e.message;
  return false;
}

}  // namespace

std::vector<OrderChoice> fieldChoices(const table::Table& tb) {
  std::vector<OrderChoice> out;
  for (int f = 1; f <= tb.tableInfo().fieldCount; ++f) {
    std::string why;
    if (!table::canSortBy(tb, f, why)) continue;
    OrderChoice c;
    c.field = f;
    c.jump = tb.field(f).fieldName;
    c.line = c.jump;
    c.line.resize(std::max<size_t>(c.line.size() + 1, 12), ' ');
    c.line += values::typeWord(tb.field(f).fieldType, tb.tableInfo().version);
    out.push_back(std::move(c));
  }
  return out;
}

void orderByDialog(const table::Table& tb) {
  std::vector<OrderChoice> choices = orderChoices(tb);
  for (OrderChoice& c : fieldChoices(tb)) choices.push_back(std::move(c));
  const ViewState& v = viewState();
  int selected = 0;
  for (size_t i = 0; i < choices.size(); ++i) {
    const OrderChoice& c = choices[i];
    const bool field = A.sort.size() == 1 && c.field == A.sort[0].field;
    const bool index = A.sort.empty() && c.field == 0 && c.indexFile == v.indexFile && c.indexTag == v.indexTag;
    if (field || index) selected = static_cast<int>(i);
  }
  const int chosen = chooseOrder(choices, selected);
  if (chosen < 0) return;
  const OrderChoice& c = choices[static_cast<size_t>(chosen)];
  RowPlan plan = planInForce();
  plan.sort.clear();
  plan.index = OrderChoice{};
  if (c.field > 0) {
    const int d = chooseDirection(tb, c.field);
    if (d < 0) return;
    plan.sort.push_back(table::SortField{c.field, d == 1});
  } else if (!plan.filtered) {
    // No filter: the order list's own choice, as it always was.
    std::string damage;
    if (!useOrderChoice(tb, c, &damage)) {
      tui::messageBox(" " + damage + " ", "Order by");
      return;
    }
    A.sort.clear();
    return;
  } else {
    plan.index = c;
  }
  std::string err;
  if (!showRows(tb, plan, false, &err) && !err.empty()) tui::messageBox(" " + err + " ", "Order by");
}

void filterDialog(const table::Table& tb) {
  RowPlan plan = planInForce();
  std::string text = plan.filtered ? plan.filter.text : std::string();
  size_t at = text.size();
  const uint8_t attr = state::colours().dialogAttr;
  for (;;) {
    tui::openPlacedPopup(tui::Rect{2, 19, 79, 21}, "Filter: a condition, empty for every row", attr, attr);
    console::clearWindow();
    const bool entered = editCondition(text, at);
    tui::closePopup();
    if (!entered) return;
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
      if (!plan.filtered) return;
      // The filter goes; the order stays.
      plan.filtered = false;
      if (plan.sort.empty()) {
        std::string damage;
        if (!useOrderChoice(tb, plan.index, &damage)) tui::messageBox(" " + damage + " ", "Filter");
        A = Arranged{};
        return;
      }
      std::string err;
      showRows(tb, plan, false, &err);
      return;
    }
    table::FilterError e;
    table::Filter filter;
    if (table::parseFilter(tb, text, !searchSettings().ignoreCase, table::activeTextFold(), filter, e)) {
      RowPlan next = plan;
      next.filtered = true;
      next.filter = std::move(filter);
      std::string err;
      if (showRows(tb, next, true, &err) || err.empty()) return;
      e.message = err;
      e.at = text.size();
    }
    tui::messageBox(" " + e.message + " ", "Filter");
    at = std::min(e.at, text.size());
  }
}

void forgetArrangement() { A = Arranged{}; }

const std::vector<uint32_t>* filterRows() { return A.filtered ? &A.rows : nullptr; }

bool checkArranged(const table::Table& tb, const std::string& sort, const std::string& where, std::string* err) {
  std::vector<table::SortField> fields;
  table::Filter filter;
  return readSort(tb, sort, fields, err) && (where.empty() || readWhere(tb, where, filter, err));
}

bool startArranged(const table::Table& tb, const std::string& sort, const std::string& where, std::string* err) {
  RowPlan plan = planInForce();
  if (!sort.empty()) {
    plan.sort.clear();
    if (!readSort(tb, sort, plan.sort, err)) return false;
  }
  if (!where.empty()) {
    if (!readWhere(tb, where, plan.filter, err)) return false;
    plan.filtered = true;
  }
  if (plan.sort.empty() && !plan.filtered) return true;
  if (showRows(tb, plan, plan.filtered, err)) return true;
  if (err->empty()) *err = "stopped";
  return false;
}

}  // namespace view
