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
#include "platform/progress.h"
#include "table/codepage_choice.h"
#include "table/tablecheck.h"
#include "app/summary_text.h"
#include "table/arrange.h"
#include "table/order.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

#include <functional>
#include <vector>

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

namespace {

// The export's walk and what it has written so far.
struct Walk {
  bool keepDeleted = false;  // deleted records are written too (--deleted without --skip-deleted)
  bool written = false;      // a record has been written
  bool ok = true;            // no write has failed
};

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
  s.regex = r.regex;
  s.searchMemos = r.memo;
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
  std::string regexError;
  if (!view::compileSearchRegex(&regexError)) {
    std::fprintf(stderr, "virelo: %s\n", regexError.c_str());
    return false;
  }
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
  if (!r.order.empty() && r.haveSort) return badArrangement("--order", "does not go with --sort");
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
// to do for a natural arrangement); in an index order (--order) the filter goes
// within it. A read that fails is fatal.
// REQUIRES: openRange.
void arrangeView(table::Table& tb, const table::Arrangement& a, pool::Pool* workers) {
  if (table::naturalArrangement(a)) return;
  const view::SearchSettings& s = view::searchSettings();
  table::RowSet rows;
  rows.first = s.firstRecord;
  rows.last = s.lastRecord;
  table::Order& order = view::viewState().order;
  if (!order.natural()) {
    table::ArrangeOutcome o = table::filterWithin(tb, a, order, rows, jobWorkers(workers), nullptr);
    if (o.job.status == table::JobStatus::failed) files::fatalError(tb.path, o.job.error);
    const std::string also = table::arrangementName(tb, a);
    order = table::listOrder(std::move(o.records), also.empty() ? order.name : order.name + " " + also);
    return;
  }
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

// Counts the range a search goes over as read, for the progress line.
void countRange(const table::Table& tb) {
  const view::SearchSettings& s = view::searchSettings();
  const int64_t records = int64_t{s.lastRecord} - s.firstRecord + 1;
  progress::addRecords(records, records * tb.tableInfo().recordLength);
}

// The records of the order's rows that lie in the search range: the order's
// own list when they all do, else those of them copied into `kept`.
const std::vector<uint32_t>& rowsInRange(const table::Order& order, std::vector<uint32_t>& kept) {
  const view::SearchSettings& s = view::searchSettings();
  const auto inside = [&](uint32_t r) {
    return static_cast<int64_t>(r) >= s.firstRecord && static_cast<int64_t>(r) <= s.lastRecord;
  };
  if (std::all_of(order.records.begin(), order.records.end(), inside)) return order.records;
  for (const uint32_t r : order.records)
    if (inside(r)) kept.push_back(r);
  return kept;
}

// Writes one record unless it is deleted and left out.
void exportRecord(exporter::Job& job, Walk& W, const unsigned char* record, size_t size) {
  if (!W.keepDeleted && size > 0 && table::isDeleted(record[0])) return;
  W.ok = exporter::writeRecord(job, record, size);
  W.written = true;
}

}  // namespace

bool checkOrder(const std::string& path, const std::string& order) {
  if (!files::canOpenForReading(path)) return true;
  table::Table tb;
  table::readTableHeader(tb, path);  // a table that cannot be read ends the program as the viewer would
  // Its way down to the first leaf is read here (openIndexes); the viewer reads
  // the rest as it shows them.
  table::openIndexes(tb);
  table::IndexTag it;
  std::string err;
  const bool ok = table::findIndexTag(tb, order, &it, &err);
  if (!ok) std::fprintf(stderr, "virelo: %s\n", files::messageText(err).c_str());
  table::closeTable(tb);
  return ok;
}

int findRecords(const FindRequest& r, pool::Pool* workers) {
  table::Table tb;
  if (!readRequest(tb, r)) return 2;
  table::Arrangement a;
  if (!readArrangement(tb, r, a)) return 2;
  if (!tb.hasRecords()) {
    int err = 0;
    if (r.countOnly)
      files::writeOutput(stdout, (r.prefix ? r.name + ":" : "") + std::string("0\n"), err);
    return files::outputStatus(1, err);
  }
  if (!useOrder(tb, r)) return 2;
  openRange(tb, r);
  files::setFatalStatus(5);  // a table that cannot be read from here on is a read error, as for the export
  a.skipDeleted = false;     // the search itself leaves them out
  arrangeView(tb, a, workers);
  const bool terminal = files::stdoutIsTerminal();
  // The name as the lines give it: for a terminal in the screen's glyphs.
  const std::string name = terminal ? codepage::toUtf8(codepage::nameToScreen(r.name)) : r.name;
  print::Output out;
  out.stream = stdout;
  out.glyphs = !r.storedBytes;  // UTF-8 to a terminal, a pipe or a file alike, as the export writes
  std::string record;  // one record's lines, when they get the name before each
  print::Output collected;
  collected.text = &record;
  int64_t found = 0;
  bool ok = true;
  countRange(tb);
  for (bool again = false; ok && nextHit(tb, again); again = true) {
    ++found;
    if (r.listOnly) break;
    if (r.countOnly) continue;
    const print::Form form = r.recordForm ? print::Form::record : print::Form::browse;
    if (!r.prefix) {
      print::writeRecord(tb, out, hitRecord(), form, "\n");
      ok = print::flushOutput(out);
      continue;
    }
    record.clear();
    print::writeRecord(tb, collected, hitRecord(), form, "\n");
    print::flushOutput(collected);
    std::string lines;
    for (size_t at = 0; at < record.size();) {
      size_t end = record.find('\n', at);
      end = end == std::string::npos ? record.size() : end + 1;
      // The line's text as glyphs; its line end stays a line end.
      const size_t textEnd = end > at && record[end - 1] == '\n' ? end - 1 : end;
      const std::string line = record.substr(at, textEnd - at);
      lines += name + ":" + (out.glyphs ? codepage::toUtf8(line) : line) + record.substr(textEnd, end - textEnd);
      at = end;
    }
    ok = files::writeOutput(stdout, lines, out.error);
  }
  table::closeTable(tb);
  if (r.listOnly && found > 0) files::writeOutput(stdout, name + "\n", out.error);
  if (r.countOnly) files::writeOutput(stdout, (r.prefix ? name + ":" : "") + std::to_string(found) + "\n", out.error);
  return files::outputStatus(found > 0 ? 0 : 1, out.error);
}

namespace {

// The name of the memo file the table's memo fields point into: the one found
// beside it, else the table's name with .fpt (FoxPro and Visual FoxPro tables)
// or .dbt.
std::string memoName(const table::Table& tb) {
  if (!tb.memo.file.path.empty()) return tb.memo.file.path;
  const std::string found = memo::findMemoFile(tb.path);
  if (!found.empty()) return found;
  const uint8_t v = tb.tableInfo().version;
  const bool fox = values::isVisualFoxPro(v) || v == 0xF5 || v == 0xFB;
  const size_t slash = tb.path.rfind('/');
  const size_t dot = tb.path.rfind('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? tb.path.substr(0, dot) : tb.path;
  return stem + (fox ? ".fpt" : ".dbt");
}

}  // namespace

std::string unreadMemosLine(const table::Table& tb, int64_t unread) {
  if (unread <= 0) return {};
  const std::string name = files::messageText(memoName(tb));
  if (tb.memo.state == memo::FileState::absent) return "virelo: " + name + ": missing; memo fields exported empty\n";
  if (tb.memo.state == memo::FileState::unreadable)
    return "virelo: " + name + ": unreadable; memo fields exported empty\n";
  return "virelo: " + name + ": " + std::to_string(unread) + " memos unreadable; exported empty\n";
}

bool warnUnreadMemos(const table::Table& tb, int64_t unread) {
  const std::string line = unreadMemosLine(tb, unread);
  std::fputs(line.c_str(), stderr);
  return !line.empty();
}

bool openRequest(table::Table& tb, const FindRequest& r) {
  table::Arrangement a;
  if (!readRequest(tb, r) || !useOrder(tb, r) || !readArrangement(tb, r, a)) return false;
  table::openMemo(tb);
  return true;
}

int64_t walkRecords(table::Table& tb, const FindRequest& r, bool keepDeleted, pool::Pool* workers,
                    const std::function<bool(const unsigned char*, size_t)>& take) {
  if (!tb.hasRecords()) return 0;
  table::Arrangement a;
  readArrangement(tb, r, a);  // read by openRequest already
  openRange(tb, r);
  files::setFatalStatus(5);
  arrangeView(tb, a, workers);
  int64_t taken = 0;
  const size_t length = tb.tableInfo().recordLength;
  const table::Order& order = view::viewState().order;
  if (!order.natural() && view::searchSettings().pattern1.empty()) {
    // The rows of the order in the range, each record where it lies in one
    // mapping of the whole file (read on its own where the file cannot be mapped).
    std::vector<uint32_t> inRange;
    const std::vector<uint32_t>& rows = rowsInRange(order, inRange);
    files::MappedTable map;
    if (files::openMappedTable(map, tb.tableFile()) && !files::mapTableWindow(map, 0, size_t{1} << 62))
      files::closeMappedTable(map);
    const int64_t mapEnd = map.bytes != nullptr ? map.start + static_cast<int64_t>(map.length) : 0;
    std::vector<unsigned char> one(length);
    for (size_t k = 0; k < rows.size(); ++k) {
      const int64_t at = table::recordOffset(tb, static_cast<int32_t>(rows[k]));
      const unsigned char* record = one.data();
      if (at >= map.start && at + static_cast<int64_t>(length) <= mapEnd) {
        record = map.bytes + (at - map.start);
      } else {
        const ptrdiff_t got = files::readTableAt(tb.tableFile(), at, one.data(), length);
        if (got < 0 || static_cast<size_t>(got) < length) files::fatalError(tb.path, got < 0 ? errno : EIO);
      }
      if ((k & 4095) == 4095 || k + 1 == rows.size())
        progress::addRecords(static_cast<int64_t>((k & 4095) + 1), static_cast<int64_t>(((k & 4095) + 1) * length));
      if (!keepDeleted && table::isDeleted(record[0])) continue;
      ++taken;
      if (!take(record, length)) break;
    }
    files::closeMappedTable(map);
  } else if (view::searchSettings().pattern1.empty()) {
    const int32_t first = view::searchSettings().firstRecord, last = view::searchSettings().lastRecord;
    const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>((size_t{256} << 10) / length));
    std::vector<unsigned char> block;
    bool going = true;
    for (int64_t at = first; going && at <= last; at += perBlock) {
      const int64_t count = std::min<int64_t>(perBlock, int64_t{last} - at + 1);
      const size_t want = static_cast<size_t>(count) * length;
      block.resize(want);
      const ptrdiff_t got = files::readTableAt(tb.tableFile(), table::recordOffset(tb, static_cast<int32_t>(at)),
                                               block.data(), want);
      if (got < 0 || static_cast<size_t>(got) < want) files::fatalError(tb.path, got < 0 ? errno : EIO);
      progress::addRecords(count, static_cast<int64_t>(want));
      for (int64_t k = 0; going && k < count; ++k) {
        const unsigned char* record = block.data() + static_cast<size_t>(k) * length;
        if (!keepDeleted && table::isDeleted(record[0])) continue;
        ++taken;
        going = take(record, length);
      }
    }
  } else {
    countRange(tb);
    for (bool again = false; nextHit(tb, again); again = true) {
      const unsigned char* record = tb.recordBuffer();
      const size_t size = std::min<size_t>(tb.bufferFill(), length);
      if (!keepDeleted && size > 0 && table::isDeleted(record[0])) continue;
      ++taken;
      if (!take(record, size)) break;
    }
  }
  return taken;
}

int exportRecords(const FindRequest& r, exporter::Settings settings, pool::Pool* workers) {
  table::Table tb;
  if (!readRequest(tb, r)) return 2;
  if (!useOrder(tb, r)) return 2;
  table::Arrangement a;
  if (!readArrangement(tb, r, a)) return 2;
  table::openMemo(tb);
  settings.forTerminal = files::stdoutIsTerminal();
  exporter::Job job;
  exporter::prepare(job, tb, settings);
  exporter::startOutput(job, stdout);
  Walk W;
  W.keepDeleted = settings.withDeleted && !r.skipDeleted;
  W.ok = exporter::writeHeader(job);
  if (tb.hasRecords() && W.ok) {
    openRange(tb, r);
    files::setFatalStatus(5);
    arrangeView(tb, a, workers);
    const table::Order& order = view::viewState().order;
    if (!order.natural() && view::searchSettings().pattern1.empty()) {
      // The rows of the order in the range, read in blocks and formatted on the pool.
      std::vector<uint32_t> inRange;
      const std::vector<uint32_t>& rows = rowsInRange(order, inRange);
      int64_t written = 0;
      W.ok = exporter::writeRows(job, rows.data(), static_cast<int64_t>(rows.size()), W.keepDeleted, workers,
                                 search::searchThreads(), written);
      W.written = written > 0;
    } else if (view::searchSettings().pattern1.empty()) {
      int64_t written = 0;
      // As many threads as a search uses (--threads, VIRELO_THREADS, else the default).
      W.ok = exporter::writeRange(job, view::searchSettings().firstRecord, view::searchSettings().lastRecord, W.keepDeleted,
                                  workers, search::searchThreads(), written);
      W.written = written > 0;
    } else {
      countRange(tb);
      for (bool again = false; W.ok && nextHit(tb, again); again = true)
        exportRecord(job, W, tb.recordBuffer(), std::min<size_t>(tb.bufferFill(), tb.tableInfo().recordLength));
    }
  }
  const bool memoLost = warnUnreadMemos(tb, exporter::memosUnread(job));
  table::closeTable(tb);
  const bool done = exporter::finishOutput(job) && W.ok;
  const int status = memoLost && r.strict ? 2 : W.written ? 0 : 1;
  return files::outputStatus(status, done ? 0 : exporter::writeError(job));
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
