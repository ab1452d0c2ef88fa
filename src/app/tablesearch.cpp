/*
 * Takes one table through a search request: header, code page, patterns and field first, then the
 * sort and filter or an index order, the record range, and the hits one by one. All steps share
 * the TableSearch: readSearch must come first, because the later ones convert and compare with the
 * page and folds it sets. openRange must precede arrangeOrder, which takes its rows from the
 * query's range, and an index order must be in place by then to be filtered instead of replaced.
 * Bad requests are reported and give false; a failed arranging job ends the program.
 */
#include "app/tablesearch.h"

#include <algorithm>
#include <cstdio>

#include "app/batch.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "search/workers.h"
#include "state/state.h"
#include "table/codepage_choice.h"
#include "table/indexes.h"
#include "table/tablecheck.h"
#include "view/viewstate.h"

namespace batch {

// This module keeps no state: everything is in the TableSearch it is given.

namespace {

// The field of `s`'s table named `name` (UTF-8, any case of its ASCII letters), 0 for none.
int fieldNamed(const TableSearch& s, const std::string& name) {
  // The name is compared as bytes of the table's page. Fields count from 1, which leaves 0 free
  // for no match; of two fields with the same name the first wins.
  std::string bytes;
  if (!codepage::fromUtf8(*s.page, name, bytes)) return 0;
  const auto upper = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
  };
  for (int k = 1; k <= s.table.tableInfo().fieldCount; ++k)
    if (upper(s.table.field(k).fieldName) == upper(bytes)) return k;
  return 0;
}

// A search text as the viewer's search keeps it: cut to its longest, and in
// match form (folded when case-blind); a regular expression as it is.
std::string matchForm(const TableSearch& s, const std::string& text, bool regex) {
  // The cut is made on the text in the table's page, before folding. A regular expression is not
  // folded here, since compileRegex is given the case rule itself.
  if (regex) return text.substr(0, view::maxSearchRegex);
  const bool blind = s.query.ignoreCase;
  return codepage::foldText(s.fold, codepage::upperText(s.fold, text.substr(0, view::maxSearchText), blind), blind);
}

// Compiles `pattern` for the table's page into `compiled` (null for an empty
// one). False, with "regex: " and the library's message in `error`, when it
// does not compile.
bool compileOne(const TableSearch& s, const std::string& pattern, search::RegexPtr& compiled, std::string& error) {
  // An empty pattern succeeds with a null result, so a search with one text leaves the second
  // regex null.
  compiled.reset();
  if (pattern.empty()) return true;
  std::string message;
  compiled = search::compileRegex(pattern, s.query.ignoreCase, &message, search::RegexText{s.page.get(), &s.fold});
  if (!compiled) error = "regex: " + message;
  return compiled != nullptr;
}

}  // namespace

// Lines go to the caller's buffer when there is one, so a table's messages can be held back, else
// straight to standard error.
void report(TableSearch& s, const std::string& line) {
  if (s.errors != nullptr)
    *s.errors += line;
  else
    std::fputs(line.c_str(), stderr);
}

