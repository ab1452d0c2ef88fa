#include "app/batch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/state.h"
#include "print/printjob.h"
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
#include "platform/casefold.h"

#include <functional>
#include <vector>

namespace batch {

namespace {

// The export's walk and what it has written so far.
struct Walk {
  bool keepDeleted = false;  // deleted records are written too (--deleted without --skip-deleted)
  bool written = false;      // a record has been written
  bool ok = true;            // no write has failed
};

// Writes one record unless it is deleted and left out.
void exportRecord(exporter::Job& job, Walk& W, const unsigned char* record, size_t size) {
  if (!W.keepDeleted && size > 0 && table::isDeleted(record[0])) return;
  W.ok = exporter::writeRecord(job, record, size);
  W.written = true;
}

// From here on a table that cannot be read is a read error (unless the run
// set the status for its jobs).
void readErrorsFromHere(const TableSearch& s) {
  if (!s.alone) files::setFatalStatus(5);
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

namespace {

// Runs the find of `r` in `s` and writes its lines to standard output, or
// through `sink` when it is given (a job's: its status then says nothing of
// the output but 2 when the sink refused it). Returns the status findRecords
// gives.
int findIn(TableSearch& s, const FindRequest& r, const exporter::Sink* sink, pool::Pool* workers) {
  table::Table& tb = s.table;
  if (!readSearch(s, r)) return 2;
  table::Arrangement a;
  if (!readArrangement(s, r, a)) return 2;
  print::Output out;
  if (sink != nullptr)
    out.sink = *sink;
  else
    out.stream = stdout;
  const auto write = [&](const std::string& bytes) {
    if (sink == nullptr) return files::writeOutput(stdout, bytes, out.error);
    if (!out.failed && !(*sink)(bytes, out.error)) out.failed = true;
    return !out.failed;
  };
  const auto ending = [&](int status) {
    return sink != nullptr ? (out.failed ? 2 : status) : files::outputStatus(status, out.error);
  };
  if (!tb.hasRecords()) {
    if (r.countOnly) write((r.prefix ? r.name + ":" : "") + std::string("0\n"));
    return ending(1);
  }
  if (!useOrder(s, r)) return 2;
  openRange(s, r);
  readErrorsFromHere(s);  // as for the export
  a.skipDeleted = false;  // the search itself leaves them out
  arrangeOrder(s, a, workers);
  const codepage::CodePage& page = *s.page;
  const bool terminal = files::stdoutIsTerminal();
  // The name as the lines give it: for a terminal in the screen's glyphs.
  const std::string name = terminal ? codepage::toUtf8(page, codepage::nameToScreen(page, r.name)) : r.name;
  out.glyphs = !r.storedBytes;  // UTF-8 to a terminal, a pipe or a file alike, as the export writes
  out.page = &page;
  std::string record;  // one record's lines, when they get the name before each
  print::Output collected;
  collected.text = &record;
  int64_t found = 0;
  bool ok = true;
  countRange(s);
  for (bool again = false; ok && nextHit(s, again); again = true) {
    ++found;
    if (r.listOnly) break;
    if (r.countOnly) continue;
    const print::Form form = r.recordForm ? print::Form::record : print::Form::browse;
    if (!r.prefix) {
      print::writeRecord(tb, out, hitRecord(s), form, "\n");
      ok = print::flushOutput(out);
      continue;
    }
    record.clear();
    print::writeRecord(tb, collected, hitRecord(s), form, "\n");
    print::flushOutput(collected);
    std::string lines;
    for (size_t at = 0; at < record.size();) {
      size_t end = record.find('\n', at);
      end = end == std::string::npos ? record.size() : end + 1;
      // The line's text as glyphs; its line end stays a line end.
      const size_t textEnd = end > at && record[end - 1] == '\n' ? end - 1 : end;
      const std::string line = record.substr(at, textEnd - at);
      lines += name + ":" + (out.glyphs ? codepage::toUtf8(page, line) : line) + record.substr(textEnd, end - textEnd);
      at = end;
    }
    ok = write(lines);
  }
  table::closeTable(tb);
  if (r.listOnly && found > 0) write(name + "\n");
  if (r.countOnly) write((r.prefix ? name + ":" : "") + std::to_string(found) + "\n");
  return ending(found > 0 ? 0 : 1);
}

}  // namespace

int findRecords(const FindRequest& r, pool::Pool* workers) {
  TableSearch s;
  return findIn(s, r, nullptr, workers);
}

int findRecordsInto(const FindRequest& r, const exporter::Sink& sink, std::string& errors) {
  TableSearch s;
  s.alone = true;
  s.errors = &errors;
  return findIn(s, r, &sink, nullptr);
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

bool openRequest(TableSearch& s, const FindRequest& r) {
  table::Arrangement a;
  if (!readSearch(s, r) || !useOrder(s, r) || !readArrangement(s, r, a)) return false;
  table::usePage(s.table.page);  // for what reads the page in force
  table::openMemo(s.table);
  return true;
}

int64_t walkRecords(TableSearch& s, const FindRequest& r, bool keepDeleted, pool::Pool* workers,
                    const std::function<bool(const unsigned char*, size_t)>& take) {
  table::Table& tb = s.table;
  if (!tb.hasRecords()) return 0;
  table::Arrangement a;
  readArrangement(s, r, a);  // read by openRequest already
  openRange(s, r);
  readErrorsFromHere(s);
  arrangeOrder(s, a, workers);
  int64_t taken = 0;
  const size_t length = tb.tableInfo().recordLength;
  const table::Order& order = s.order;
  if (!order.natural() && s.query.pattern1.empty()) {
    // The rows of the order in the range, each record where it lies in one
    // mapping of the whole file (read on its own where the file cannot be mapped).
    std::vector<uint32_t> inRange;
    const std::vector<uint32_t>& rows = rowsInRange(s, inRange);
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
  } else if (s.query.pattern1.empty()) {
    const int32_t first = s.query.firstRecord, last = s.query.lastRecord;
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
    countRange(s);
    for (bool again = false; nextHit(s, again); again = true) {
      const unsigned char* record = tb.recordBuffer();
      const size_t size = std::min<size_t>(tb.bufferFill(), length);
      if (!keepDeleted && size > 0 && table::isDeleted(record[0])) continue;
      ++taken;
      if (!take(record, size)) break;
    }
  }
  return taken;
}

namespace {

// Runs the export of `r` in `s` to standard output, or through `sink` when it
// is given (a job's: its memo warning then goes to s.errors, and its status
// says nothing of the output but 2 when the sink refused it). Returns the
// status exportRecords gives.
int exportIn(TableSearch& s, const FindRequest& r, exporter::Settings settings, const exporter::Sink* sink,
             pool::Pool* workers) {
  table::Table& tb = s.table;
  if (!readSearch(s, r)) return 2;
  if (!useOrder(s, r)) return 2;
  table::Arrangement a;
  if (!readArrangement(s, r, a)) return 2;
  table::openMemo(tb);
  settings.forTerminal = files::stdoutIsTerminal();
  exporter::Job job;
  exporter::prepare(job, tb, settings, s.page);
  if (sink != nullptr)
    exporter::startOutput(job, *sink);
  else
    exporter::startOutput(job, stdout);
  Walk W;
  W.keepDeleted = settings.withDeleted && !r.skipDeleted;
  W.ok = exporter::writeHeader(job);
  if (tb.hasRecords() && W.ok) {
    openRange(s, r);
    readErrorsFromHere(s);
    arrangeOrder(s, a, workers);
    const int threads = search::searchThreads();  // as many as a search uses (--threads, VIRELO_THREADS)
    if (!s.order.natural() && s.query.pattern1.empty()) {
      // The rows of the order in the range, read in blocks and formatted on the pool.
      std::vector<uint32_t> inRange;
      const std::vector<uint32_t>& rows = rowsInRange(s, inRange);
      int64_t written = 0;
      W.ok = exporter::writeRows(job, rows.data(), static_cast<int64_t>(rows.size()), W.keepDeleted, workers, threads,
                                 written);
      W.written = written > 0;
    } else if (s.query.pattern1.empty()) {
      int64_t written = 0;
      W.ok = exporter::writeRange(job, s.query.firstRecord, s.query.lastRecord, W.keepDeleted, workers, threads,
                                  written);
      W.written = written > 0;
    } else {
      countRange(s);
      for (bool again = false; W.ok && nextHit(s, again); again = true)
        exportRecord(job, W, tb.recordBuffer(), std::min<size_t>(tb.bufferFill(), tb.tableInfo().recordLength));
    }
  }
  const std::string memoLine = unreadMemosLine(tb, exporter::memosUnread(job));
  report(s, memoLine);
  table::closeTable(tb);
  const bool done = exporter::finishOutput(job) && W.ok;
  const int status = !memoLine.empty() && r.strict ? 2 : W.written ? 0 : 1;
  if (sink != nullptr) return done ? status : 2;
  return files::outputStatus(status, done ? 0 : exporter::writeError(job));
}

}  // namespace

int exportRecords(const FindRequest& r, exporter::Settings settings, pool::Pool* workers) {
  TableSearch s;
  return exportIn(s, r, std::move(settings), nullptr, workers);
}

int exportRecordsInto(const FindRequest& r, exporter::Settings settings, const exporter::Sink& sink,
                      std::string& errors) {
  TableSearch s;
  s.alone = true;
  s.errors = &errors;
  return exportIn(s, r, std::move(settings), &sink, nullptr);
}

int summarizeField(const FindRequest& r, const std::string& field, bool json, pool::Pool* workers) {
  TableSearch s;
  table::Table& tb = s.table;
  if (!readSearch(s, r)) return 2;
  table::usePage(tb.page);  // the summary's text is written in the page in force
  table::Arrangement a;
  if (!readArrangement(s, r, a)) return 2;
  const int f = table::findField(tb, field);
  std::string error;
  if (f == 0) {
    badArrangement(s, "--summary", "no field named '" + field + "'");
    return 2;
  }
  if (!table::canSortBy(tb, f, error)) {
    badArrangement(s, "--summary", error);
    return 2;
  }
  table::SummaryOutcome result;
  result.summary.field = f;
  result.summary.kind = table::valueKind(tb, f);
  if (tb.hasRecords()) {
    openRange(s, r);
    readErrorsFromHere(s);
    table::RowSet rows;
    rows.first = s.query.firstRecord;
    rows.last = s.query.lastRecord;
    std::vector<uint32_t> list;
    bool skipDeleted = r.skipDeleted;
    a.sort.clear();  // the order of the rows does not change their summary
    if (!s.query.pattern1.empty()) {
      a.skipDeleted = false;
      arrangeOrder(s, a, workers);
      for (bool again = false; nextHit(s, again); again = true) list.push_back(static_cast<uint32_t>(hitRecord(s)));
      std::sort(list.begin(), list.end());
      rows.list = &list;
      skipDeleted = false;  // the search left them out
    } else if (a.filtered) {
      a.skipDeleted = r.skipDeleted;
      arrangeOrder(s, a, workers);
      list = s.order.records;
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
