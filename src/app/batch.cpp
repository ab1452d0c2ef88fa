#include "app/batch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/state.h"
#include "print/printjob.h"
#include "view/searching.h"
#include "search/workers.h"
#include "table/indexes.h"
#include "table/table.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "table/codepage_choice.h"
#include "table/tablecheck.h"
#include "view/help.h"
#include "app/summary_text.h"
#include "table/arrange.h"
#include "table/order.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace batch {

namespace {

// False, with the one line written, when the file read cannot be a table.
bool isTable(const table::Table& tb, const std::string& path) {
  if (tb.tableInfo().notTable.empty()) return true;
  std::fprintf(stderr, "virelo: %s: %s\n", files::messageText(path).c_str(),
               table::notATableLine(tb.tableInfo().notTable).c_str());
  return false;
}

}  // namespace

int printStructure(const std::string& path) {
  files::setFatalStatus(2);
  table::Table tb;
  table::readTableHeader(tb, path);
  if (!isTable(tb, path)) return 2;
  table::useTablesPage(tb);
  table::openIndexes(tb);
  const bool terminal = files::stdoutIsTerminal();
  const std::string shownPath = terminal ? codepage::nameToScreen(path) : path;
  std::string out;
  for (const std::string& line : view::structureLines(tb, shownPath)) {
    out += terminal ? codepage::toUtf8(line) : line;
    out += '\n';
  }
  int err = 0;
  files::writeOutput(stdout, out, err);
  return files::outputStatus(0, err);
}

namespace {

// The export's walk and what it has written so far.
struct Walk {
  bool keepDeleted = false;  // deleted records are written too (--deleted without --skip-deleted)
  bool written = false;      // a record has been written
  bool ok = true;            // no write has failed
};

Walk W;

// The field of `tb` named `name` (UTF-8, any case of its ASCII letters), 0 for none.
int fieldNamed(const table::Table& tb, const std::string& name) {
  std::string bytes;
  if (!codepage::fromUtf8(name, bytes)) return 0;
  const auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  };
  for (int k = 1; k <= tb.tableInfo().fieldCount; ++k)
    if (upper(tb.field(k).fieldName) == upper(bytes)) return k;
  return 0;
}

// Reads the table's header, puts its code page in force and sets the search texts
// (turned into that page) and case mode of the request. False, with the error
// line written, when the file cannot be a table, a text has a character the
// page lacks or the table has no field of the name asked for.
bool readRequest(table::Table& tb, const FindRequest& r) {
  files::setFatalStatus(2);
  view::SearchSettings& s = view::searchSettings();
  s.ignoreCase = !r.exactCase;
  s.skipDeleted = r.skipDeleted;
  table::readTableHeader(tb, r.path);
  if (!isTable(tb, r.path)) return false;
  table::useTablesPage(tb);
  std::string text1, text2;
  if (!codepage::fromUtf8(r.text1, text1) || !codepage::fromUtf8(r.text2, text2)) {
    std::fprintf(stderr, "virelo: a search text has a character that code page %s lacks\n",
                 codepage::activeName().c_str());
    return false;
  }
  view::setSearchText1(text1);
  view::setSearchText2(text2);
  view::moveLoneText2();
  s.field = 0;
  if (!r.field.empty()) {
    s.field = fieldNamed(tb, r.field);
    if (s.field == 0) {
      std::fprintf(stderr, "virelo: %s: no field named %s\n", files::messageText(r.path).c_str(),
                   files::messageText(r.field).c_str());
      return false;
    }
  }
  return true;
}

// Sets the range of the request (clamped as the conditions dialog clamps it) and
// opens the table for the search. REQUIRES: readRequest, tb.hasRecords().
void openRange(table::Table& tb, const FindRequest& r) {
  view::SearchSettings& s = view::searchSettings();
  view::ViewState& v = view::viewState();
  const int32_t count = tb.recordLimit();
  s.firstRecord = std::clamp<int32_t>(r.haveFirst ? r.firstRecord : 1, 1, count);
  s.lastRecord = std::clamp<int32_t>(r.haveLast ? r.lastRecord : count, s.firstRecord, count);
  table::computeSearchBlockSize(tb);
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  v.currentRecord = 1;
  v.foundFlag = true;
}

// The record of the row the search stands on.
int32_t hitRecord() {
  const view::ViewState& v = view::viewState();
  return static_cast<int32_t>(table::recordOf(v.order, v.currentRecord));
}

// The threads a job of the batch run takes: as many as a search uses.
table::Workers jobWorkers(pool::Pool* workers) { return table::Workers{workers, workers ? search::searchThreads() : 1}; }


