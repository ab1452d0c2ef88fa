// The search driver: the walk.
//
// The walk follows the table's blocks exactly: a block is searchBlockSize bytes
// (whole records) at the current position, and its fill is what the file holds
// there. Where the bytes come from, and which thread examines them, does not
// change a result: which occurrence is a hit is decided from the block's bytes
// and the search's terms alone (search/blocks). A block is only read, never
// folded in place: case-blind scans fold in the registers, so every record's
// deletion flag stays as stored.
//
// The first blocks of a search are read into the record buffer and examined by
// the walk itself; a search that ends there (the next hit of a print-all run,
// say) starts no worker and maps nothing.
//
// A search that goes on past them is scanned ahead by the workers
// (search/workers) when there is more than one thread and a worker pool
// (setWorkerPool): they examine the
// following blocks in buffers of their own, and the walk takes their results in
// block order. A block without a deciding occurrence is passed on its result
// alone (its last occurrence examined, if any, becomes hit1Offset); the first
// block whose occurrence is a hit or fails the search is read into the record
// buffer and examined there by the walk, as the first blocks are, so the walk
// ends exactly where it would have ended alone and the hit's block is in the
// record buffer. After a block shorter than searchBlockSize (the end of the
// file as it was read) the walk goes on alone. The keyboard is polled after
// every scan the walk makes and after every result it takes.
//
// With one thread the walk goes on alone past the first blocks: it maps the
// table a window at a time and scans the blocks where they lie. No block is
// copied then, and only one window is mapped at a time, so the memory held
// stays small (8 MiB, and at most 2 MiB more on either side). Windows start
// and end on 2 MiB of the file (files::mapTableBytes): the page cache holds a
// table read from disk, or written in large pieces, in huge folios, and the
// kernel maps such a folio with one entry instead of faulting in its 4 KiB
// pages a group at a time, which cost the walk a third of its speed.
#include "search/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "search/blocks.h"
#include "search/regexscan.h"
#include "search/memosearch.h"
#include "search/regex.h"
#include "search/scanner.h"
#include "search/workers.h"
#include "table/table.h"

