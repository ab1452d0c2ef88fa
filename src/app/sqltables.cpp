#include "app/sqltables.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app/batch.h"
#include "app/batchrun.h"
#include "app/sqlexport.h"
#include "app/sqlitefeed.h"
#include "app/tablesearch.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "print/export_sql.h"
#include "print/export_typed.h"
#include "table/codepage_choice.h"
#include "table/table.h"
#include "table/tablecheck.h"

namespace sqltables {
namespace {

// This module keeps no state: each run is a value made here.

constexpr size_t heldBytes = size_t{8} << 20;   // SQL text a job holds before it waits (a chunk: one)
constexpr size_t textPiece = size_t{256} << 10;  // SQL text handed on in pieces of about this much

// A piece of a table's output: SQL text, or a chunk whose rows are made.
struct Piece {
  std::string text;                          // SQL text
  std::unique_ptr<sqlitefeed::Chunk> chunk;  // or a chunk to move into the database
  size_t size = 0;                           // bytes it counts for against the bound
};

// One table's job and what it has made so far.
struct TableJob {
  std::string path;           // the table
  std::string name;           // its SQL table's name
  bool taken = false;         // a thread runs it (or has run it)
  bool ready = false;         // its header is read: it opened (`create` set) or not (`errors`)
  bool opened = false;        // it opened as a table
  bool stop = false;          // the writer takes no more of it
  bool done = false;          // it has ended
  std::string create;         // its CREATE TABLE, for the database
  std::deque<Piece> pieces;   // its output not yet taken, in order
  size_t held = 0;            // bytes of `pieces`
  std::string errors;         // its line for standard error when it did not open
  std::string memoLine;       // its memo warning, after its rows
  int64_t records = 0;        // records it took
  int readError = 0;          // the error of a read of its records that failed
};

// A run of tables and what its threads share.
struct Run {
  const cmdline::Options* options = nullptr;  // the command line
  bool toDb = false;                          // into a database, not SQL text
  sqltext::Dialect dialect = sqltext::Dialect::sqlite;  // of the SQL text
  int64_t rowsPerInsert = 500;                // SQL text: rows in one INSERT
  std::vector<TableJob> jobs;                 // in output order
  size_t next = 0;                            // the next job not taken
  bool stop = false;                          // the run ends: the jobs end
  std::mutex lock;                            // guards jobs' states and pieces, `next` and `stop`
  std::condition_variable changed;            // a job made something or ended, or the writer moved on
};

// The writing thread's side of the table in its turn.
struct Turn {
  sqlitedb::Db* db = nullptr;  // the database (nullptr: SQL text)
  bool failed = false;         // nothing more of the table goes into the database
  std::string dbError;         // why its rows could not go in, reported after them
  int writeErr = 0;            // a write to standard output failed with this
};

// One line on stderr: "virelo: WHAT: WHY".
void report(const std::string& what, const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "virelo: %s: %s\n", files::messageText(what).c_str(), files::messageText(why).c_str());
}

// The table of job j into the database in its turn: the check that no table
// of its name is there (unless --replace, which drops it) and its CREATE
// TABLE. False, with its line written, when it cannot go in.
bool beginTable(const Run& run, const TableJob& j, Turn& t) {
  if (t.db == nullptr) return true;
  std::string err;
  bool exists = false;
  if (!sqlitedb::tableExists(*t.db, j.name, &exists, &err)) {
    report(t.db->path, err);
    return false;
  }
  if (exists && !run.options->replace) {
    report(t.db->path, "a table \"" + j.name + "\" is there already (--replace replaces it)");
    return false;
  }
  std::string setup = "BEGIN;\n";
  if (exists) setup += "DROP TABLE " + sqltext::identifier(j.name) + ";\n";
  if (!sqlitedb::exec(*t.db, setup + j.create + "COMMIT;", &err)) {
    report(t.db->path, err);
    sqlitedb::exec(*t.db, "ROLLBACK;", nullptr);
    return false;
  }
  return true;
}

// Takes one piece of the table in its turn: writes its text, or moves its
// chunk's rows into the database (a chunk not made, or one after a failure,
// is let go). False once nothing more of the table is wanted.
bool takePiece(const TableJob& j, Turn& t, Piece& p) {
  if (t.db == nullptr) return t.writeErr == 0 && files::writeOutput(stdout, p.text, t.writeErr);
  if (!t.failed) {
    std::string err;
    if (!p.chunk->ok) err = p.chunk->error;
    if (!p.chunk->ok || !sqlitefeed::moveRows(*t.db, *p.chunk, sqltext::identifier(j.name), &err)) {
      t.failed = true;
      t.dbError = err;
    }
  }
  sqlitefeed::closeChunk(*p.chunk);
  return !t.failed;
}

// Where a job's work goes: held for the writing thread, or, when that thread
// makes the job itself in its turn (`direct`), straight out.
struct Sink {
  Run* run = nullptr;
  size_t k = 0;           // the job
  Turn* direct = nullptr;  // the turn, when the writing thread runs the job
};

// The job's header is read: it opened as a table (its CREATE TABLE `create`)
// or not. False when the writer wants none of it.
bool begin(Sink& s, bool opened, const std::string& create) {
  TableJob& j = s.run->jobs[s.k];
  {
    std::lock_guard<std::mutex> hold(s.run->lock);
    j.opened = opened;
    j.create = create;
    j.ready = true;
  }
  s.run->changed.notify_all();
  if (s.direct == nullptr || !opened) return opened;
  if (beginTable(*s.run, j, *s.direct)) return true;
  s.direct->failed = true;
  return false;
}

// Hands one piece of the job's output on; waits while the job holds its
// bound. False once the writer wants no more of it.
bool put(Sink& s, Piece p) {
  TableJob& j = s.run->jobs[s.k];
  if (s.direct != nullptr) {
    const bool wanted = takePiece(j, *s.direct, p);
    if (!wanted && s.direct->writeErr != 0) {
      std::lock_guard<std::mutex> hold(s.run->lock);
      s.run->stop = true;
    }
    return wanted;
  }
  std::unique_lock<std::mutex> hold(s.run->lock);
  // A chunk's database holds more than its records: one made chunk a job.
  const size_t bound = s.run->toDb ? 1 : heldBytes;
  while (!s.run->stop && !j.stop && j.held >= bound) s.run->changed.wait(hold);
  if (s.run->stop || j.stop) {
    hold.unlock();
    if (p.chunk) sqlitefeed::closeChunk(*p.chunk);
    return false;
  }
  j.held += p.size;
  j.pieces.push_back(std::move(p));
  s.run->changed.notify_all();
  return true;
}

// Reads records first .. last of the open table `tb` in blocks and hands each
// (deleted ones only with keepDeleted) to `take`, until it returns false.
// Returns the records taken; `readError` gets the error of a read that falls
// short (the table shrank), which ends the walk.
template <class Take>
int64_t walkRange(const table::Table& tb, int32_t first, int32_t last, bool keepDeleted, int& readError,
                  Take&& take) {
  const size_t length = tb.tableInfo().recordLength;
  const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>((size_t{256} << 10) / length));
  std::vector<unsigned char> block;
  int64_t taken = 0;
  bool going = true;
  for (int64_t at = first; going && at <= last; at += perBlock) {
    const int64_t count = std::min<int64_t>(perBlock, int64_t{last} - at + 1);
    const size_t want = static_cast<size_t>(count) * length;
    block.resize(want);
    const ptrdiff_t got =
        files::readTableAt(tb.tableFile(), table::recordOffset(tb, static_cast<int32_t>(at)), block.data(), want);
    if (got < 0 || static_cast<size_t>(got) < want) {
      readError = got < 0 ? errno : EIO;
      break;
    }
    progress::addRecords(count, static_cast<int64_t>(want));
    for (int64_t k = 0; going && k < count; ++k) {
      const unsigned char* record = block.data() + static_cast<size_t>(k) * length;
      if (!keepDeleted && table::isDeleted(record[0])) continue;
      ++taken;
      going = take(record, length);
    }
  }
  return taken;
}

