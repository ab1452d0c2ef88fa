#include "app/batchtables.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "app/batch.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "table/codepage_choice.h"
#include "table/table.h"
#include "table/tablecheck.h"

namespace batchtables {
namespace {

// This module keeps no state: each run is a value made here.

constexpr size_t heldBytes = size_t{8} << 20;  // output a job holds before it waits for the writer
constexpr size_t pieceBytes = size_t{64} << 10;  // output a job gathers before it hands it on

// One table's job and the output it has made so far.
struct TableJob {
  std::string path;               // the table
  bool taken = false;             // a thread runs it (or has run it)
  bool done = false;              // it has ended
  std::deque<std::string> blocks;  // its output not yet written, in order
  size_t held = 0;                // bytes in `blocks`
  std::string errors;             // its lines for standard error
  int status = 1;                 // 0 written, 1 none, 2 failed
};

// A run of tables and what its threads share.
struct Run {
  const TableWork* work = nullptr;            // what each table's job does
  std::vector<TableJob> jobs;                 // in output order
  size_t next = 0;                            // the next job not taken
  size_t writing = 0;                         // the job whose output is written now
  bool stop = false;                          // a write failed: the jobs end
  std::mutex lock;                            // guards everything above but `work`
  std::condition_variable changed;            // a job made output or ended, or the writer moved on
};

// Hands one block of job k's output to the writer; waits while the job holds
// its bound and is not the one written. False once the run stops.
bool deliver(Run& run, size_t k, std::string_view bytes) {
  std::unique_lock<std::mutex> hold(run.lock);
  TableJob& j = run.jobs[k];
  while (!run.stop && j.held >= heldBytes && run.writing != k) run.changed.wait(hold);
  if (run.stop) return false;
  j.blocks.emplace_back(bytes);
  j.held += bytes.size();
  run.changed.notify_all();
  return true;
}

// Runs the work of table k of the run, its output through deliver in pieces;
// or, when `direct` (the writing thread makes it in its turn), straight to
// standard output, a failure's errno in `writeErr`. Safe on any thread: what
// it makes is its own, and the work's.
void runJob(Run& run, size_t k, bool direct, int& writeErr) {
  const std::string path = run.jobs[k].path;
  std::string errors;
  int status = 2;
  const int openErr = files::openError(path);
  if (openErr != 0) {
    errors = "virelo: " + files::messageText(path) + ": " + std::strerror(openErr) + " (error " +
             std::to_string(openErr) + ")\n";
  } else if (direct) {
    const exporter::Sink out = [&writeErr](std::string_view bytes, int& err) {
      const bool ok = files::writeOutput(stdout, bytes, writeErr);
      err = writeErr;
      return ok;
    };
    status = (*run.work)(path, out, errors);
  } else {
    std::string pending;  // output not yet handed on
    bool going = true;    // the run takes it
    const exporter::Sink out = [&](std::string_view bytes, int&) {
      if (!going) return false;
      if (pending.empty() && bytes.size() >= pieceBytes) return going = deliver(run, k, bytes);
      pending += bytes;
      if (pending.size() < pieceBytes) return true;
      going = deliver(run, k, pending);
      pending.clear();
      return going;
    };
    status = (*run.work)(path, out, errors);
    if (going && !pending.empty()) deliver(run, k, pending);
  }
  std::lock_guard<std::mutex> hold(run.lock);
  run.jobs[k].errors = errors;
  run.jobs[k].status = status;
  run.jobs[k].done = true;
  run.changed.notify_all();
}

// Takes the next job not taken, or none (false).
bool takeJob(Run& run, size_t& k) {
  std::lock_guard<std::mutex> hold(run.lock);
  if (run.stop || run.next >= run.jobs.size()) return false;
  k = run.next++;
  run.jobs[k].taken = true;
  return true;
}

// A pool thread's job: runs tables in turn until none is left.
void worker(void* context, int) {
  Run& run = *static_cast<Run*>(context);
  int unused = 0;
  for (size_t k = 0; takeJob(run, k);) runJob(run, k, false, unused);
}

// The plain export of one table (plainExport's work).
int exportTable(const cmdline::Options& o, bool prefix, bool terminal, const std::string& path,
                const exporter::Sink& out, std::string& errors) {
  table::Table tb;
  table::readTableHeader(tb, path);
  if (!tb.tableInfo().notTable.empty()) {
    errors = "virelo: " + files::messageText(path) + ": " + table::notATableLine(tb.tableInfo().notTable) + "\n";
    return 2;
  }
  const codepage::Page page = table::tablesPage(tb);
  table::openMemo(tb);
  exporter::Settings settings;
  settings.format = o.exportFormat;
  settings.crlf = o.crlf;
  settings.withDeleted = o.deleted;
  settings.forTerminal = terminal;
  if (prefix) settings.fileKey = path;
  exporter::Job job;
  exporter::prepare(job, tb, settings, page);
  exporter::startOutput(job, out);
  bool ok = exporter::writeHeader(job);
  int64_t written = 0;
  if (ok && tb.hasRecords()) {
    const int32_t count = tb.recordLimit();
    const int32_t firstRecord = std::clamp<int32_t>(o.haveFirst ? o.firstRecord : 1, 1, count);
    const int32_t lastRecord = std::clamp<int32_t>(o.haveLast ? o.lastRecord : count, firstRecord, count);
    table::openTable(tb, 25, 80);
    ok = exporter::writeRange(job, firstRecord, lastRecord, o.deleted && !o.skipDeleted, nullptr, 0, written);
  }
  ok = exporter::finishOutput(job) && ok;
  const std::string memoLine = batch::unreadMemosLine(tb, exporter::memosUnread(job));
  errors += memoLine;
  table::closeTable(tb);
  return !ok ? 2 : !memoLine.empty() && o.strict ? 2 : written > 0 ? 0 : 1;
}

}  // namespace

bool smallTable(const std::string& path) {
  files::SideFile f;
  if (files::openSideFile(f, path) != 0) return true;  // its one line is soon written
  const int64_t size = files::sideFileSize(f);
  files::closeSideFile(f);
  return size <= smallTableBytes;
}

bool parallelExport(const cmdline::Options& o) {
  return o.action == cmdline::Action::exportData && o.exportTarget == cmdline::ExportTarget::text &&
         o.findText.empty() && o.andText.empty() && o.order.empty() && !o.haveSort && !o.haveWhere &&
         o.field.empty();
}

TableWork plainExport(const cmdline::Options& o, bool prefix) {
  const bool terminal = files::stdoutIsTerminal();
  return [&o, prefix, terminal](const std::string& path, const exporter::Sink& out, std::string& errors) {
    return exportTable(o, prefix, terminal, path, out, errors);
  };
}

int runTables(const std::vector<std::string>& paths, size_t first, size_t last, const TableWork& work,
              pool::Pool* workers, std::vector<int>& statuses) {
  Run run;
  run.work = &work;
  for (size_t i = first; i < last; ++i) {
    run.jobs.emplace_back();
    run.jobs.back().path = paths[i];
  }
  pool::Crew crew;
  crew.job = worker;
  crew.context = &run;
  if (workers != nullptr && run.jobs.size() > 1)
    pool::call(*workers, crew, std::min<int>(workers->size, static_cast<int>(run.jobs.size()) - 1));
  int err = 0;
  for (size_t k = 0; k < run.jobs.size(); ++k) {
    TableJob& j = run.jobs[k];
    std::unique_lock<std::mutex> hold(run.lock);
    run.writing = k;
    run.changed.notify_all();
    if (!j.taken && !run.stop) {  // no thread has come to it: this one makes it
      j.taken = true;
      run.next = std::max(run.next, k + 1);
      hold.unlock();
      runJob(run, k, true, err);
      hold.lock();
      if (err != 0) run.stop = true;
    }
    for (;;) {
      while (!j.blocks.empty()) {
        const std::string block = std::move(j.blocks.front());
        j.blocks.pop_front();
        j.held -= block.size();
        run.changed.notify_all();
        hold.unlock();
        if (err == 0 && !files::writeOutput(stdout, block, err)) {
          hold.lock();
          run.stop = true;
          run.changed.notify_all();
          hold.unlock();
        }
        hold.lock();
      }
      if (j.done || run.stop) break;
      run.changed.wait(hold);
    }
    if (run.stop) break;
    hold.unlock();
    std::fflush(stdout);
    std::fputs(j.errors.c_str(), stderr);
    statuses.push_back(j.status);
    progress::tableDone();
  }
  {
    std::lock_guard<std::mutex> hold(run.lock);
    run.stop = true;
  }
  run.changed.notify_all();
  pool::finish(crew);
  return err != 0 ? files::outputStatus(2, err) : 0;
}

}  // namespace batchtables