namespace search {
namespace {

constexpr int64_t progressStep = int64_t{4} << 20;  // bytes walked between calls of progress

// The working values of one search.
struct Walk {
  SearchTerms terms;         // what it looks for
  WalkMarks marks;           // where it has got to
  int64_t blockStart;        // record-area offset of the current block
  size_t blockSize;          // searchBlockSize
  BlockCursor block;         // the current block
  BlockReading reading;      // how blocks are read
  files::MappedTable table;  // the table mapped during the search, closed after it
  bool mapRefused = false;   // this search cannot map the table: every block is read
  size_t blocksTaken = 0;    // blocks this search has taken so far
  int keyTyped = -1;         // the last key read by the poll, other than Esc
  int64_t heldBytes = -1;    // record-area bytes of the records the table held when its
                             // header was read; -1 when not measured
  std::string tablePath;     // the table's path, for the read error of one that shrank
  AheadRun* ahead = nullptr;  // the run of scanning ahead under way, if any
  RegexTerms regex;          // what regular expressions match, when the texts are such
  const std::function<void(double)>* progress = nullptr;  // the query's, when set
  int64_t walkFrom = 0;      // record-area offset the walk began at, and
  int64_t walkTo = 0;        // the one past the last record of its range: the part done
  int64_t shownAt = -progressStep;  // blockStart when progress was last called (the first poll calls it)
};

// Calls the query's progress when the walk has gone a step further since.
void showProgress(Walk& w) {
  if (w.progress == nullptr || w.blockStart - w.shownAt < progressStep) return;
  w.shownAt = w.blockStart;
  const double span = static_cast<double>(std::max<int64_t>(1, w.walkTo - w.walkFrom));
  (*w.progress)(std::clamp(static_cast<double>(w.blockStart - w.walkFrom) / span, 0.0, 1.0));
}

// Puts the query's regular expressions, if any, into the walk's terms.
void useRegex(const table::Table& t, const Query& q, Walk& w) {
  if (q.regex1 == nullptr || q.pattern1.empty()) return;
  w.regex.regex1 = q.regex1;
  w.regex.regex2 = q.pattern2.empty() ? nullptr : q.regex2;
  w.regex.spans = regexSpans(t, q.field >= 1 && q.field <= t.tableInfo().fieldCount ? q.field : 0);
  w.terms.regex = &w.regex;
}

// Reads the block at w.blockStart into the record buffer.
void readBlock(table::Table& t, Walk& w) {
  table::readBlockAt(t, w.blockStart, w.blockSize);
  startBlock(w.block, t.recordBuffer(), t.bufferFill(), w.blockStart);
}

// Takes the block at w.blockStart: from the mapping once the first blocks are
// read and when the table maps, else into the record buffer.
void takeBlock(table::Table& t, Walk& w) {
  const int64_t position = t.tableInfo().headerLength + w.blockStart;
  const size_t blockSize = w.blockSize;
  const bool map = w.reading.windowBytes > 0 && w.blocksTaken >= w.reading.readBlocks && !w.mapRefused;
  ++w.blocksTaken;
  if (map && w.table.fd < 0 && !files::openMappedTable(w.table, t.tableFile()))
    w.mapRefused = true;
  if (map && !w.mapRefused) {
    const files::MappedBytes b = files::mapTableBytes(w.table, position, blockSize, w.reading.windowBytes);
    if (b.mapped) {
      startBlock(w.block, b.bytes, b.fill, w.blockStart);
      return;
    }
    w.mapRefused = true;
    files::closeMappedTable(w.table);
  }
  readBlock(t, w);
}

// How a stretch of the walk ends.
enum class End { going, hit, failed, escaped };

// The keyboard poll: a key waiting is read; true for Esc, any other is kept.
bool escPressed(Walk& w) {
  showProgress(w);
  if (!console::keyWaiting()) return false;
  const int key = console::readKey();
  if (key == console::keyEsc) return true;
  if (key != console::keyResize) w.keyTyped = key;
  return false;
}

// The step past a block of `fill` bytes and the stop test after it, the same
// whether the walk examined the block or took a worker's result for it.
End passBlock(Walk& w, size_t fill) {
  // Fewer bytes than the table held when it was opened: the file has shrunk,
  // a read error whichever thread read the block.
  if (w.heldBytes >= 0 &&
      static_cast<int64_t>(fill) < std::min<int64_t>(static_cast<int64_t>(w.blockSize), w.heldBytes - w.blockStart)) {
    if (w.ahead != nullptr) stopScanAhead(*w.ahead);
    files::fatalError(w.tablePath, EIO);
  }
  w.blockStart += static_cast<int64_t>(fill);
  return w.marks.hit1Offset > w.terms.endOffset || fill == 0 ? End::failed : End::going;
}

// The walk's own steps over the block just taken: every occurrence in turn, a
// poll after every scan, then the step to the next block and the stop test.
End walkBlock(Walk& w) {
  BlockCursor& c = w.block;
  if (c.fill != 0) {
    for (;;) {
      scanNext(c, w.terms);
      if (escPressed(w)) return End::escaped;
      if (c.scanPos == noHit) break;
      const Verdict verdict = examine(c, w.terms, w.marks);
      if (verdict == Verdict::hit) return End::hit;
      if (verdict == Verdict::failed) return End::failed;
    }
  }
  return passBlock(w, c.fill);
}

// The walk over the workers' results from w.blockStart on. `going` when the
// walk is to go on alone from w.blockStart.
End walkAhead(table::Table& t, Walk& w) {
  const int64_t headerLength = t.tableInfo().headerLength;
  const AheadRunPtr run = startScanAhead(*workerPool(), searchThreads(), t.tableFile(), headerLength, w.blockStart,
                                         w.blockSize, w.terms, w.mapRefused ? 0 : w.reading.windowBytes);
  if (!run) return End::going;
  w.ahead = run.get();
  End end = End::going;
  for (uint32_t k = 0; end == End::going && k < maxAheadBlocks; ++k) {
    const AheadResult r = takeAhead(*run, k);
    if (r.error != 0) {
      stopScanAhead(*run);
      files::fatalError(t.tableFile().path, r.error);
    }
    ++w.blocksTaken;
    size_t fill = r.fill;
    if (r.summary.decides) {  // the walk examines this one itself, in the record buffer
      readBlock(t, w);
      end = walkBlock(w);
      fill = w.block.fill;
    } else if (escPressed(w)) {
      end = End::escaped;
    } else {
      if (r.summary.examined) markOccurrence(w.blockStart + r.summary.lastPos, w.terms.recordLength, w.marks);
      end = passBlock(w, r.fill);
    }
    if (end == End::going && fill != w.blockSize) break;  // near the end of the file: alone from here
  }
  stopScanAhead(*run);
  w.ahead = nullptr;
  return end;
}

// Sets `w` up for a search of `q` in `t`, new or continued from `from`, as
// find describes. False when no record can hold anything.
bool setUpWalk(table::Table& t, const Query& q, bool continueSearch, const Position& from, Walk& w) {
  const table::TableInfo& info = t.tableInfo();
  const int64_t recordLength = info.recordLength;
  w.reading = q.reading;
  w.blockSize = t.searchBlockSize();
  w.heldBytes = info.fileRecords >= 0 ? t.recordsHeld() * recordLength : -1;
  w.tablePath = t.tableFile().path;
  if (recordLength == 0 || w.blockSize == 0) return false;

  w.terms.pattern1 = q.pattern1;
  w.terms.pattern2 = q.pattern2;
  w.terms.ignoreCase = q.ignoreCase;
  w.terms.fold = q.fold;
  w.terms.skipDeleted = q.skipDeleted;
  if (q.field >= 1 && q.field <= t.tableInfo().fieldCount) {
    // The field's record positions, the deletion flag being position 0; one
    // that ends past the record holds nothing.
    w.terms.fieldFrom = static_cast<size_t>(t.fieldEnd(q.field - 1)) + 1;
    w.terms.fieldTo = static_cast<size_t>(t.fieldEnd(q.field)) + 1;
    if (w.terms.fieldTo > static_cast<size_t>(recordLength)) w.terms.fieldFrom = w.terms.fieldTo;
  }
  w.terms.recordLength = recordLength;
  w.terms.lastRecord = std::min(q.lastRecord, t.recordLimit());  // records after those held are no hits
  w.terms.endOffset = info.headerLength + (static_cast<int64_t>(w.terms.lastRecord) - 1) * recordLength;
  useRegex(t, q, w);
  prepareTerms(w.terms);
  if (continueSearch) {
    w.blockStart = static_cast<int64_t>(from.record) * recordLength;
    w.marks = WalkMarks{from.hit1Offset, from.record, from.hit2Offset, from.hit1Length, from.hit2Length};
  } else {
    w.blockStart = (static_cast<int64_t>(q.firstRecord) - 1) * recordLength;
    w.marks = WalkMarks{0, 1, from.hit2Offset, 0, from.hit2Length};
  }
  if (w.blockStart < 0) w.blockStart = 0;  // a record number below 1 starts at record 1
  if (q.progress) w.progress = &q.progress;
  w.walkFrom = w.blockStart;
  w.walkTo = static_cast<int64_t>(w.terms.lastRecord) * recordLength;
  return true;
}

// The walk from w.blockStart on, as a search takes its blocks: the first ones
// read, the rest scanned ahead by the workers or mapped. The caller closes the
// mapping (the hit's block may lie in it).
End runWalk(table::Table& t, const Query& q, Walk& w) {
  bool ahead = !q.alone && workerPool() != nullptr && searchThreads() > 1;  // the workers may scan ahead
  bool full = true;                  // every block so far had blockSize bytes
  End end = End::going;
  while (end == End::going) {
    if (ahead && full && w.blocksTaken >= w.reading.readBlocks) {
      ahead = false;
      end = walkAhead(t, w);
      if (end != End::going) break;
    }
    takeBlock(t, w);
    full = w.block.fill == w.blockSize;
    end = walkBlock(w);
  }
  return end;
}

// What a walk that ended with `end` came to.
Outcome outcomeOf(const Walk& w, End end) {
  Outcome o;
  o.at = Position{w.marks.currentRecord, w.marks.hit1Offset, w.marks.hit2Offset, w.marks.hit1Length,
                  w.marks.hit2Length};
  o.status = end == End::hit ? Status::hit : end == End::escaped ? Status::stopped : Status::notFound;
  o.keyTyped = w.keyTyped;
  o.row = o.at.record;
  return o;
}

}  // namespace

Outcome find(table::Table& t, const Query& q, bool continueSearch, const Position& from) {
  if (memoSearchApplies(t, q)) return findWithMemos(t, q, table::Order{}, continueSearch, from.record, from);
  Walk w;
  if (!setUpWalk(t, q, continueSearch, from, w))  // no record can hold anything
    return Outcome{Status::notFound, from, -1, -1, {}, {}};
  const End end = runWalk(t, q, w);
  files::closeMappedTable(w.table);
  return outcomeOf(w, end);
}

Outcome findInOrder(table::Table& t, const Query& q, const table::Order& o, bool continueSearch,
                    int64_t fromRow, const Position& from) {
  if (memoSearchApplies(t, q)) return findWithMemos(t, q, o, continueSearch, fromRow, from);
  if (o.natural()) return find(t, q, continueSearch, from);
  const int64_t recordLength = t.tableInfo().recordLength;
  Outcome out{Status::notFound, from, fromRow, -1, {}, {}};
  if (recordLength == 0) return out;
  Walk w;
  w.terms.pattern1 = q.pattern1;
  w.terms.pattern2 = q.pattern2;
  w.terms.ignoreCase = q.ignoreCase;
  w.terms.fold = q.fold;
  w.terms.skipDeleted = q.skipDeleted;
  w.terms.recordLength = recordLength;
  w.terms.lastRecord = table::maxRecordNumber;  // the range is tested on each row's record below
  w.terms.endOffset = INT64_MAX;                // a row's rejected occurrence never ends the walk
  useRegex(t, q, w);
  prepareTerms(w.terms);
  const int64_t last = std::min<int64_t>(q.lastRecord, t.recordLimit());
  for (int64_t row = continueSearch ? fromRow + 1 : 1; row <= o.rows; ++row) {
    const int64_t record = table::recordOf(o, row);
    out.row = row;
    out.at.record = static_cast<int32_t>(record);
    if (record >= q.firstRecord && record <= last) {
      table::readRows(t, o, row, 1);
      const int64_t start = (record - 1) * recordLength;
      startBlock(w.block, t.recordBuffer(), std::min<size_t>(t.bufferFill(), static_cast<size_t>(recordLength)), start);
      w.marks = WalkMarks{start, static_cast<int32_t>(record), from.hit2Offset, 0, from.hit2Length};
      for (;;) {
        scanNext(w.block, w.terms);
        if (w.block.scanPos == noHit) break;
        if (examine(w.block, w.terms, w.marks) == Verdict::hit) {
          out.status = Status::hit;
          out.at = Position{static_cast<int32_t>(record), w.marks.hit1Offset, w.marks.hit2Offset,
                            w.marks.hit1Length, w.marks.hit2Length};
          out.keyTyped = w.keyTyped;
          return out;
        }
      }
      out.at.hit1Offset = w.marks.hit1Offset;
    }
    if (q.progress && (row & 255) == 0) q.progress(static_cast<double>(row) / static_cast<double>(o.rows));
    if (escPressed(w)) {
      out.status = Status::stopped;
      out.keyTyped = w.keyTyped;
      return out;
    }
  }
  out.keyTyped = w.keyTyped;
  return out;
}

// ---- The cursor -------------------------------------------------------------

// A cursor's walk between its searches. After a hit, the hit's block is kept
// in `kept` (the record buffer it may lie in is the caller's again, and a
// mapping is closed), and the next search goes on in it from the end of the
// hit's record. Blocks are whole records, and a hit's occurrence lies inside
// its record, so a walk from there over the rest of the block and then the
// blocks after it meets the same hits as a search continued from the record
// after the hit, whose blocks start there: only occurrences that run over a
// record's end differ, and they are never hits. Such an occurrence can end
// a search, though, when it lies past endOffset; where occurrences may differ
// in length (case-blind UTF-8 text) a later, shorter one could then be a hit
// of one walk and not of the other, so there a result at or after lastRecord
// is taken from find instead.
struct CursorWalk {
  Walk w;                           // the walk, its terms and marks
  std::vector<unsigned char> kept;  // the bytes of the last hit's block
  bool started = false;             // the first search has run
  bool inBlock = false;             // w.block is the last hit's block, in `kept`
  bool ended = false;               // a search came to no hit: nothing further
  bool byFind = false;              // every further search is find's, continued from `last`
  bool confirm = false;             // a result at or after lastRecord is find's (occurrences of text 1
                                    //   may differ in length)
  Position last;                    // the last hit
};

void EndCursorWalk::operator()(CursorWalk* walk) const { delete walk; }

namespace {

// Moves the kept block's scan to the end of the record of the occurrence at
// scanPos, so that the next scan starts at the record after it.
void skipRecord(BlockCursor& c, int64_t recordLength) {
  const size_t length = static_cast<size_t>(recordLength);
  const size_t end = (static_cast<size_t>(c.scanPos) / length + 1) * length;
  c.scanPos = static_cast<uint16_t>(std::min(end, c.fill) - 1);
}

// Keeps the block of the hit just found in the cursor's own bytes.
void keepBlock(CursorWalk& k) {
  BlockCursor& c = k.w.block;
  if (c.bytes != k.kept.data()) {
    k.kept.assign(c.bytes, c.bytes + c.fill);
    c.bytes = k.kept.data();
  }
  k.inBlock = true;
}

// A search continued by find from the cursor's last hit.
Outcome continueByFind(table::Table& t, const Query& q, CursorWalk& k) {
  const Outcome o = find(t, q, true, k.last);
  k.byFind = true;
  k.inBlock = false;
  if (o.status == Status::hit) k.last = o.at;
  else k.ended = true;
  return o;
}

}  // namespace

Outcome findNext(table::Table& t, const Query& q, Cursor& cursor, bool continueSearch, const Position& from) {
  if (memoSearchApplies(t, q)) return find(t, q, continueSearch, from);
  if (!continueSearch || !cursor.walk) cursor.walk.reset(new CursorWalk);
  CursorWalk& k = *cursor.walk;
  const bool atLast = from.record == k.last.record && from.hit1Offset == k.last.hit1Offset;
  if (continueSearch && (!k.started || !atLast || k.byFind)) {
    // Not from the cursor's last hit: the search as find continues it.
    k.started = true;
    k.last = from;
    return continueByFind(t, q, k);
  }
  if (k.ended) return Outcome{Status::notFound, k.last, k.last.record, -1, {}, {}};
  Walk& w = k.w;
  w.keyTyped = -1;
  End end = End::going;
  if (!k.started) {
    k.started = true;
    if (!setUpWalk(t, q, false, from, w)) {
      k.ended = true;
      return Outcome{Status::notFound, from, -1, -1, {}, {}};
    }
    // The joined values of a regular expression are the thread's, made at a
    // block's first scan: such a search is find's after each hit.
    k.byFind = w.terms.regex != nullptr && w.terms.scan1.length == 0 && regexJoins(*q.regex1);
    k.confirm = w.terms.regex == nullptr && !q.pattern1.empty() && w.terms.scan1.fixedLength == 0;
    end = runWalk(t, q, w);
  } else {
    if (k.inBlock) {
      k.inBlock = false;
      skipRecord(w.block, w.terms.recordLength);
      end = walkBlock(w);
    }
    if (end == End::going) {
      w.blocksTaken = 0;  // the next blocks are taken as a new search takes them
      end = runWalk(t, q, w);
    }
    if (k.confirm && (end != End::hit || w.marks.currentRecord >= w.terms.lastRecord)) {
      files::closeMappedTable(w.table);
      return continueByFind(t, q, k);
    }
  }
  const Outcome o = outcomeOf(w, end);
  if (end == End::hit) {
    keepBlock(k);
    k.last = o.at;
  } else {
    k.ended = true;
  }
  files::closeMappedTable(w.table);
  return o;
}

const unsigned char* keptRecord(const Cursor& c, size_t* size) {
  if (!c.walk || !c.walk->inBlock) return nullptr;
  const BlockCursor& b = c.walk->w.block;
  const size_t length = static_cast<size_t>(c.walk->w.terms.recordLength);
  const size_t r0 = static_cast<size_t>(b.scanPos) / length * length;
  *size = std::min(length, b.fill - r0);
  return b.bytes + r0;
}

}  // namespace search