// One line on stderr for a bad --where or --sort: "virelo: OPTION: MESSAGE".
bool badArrangement(const char* option, const std::string& message) {
  std::fprintf(stderr, "virelo: %s: %s\n", option, files::messageText(codepage::toUtf8(message)).c_str());
  return false;
}

// Reads --where and --sort of the request against the table's fields. False,
// with the error line written, when either does not read.
bool readArrangement(const table::Table& tb, const FindRequest& r, table::Arrangement& a) {
  if (!r.order.empty() && (r.haveSort || r.haveWhere))
    return badArrangement("--order", "goes with neither --sort nor --where");
  if (r.haveWhere) {
    std::string bytes;
    if (!codepage::fromUtf8(r.where, bytes))
      return badArrangement("--where", "the condition has a character that code page " + codepage::activeName() + " lacks");
    table::FilterError e;
    if (!table::parseFilter(tb, bytes, r.exactCase, table::activeTextFold(), a.filter, e))
      return badArrangement("--where", e.message);
    a.filtered = true;
  }
  std::string error;
  if (r.haveSort && !table::parseSortFields(tb, r.sort, a.sort, error)) return badArrangement("--sort", error);
  return true;
}

// Arranges the rows of the search range by `a` into the view's order (nothing
// to do for a natural arrangement). A read that fails is fatal.
// REQUIRES: openRange.
void arrangeView(table::Table& tb, const table::Arrangement& a, pool::Pool* workers) {
  if (table::naturalArrangement(a)) return;
  const view::SearchSettings& s = view::searchSettings();
  table::RowSet rows;
  rows.first = s.firstRecord;
  rows.last = s.lastRecord;
  table::ArrangeOutcome o = table::arrangeRows(tb, a, rows, jobWorkers(workers), nullptr);
  if (o.job.status == table::JobStatus::failed) files::fatalError(tb.path, o.job.error);
  view::viewState().order = table::listOrder(std::move(o.records), table::arrangementName(tb, a));
}

// Moves the search on to its next hit in the range (its first unless `again`)
// through the view's order and reads that record into the record buffer; false
// when there is none more. REQUIRES: openRange.
bool nextHit(table::Table& tb, bool again) {
  view::ViewState& v = view::viewState();
  view::runSearch(tb, again);
  if (!v.foundFlag) return false;
  table::readPage(tb, hitRecord(), 1);
  return true;
}

// Puts the order of --order in force in the view (the search then walks its
// rows). False, with the one line written, when the index or tag is not there
// or is damaged. REQUIRES: readRequest. The order outlives the index files,
// which openTable closes.
bool useOrder(table::Table& tb, const FindRequest& r) {
  if (r.order.empty()) return true;
  table::openIndexes(tb);
  table::IndexTag it;
  table::IndexOrderCounts counts;
  std::string err;
  if (!table::findIndexTag(tb, r.order, &it, &err) ||
      !table::buildIndexOrder(tb, it, &view::viewState().order, &counts, &err)) {
    std::fprintf(stderr, "virelo: %s\n", files::messageText(err).c_str());
    return false;
  }
  return true;
}

// Writes one record unless it is deleted and left out.
void exportRecord(const unsigned char* record, size_t size) {
  if (!W.keepDeleted && size > 0 && table::isDeleted(record[0])) return;
  W.ok = exporter::writeRecord(record, size);
  W.written = true;
}

}  // namespace

bool checkOrder(const std::string& path, const std::string& order) {
  if (!files::canOpenForReading(path)) return true;
  table::Table tb;
  table::readTableHeader(tb, path);  // a table that cannot be read ends the program as the viewer would
  FindRequest r;
  r.order = order;
  const bool ok = useOrder(tb, r);
  view::viewState().order = table::Order{};
  table::closeTable(tb);
  return ok;
}

int findRecords(const FindRequest& r, pool::Pool* workers) {
  table::Table tb;
  if (!readRequest(tb, r)) return 2;
  table::Arrangement a;
  if (!readArrangement(tb, r, a)) return 2;
  if (!tb.hasRecords()) return 1;
  if (!useOrder(tb, r)) return 2;
  openRange(tb, r);
  files::setFatalStatus(5);  // a table that cannot be read from here on is a read error, as for the export
  a.skipDeleted = false;     // the search itself leaves them out
  arrangeView(tb, a, workers);
  print::Output out;
  out.stream = stdout;
  out.glyphs = !r.storedBytes;  // UTF-8 to a terminal, a pipe or a file alike, as the export writes
  bool written = false;
  bool ok = true;
  for (bool again = false; ok && nextHit(tb, again); again = true) {
    print::writeRecord(tb, out, hitRecord(),
                       r.recordForm ? print::Form::record : print::Form::browse, "\n");
    ok = print::flushOutput(out);
    written = true;
  }
  table::closeTable(tb);
  return files::outputStatus(written ? 0 : 1, out.error);
}