// A walk over the records a table's export chooses: calls `take` with each
// until it returns false; returns the records taken.
using Take = std::function<bool(const unsigned char*, size_t)>;
using Walk = std::function<int64_t(const Take& take)>;

// The records `walk` gives of `tb` (open, its memo file too) as SQL text,
// through `s`; `readError` is the walk's (no more is made after one).
int64_t sqlText(Sink& s, const table::Table& tb, const typed::Layout& layout, const Walk& walk,
                const int& readError) {
  const Run& run = *s.run;
  const cmdline::Options& o = *run.options;
  const std::string& name = run.jobs[s.k].name;
  std::string out = "BEGIN;\n";
  if (o.replace) out += "DROP TABLE IF EXISTS " + sqltext::identifier(name) + ";\n";
  out += sqltext::createTable(name, layout, run.dialect);
  const std::string insert = "INSERT INTO " + sqltext::identifier(name) + " VALUES\n";
  std::vector<typed::Value> values;
  int64_t memosUnread = 0, inInsert = 0;
  bool ok = true;
  const auto take = [&](const unsigned char* record, size_t size) {
    typed::recordValues(layout, record, size, values, memosUnread);
    out += inInsert == 0 ? insert : std::string(",\n");
    sqltext::appendRow(out, values, layout, run.dialect);
    if (++inInsert == run.rowsPerInsert) {
      out += ";\n";
      inInsert = 0;
    }
    if (out.size() >= textPiece) {
      Piece p;
      p.size = out.size();
      p.text = std::move(out);
      out.clear();
      ok = put(s, std::move(p));
    }
    return ok;
  };
  const int64_t taken = walk(take);
  if (ok && readError == 0) {
    if (inInsert > 0) out += ";\n";
    out += "COMMIT;\n";
    Piece p;
    p.size = out.size();
    p.text = std::move(out);
    put(s, std::move(p));
  }
  s.run->jobs[s.k].memoLine = batch::unreadMemosLine(tb, memosUnread);
  return taken;
}