bool readSearch(TableSearch& s, const FindRequest& r) {
  // Set before the header is read, so that the status is already in force if that read ends the
  // program.
  if (!s.alone) files::setFatalStatus(2);
  search::Query& q = s.query;
  q.ignoreCase = !r.exactCase;
  q.skipDeleted = r.skipDeleted;
  q.memos = r.memo;
  // The query keeps a pointer into `s`, whose fold is filled in below once the page is known; `s`
  // must therefore stay where it is while the query is used.
  q.fold = &s.fold;
  q.alone = s.alone;
  table::Table& tb = s.table;
  table::readTableHeader(tb, r.path);
  if (!tb.tableInfo().notTable.empty()) {
    report(s, "virelo: " + files::messageText(r.path) + ": " + table::notATableLine(tb.tableInfo().notTable) + "\n");
    return false;
  }
  s.page = table::tablesPage(tb);
  s.fold = codepage::makeCaseFold(*s.page);
  s.textFold = table::textFoldOf(*s.page);
  std::string text1, text2;
  if (!codepage::fromUtf8(*s.page, r.text1, text1) || !codepage::fromUtf8(*s.page, r.text2, text2)) {
    report(s, "virelo: a search text has a character that code page " + codepage::pageName(*s.page) + " lacks\n");
    return false;
  }
  q.pattern1 = matchForm(s, text1, r.regex);
  q.pattern2 = matchForm(s, text2, r.regex);
  // Swapped before compiling, so that regex1 belongs to the pattern that ends up first.
  if (q.pattern1.empty()) std::swap(q.pattern1, q.pattern2);  // a lone text 2 is text 1
  if (r.regex) {
    std::string error;
    if (!compileOne(s, q.pattern1, s.regex1, error) || !compileOne(s, q.pattern2, s.regex2, error)) {
      report(s, "virelo: " + error + "\n");
      return false;
    }
    // The query only borrows the compiled expressions; `s` owns them and must outlive its use.
    q.regex1 = s.regex1.get();
    q.regex2 = s.regex2.get();
  }
  q.field = 0;
  if (!r.field.empty()) {
    q.field = fieldNamed(s, r.field);
    // An unknown name has to stop here: 0 is also the value for a request that names no field, so
    // going on would search as if none had been asked for.
    if (q.field == 0) {
      report(s, "virelo: " + files::messageText(r.path) + ": no field named " + files::messageText(r.field) + "\n");
      return false;
    }
  }
  return true;
}

// `message` is in the table's page, not UTF-8. The result is false in every case, so callers can
// report and fail in one return.
bool badArrangement(TableSearch& s, const char* option, const std::string& message) {
  report(s, std::string("virelo: ") + option + ": " + files::messageText(codepage::toUtf8(*s.page, message)) + "\n");
  return false;
}

bool readArrangement(TableSearch& s, const FindRequest& r, table::Arrangement& a) {
  if (!r.order.empty() && r.haveSort) return badArrangement(s, "--order", "does not go with --sort");
  // The arrangement borrows the fold from `s`, so it must not outlive it.
  a.fold = &s.textFold;
  if (r.haveWhere) {
    std::string bytes;
    if (!codepage::fromUtf8(*s.page, r.where, bytes))
      return badArrangement(s, "--where",
                            "the condition has a character that code page " + codepage::pageName(*s.page) + " lacks");
    table::FilterError e;
    if (!table::parseFilter(s.table, bytes, r.exactCase, s.textFold, a.filter, e))
      return badArrangement(s, "--where", e.message);
    a.filtered = true;
  }
  std::string error;
  if (r.haveSort && !table::parseSortFields(s.table, r.sort, a.sort, error)) return badArrangement(s, "--sort", error);
  return true;
}

bool useOrder(TableSearch& s, const FindRequest& r) {
  if (r.order.empty()) return true;
  table::openIndexes(s.table);
  table::IndexTag it;
  table::IndexOrderCounts counts;
  std::string err;
  // The tag is built only if it was found; either failure leaves its reason in `err`.
  if (!table::findIndexTag(s.table, r.order, &it, &err) ||
      !table::buildIndexOrder(s.table, it, &s.order, &counts, &err)) {
    report(s, "virelo: " + files::messageText(err) + "\n");
    return false;
  }
  return true;
}

void openRange(TableSearch& s, const FindRequest& r) {
  table::Table& tb = s.table;
  // REQUIRES at least one record, as the clamps need 1 <= count. The last record is held at or
  // above the first: with 100 records, a request for 150 to 20 becomes 100 to 100, so the range is
  // never empty.
  const int32_t count = tb.recordLimit();
  s.query.firstRecord = std::clamp<int32_t>(r.haveFirst ? r.firstRecord : 1, 1, count);
  s.query.lastRecord = std::clamp<int32_t>(r.haveLast ? r.lastRecord : count, s.query.firstRecord, count);
  table::computeSearchBlockSize(tb);
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  // The search starts afresh from the first row, with no walk left over from an earlier range.
  s.row = 1;
  s.at = search::Position{};
  s.cursor.walk.reset();
}