int exportRecords(const FindRequest& r, exporter::Settings settings, pool::Pool* workers) {
  table::Table tb;
  if (!readRequest(tb, r)) return 2;
  if (!useOrder(tb, r)) return 2;
  table::Arrangement a;
  if (!readArrangement(tb, r, a)) return 2;
  table::openMemo(tb);
  settings.forTerminal = files::stdoutIsTerminal();
  exporter::prepare(tb, settings);
  exporter::startOutput(stdout);
  W = Walk{};
  W.keepDeleted = settings.withDeleted && !r.skipDeleted;
  W.ok = exporter::writeHeader();
  if (tb.hasRecords() && W.ok) {
    openRange(tb, r);
    files::setFatalStatus(5);
    arrangeView(tb, a, workers);
    const table::Order& order = view::viewState().order;
    if (!order.natural() && view::searchSettings().pattern1.empty()) {
      // The rows of the order, one record at a time, those in the range.
      const view::SearchSettings& s = view::searchSettings();
      for (int64_t row = 1; W.ok && row <= order.rows; ++row) {
        const auto record = static_cast<int32_t>(table::recordOf(order, row));
        if (record < s.firstRecord || record > s.lastRecord) continue;
        table::readPage(tb, record, 1);
        exportRecord(tb.recordBuffer(), std::min<size_t>(tb.bufferFill(), tb.tableInfo().recordLength));
      }
    } else if (view::searchSettings().pattern1.empty()) {
      int64_t written = 0;
      // As many threads as a search uses (--threads, VIRELO_THREADS, else the default).
      W.ok = exporter::writeRange(view::searchSettings().firstRecord, view::searchSettings().lastRecord, W.keepDeleted,
                                  workers, search::searchThreads(), written);
      W.written = written > 0;
    } else {
      for (bool again = false; W.ok && nextHit(tb, again); again = true)
        exportRecord(tb.recordBuffer(), std::min<size_t>(tb.bufferFill(), tb.tableInfo().recordLength));
    }
    table::closeTable(tb);
  }
  memo::closeMemoFile(tb.memo);
  const bool done = exporter::finishOutput() && W.ok;
  return files::outputStatus(W.written ? 0 : 1, done ? 0 : exporter::writeError());
}

int summarizeField(const FindRequest& r, const std::string& field, bool json, pool::Pool* workers) {
  table::Table tb;
  if (!readRequest(tb, r)) return 2;
  table::Arrangement a;
  if (!readArrangement(tb, r, a)) return 2;
  const int f = table::findField(tb, field);
  std::string error;
  if (f == 0) {
    badArrangement("--summary", "no field named '" + field + "'");
    return 2;
  }
  if (!table::canSortBy(tb, f, error)) {
    badArrangement("--summary", error);
    return 2;
  }
  table::SummaryOutcome result;
  result.summary.field = f;
  result.summary.kind = table::valueKind(tb, f);
  if (tb.hasRecords()) {
    openRange(tb, r);
    files::setFatalStatus(5);
    const view::SearchSettings& s = view::searchSettings();
    table::RowSet rows;
    rows.first = s.firstRecord;
    rows.last = s.lastRecord;
    std::vector<uint32_t> list;
    bool skipDeleted = r.skipDeleted;
    a.sort.clear();  // the order of the rows does not change their summary
    if (!s.pattern1.empty()) {
      a.skipDeleted = false;
      arrangeView(tb, a, workers);
      for (bool again = false; nextHit(tb, again); again = true) list.push_back(static_cast<uint32_t>(hitRecord()));
      std::sort(list.begin(), list.end());
      rows.list = &list;
      skipDeleted = false;  // the search left them out
    } else if (a.filtered) {
      a.skipDeleted = r.skipDeleted;
      arrangeView(tb, a, workers);
      list = view::viewState().order.records;
      rows.list = &list;
      skipDeleted = false;
    }
    result = table::summarize(tb, f, rows, skipDeleted, jobWorkers(workers), nullptr);
    if (result.job.status == table::JobStatus::failed) files::fatalError(tb.path, result.job.error);
    table::closeTable(tb);
  }
  const std::string out = json ? summaryJson(tb, result.summary) : summaryLines(tb, result.summary);
  int err = 0;
  files::writeOutput(stdout, out, err);
  return files::outputStatus(result.summary.rows > 0 ? 0 : 1, err);
}

}  // namespace batch