// The records `walk` gives of `tb` (open, its memo file too) as chunks made
// for the database, through `s`; `readError` as for sqlText.
int64_t sqliteChunks(Sink& s, const table::Table& tb, const typed::Layout& layout, const std::string& create,
                     const Walk& walk, const int& readError) {
  const std::string quoted = sqltext::identifier(s.run->jobs[s.k].name);
  const size_t length = std::max<size_t>(1, tb.tableInfo().recordLength);
  const size_t rows = sqlitefeed::chunkRowsFor(length);
  std::unique_ptr<sqlitefeed::Chunk> c = sqlitefeed::newChunk();
  int64_t memosUnread = 0;
  bool ok = true;
  const auto handOn = [&] {
    sqlitefeed::makeRows(*c, layout, quoted, create, length);
    memosUnread += c->memosUnread;
    Piece p;
    p.size = c->bytes.size();
    c->bytes = {};
    c->sizes = {};
    p.chunk = std::move(c);
    c = sqlitefeed::newChunk();
    ok = put(s, std::move(p));
  };
  const auto take = [&](const unsigned char* record, size_t size) {
    const size_t at = c->bytes.size();
    c->bytes.resize(at + length, ' ');
    std::memcpy(c->bytes.data() + at, record, std::min(size, length));
    c->sizes.push_back(std::min(size, length));
    if (c->sizes.size() >= rows) handOn();
    return ok;
  };
  const int64_t taken = walk(take);
  if (ok && readError == 0 && !c->sizes.empty()) handOn();
  sqlitefeed::closeChunk(*c);
  s.run->jobs[s.k].memoLine = batch::unreadMemosLine(tb, memosUnread);
  return taken;
}

// True when the export chooses every record of the range in file order (no
// search text, index order, sort or condition): its job reads them itself.
bool plainExport(const cmdline::Options& o) {
  return o.findText.empty() && o.andText.empty() && o.order.empty() && !o.haveSort && !o.haveWhere && o.field.empty();
}