table::Workers jobWorkers(pool::Pool* workers) { return table::Workers{workers, workers ? search::searchThreads() : 1}; }

void arrangeOrder(TableSearch& s, const table::Arrangement& a, pool::Pool* workers) {
  // Nothing to sort or filter: the order already in `s`, natural or from an index, stays as it is.
  if (table::naturalArrangement(a)) return;
  table::RowSet rows;
  rows.first = s.query.firstRecord;
  rows.last = s.query.lastRecord;
  if (!s.order.natural()) {
    // An index order is already there, so its rows are filtered within it. No sort can be lost
    // here, since readArrangement refuses --sort beside --order.
    table::ArrangeOutcome o = table::filterWithin(s.table, a, s.order, rows, jobWorkers(workers), nullptr);
    if (o.job.status == table::JobStatus::failed) files::fatalError(s.table.path, o.job.error);
    const std::string also = table::arrangementName(s.table, a);
    s.order = table::listOrder(std::move(o.records), also.empty() ? s.order.name : s.order.name + " " + also);
    return;
  }
  table::ArrangeOutcome o = table::arrangeRows(s.table, a, rows, jobWorkers(workers), nullptr);
  if (o.job.status == table::JobStatus::failed) files::fatalError(s.table.path, o.job.error);
  s.order = table::listOrder(std::move(o.records), table::arrangementName(s.table, a));
}

int32_t hitRecord(const TableSearch& s) { return static_cast<int32_t>(table::recordOf(s.order, s.row)); }

bool nextHit(TableSearch& s, bool again) {
  // In the natural order the row is the record; in a list order the record of
  // the row the search stands on.
  const bool listed = !s.order.natural() && s.row >= 1 && s.row <= s.order.rows;
  // A row outside the list has no record to look up, so the row number itself is passed on.
  const int32_t record = listed ? static_cast<int32_t>(table::recordOf(s.order, s.row)) : static_cast<int32_t>(s.row);
  search::Position from = s.at;
  from.record = record;
  const search::Outcome o = s.order.natural() ? search::findNext(s.table, s.query, s.cursor, again, from)
                                              : search::findInOrder(s.table, s.query, s.order, again, s.row, from);
  // Row and position are stored even without a hit, so the next call goes on from where this
  // search ended.
  s.row = static_cast<int32_t>(o.row);
  s.at = o.at;
  if (o.status != search::Status::hit) return false;
  size_t size = 0;
  // Only the natural-order search leaves its record in the cursor; a hit in a list order, or one
  // whose bytes were not kept, is read from the table. Either way the hit's record is the one
  // loaded on return.
  const unsigned char* kept = s.order.natural() ? search::keptRecord(s.cursor, &size) : nullptr;
  if (kept != nullptr)  // the bytes the hit was found in, without a read
    table::putRecord(s.table, hitRecord(s), kept, size);
  else
    table::readPage(s.table, hitRecord(s), 1);
  return true;
}

// Returns the order's own list when all of it lies in the range, else the matching rows in `kept`,
// in the same sequence: range 10 to 20 makes 12, 5, 18 into 12, 18. `kept` must come in empty, and
// both it and `s.order` must outlive the reference unchanged.
const std::vector<uint32_t>& rowsInRange(const TableSearch& s, std::vector<uint32_t>& kept) {
  const auto inside = [&](uint32_t r) {
    return static_cast<int64_t>(r) >= s.query.firstRecord && static_cast<int64_t>(r) <= s.query.lastRecord;
  };
  if (std::all_of(s.order.records.begin(), s.order.records.end(), inside)) return s.order.records;
  for (const uint32_t r : s.order.records)
    if (inside(r)) kept.push_back(r);
  return kept;
}

void countRange(const TableSearch& s) {
  // Both ends count, so 10 to 20 is 11 records. The sum is done in 64 bits, which also keeps the
  // byte total below from overflowing 32.
  const int64_t records = int64_t{s.query.lastRecord} - s.query.firstRecord + 1;
  progress::addRecords(records, records * s.table.tableInfo().recordLength);
}

}  // namespace batch