// Runs job k of the run through `s`. Safe on any thread: everything it reads
// or makes is its own or read-only (the search a value of its own, on this
// thread alone), but for the turn of a direct job, which is the writing
// thread's.
void runJob(Sink& s) {
  const cmdline::Options& o = *s.run->options;
  const std::string path = s.run->jobs[s.k].path;
  const batch::FindRequest r = batchrun::requestFor(o, path, false);
  const bool plain = plainExport(o);
  std::string errors;
  batch::TableSearch search;
  search.alone = true;
  search.errors = &errors;
  table::Table& tb = search.table;
  bool opened = false;
  const int openErr = files::openError(path);
  if (openErr != 0) {
    errors = "virelo: " + files::messageText(path) + ": " + std::strerror(openErr) + " (error " +
             std::to_string(openErr) + ")\n";
  } else if (plain) {
    table::readTableHeader(tb, path);
    if (!tb.tableInfo().notTable.empty())
      errors = "virelo: " + files::messageText(path) + ": " + table::notATableLine(tb.tableInfo().notTable) + "\n";
    else
      search.page = table::tablesPage(tb);
    opened = errors.empty();
  } else {
    table::Arrangement a;
    opened = batch::readSearch(search, r) && batch::useOrder(search, r) && batch::readArrangement(search, r, a);
  }
  int64_t taken = 0;
  int readError = 0;
  if (!opened) {
    s.run->jobs[s.k].errors = errors;  // read by the writer once the job is done
    begin(s, false, "");
  } else {
    table::openMemo(tb);
    const typed::Layout layout = typed::layoutOf(tb, o.deleted, search.page);
    const std::string create =
        s.run->toDb ? sqltext::createTable(s.run->jobs[s.k].name, layout, sqltext::Dialect::sqlite) : "";
    const bool keepDeleted = o.deleted && !o.skipDeleted;
    const Walk walk = [&](const Take& take) -> int64_t {
      if (!tb.hasRecords()) return 0;
      if (!plain) return batch::walkRecords(search, r, keepDeleted, nullptr, take);
      const int32_t count = tb.recordLimit();
      const int32_t first = std::clamp<int32_t>(o.haveFirst ? o.firstRecord : 1, 1, count);
      const int32_t last = std::clamp<int32_t>(o.haveLast ? o.lastRecord : count, first, count);
      table::openTable(tb, 25, 80);
      return walkRange(tb, first, last, keepDeleted, readError, take);
    };
    if (begin(s, true, create))
      taken = s.run->toDb ? sqliteChunks(s, tb, layout, create, walk, readError)
                          : sqlText(s, tb, layout, walk, readError);
  }
  table::closeTable(tb);
  std::lock_guard<std::mutex> hold(s.run->lock);
  TableJob& j = s.run->jobs[s.k];
  j.records = taken;
  j.readError = readError;
  j.done = true;
  s.run->changed.notify_all();
}

// Takes the next job not taken, or none (false).
bool takeJob(Run& run, size_t& k) {
  std::lock_guard<std::mutex> hold(run.lock);
  if (run.stop || run.next >= run.jobs.size()) return false;
  k = run.next++;
  run.jobs[k].taken = true;
  return true;
}

// A pool thread's job: runs tables' jobs in turn until none is left.
void worker(void* context, int) {
  Run& run = *static_cast<Run*>(context);
  for (size_t k = 0; takeJob(run, k);) {
    Sink s{&run, k, nullptr};
    runJob(s);
  }
}

// Takes job k in its turn, on the writing thread: its table begun in the
// database, its pieces written or moved as they come, until it is done.
// The job's lock is held on entry and on return.
void takeTurn(Run& run, size_t k, Turn& t, std::unique_lock<std::mutex>& hold) {
  TableJob& j = run.jobs[k];
  if (!j.taken && !run.stop) {  // no thread has come to it: this one makes it
    j.taken = true;
    run.next = std::max(run.next, k + 1);
    hold.unlock();
    Sink s{&run, k, &t};
    runJob(s);
    hold.lock();
    return;
  }
  while (!j.ready && !j.done && !run.stop) run.changed.wait(hold);
  if (j.ready && j.opened && !run.stop) {
    hold.unlock();
    const bool begun = beginTable(run, j, t);
    hold.lock();
    if (!begun) {
      t.failed = true;
      j.stop = true;
      run.changed.notify_all();
    }
  }
  for (;;) {
    while (!j.pieces.empty()) {
      Piece p = std::move(j.pieces.front());
      j.pieces.pop_front();
      j.held -= p.size;
      run.changed.notify_all();
      hold.unlock();
      const bool wanted = takePiece(j, t, p);
      hold.lock();
      if (!wanted) {
        j.stop = true;
        if (t.writeErr != 0) run.stop = true;
        run.changed.notify_all();
      }
    }
    if (j.done || run.stop) break;
    run.changed.wait(hold);
  }
  // Pieces held after the job was stopped are let go.
  for (Piece& p : j.pieces)
    if (p.chunk) sqlitefeed::closeChunk(*p.chunk);
  j.pieces.clear();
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
  return o.action == cmdline::Action::exportData && o.exportTarget != cmdline::ExportTarget::text;
}

int exportTables(const cmdline::Options& o, const std::vector<std::string>& paths, size_t first, size_t last,
                 sqlitedb::Db* db, int64_t rowsPerInsert, pool::Pool* workers, std::vector<int>& statuses) {
  files::setFatalStatus(2);  // a header that cannot be read, as for one table
  Run run;
  run.options = &o;
  run.toDb = db != nullptr;
  run.dialect = o.dialect == cmdline::Dialect::postgres ? sqltext::Dialect::postgres : sqltext::Dialect::sqlite;
  run.rowsPerInsert = rowsPerInsert;
  run.jobs = std::vector<TableJob>(last - first);
  for (size_t i = first; i < last; ++i) {
    run.jobs[i - first].path = paths[i];
    run.jobs[i - first].name = o.tableName.empty() ? sqlexport::tableNameFor(paths[i]) : o.tableName;
  }
  pool::Crew crew;
  crew.job = worker;
  crew.context = &run;
  if (workers != nullptr && run.jobs.size() > 1)
    pool::call(*workers, crew, std::min<int>(workers->size, static_cast<int>(run.jobs.size()) - 1));
  int writeErr = 0;
  for (size_t k = 0; k < run.jobs.size(); ++k) {
    TableJob& j = run.jobs[k];
    Turn t;
    t.db = db;
    std::unique_lock<std::mutex> hold(run.lock);
    takeTurn(run, k, t, hold);
    const bool stopped = run.stop;
    hold.unlock();
    if (t.writeErr != 0 || stopped) {
      writeErr = t.writeErr != 0 ? t.writeErr : writeErr;
      break;
    }
    int status = 2;
    if (!j.opened) {
      std::fflush(stdout);
      std::fputs(j.errors.c_str(), stderr);
    } else if (j.readError != 0) {
      std::fflush(stdout);
      files::setFatalStatus(5);  // as a table that shrinks under the walk of one table
      files::fatalError(j.path, j.readError);
    } else if (t.failed) {
      if (!t.dbError.empty()) report(db->path, t.dbError);
    } else {
      std::fflush(stdout);
      std::fputs(j.memoLine.c_str(), stderr);
      status = !j.memoLine.empty() && o.strict ? 2 : j.records > 0 ? 0 : 1;
    }
    statuses.push_back(status);
    progress::tableDone();
  }
  {
    std::lock_guard<std::mutex> hold(run.lock);
    run.stop = true;
  }
  run.changed.notify_all();
  pool::finish(crew);
  for (TableJob& j : run.jobs)
    for (Piece& p : j.pieces)
      if (p.chunk) sqlitefeed::closeChunk(*p.chunk);
  return writeErr != 0 ? files::outputStatus(2, writeErr) : 0;
}

}  // namespace sqltables
