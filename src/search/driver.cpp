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
// (search/workers) when there is more than one thread: they examine the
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
#include <cstdint>
#include <string>

#include "state/state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "search/blocks.h"
#include "search/scanner.h"
#include "search/workers.h"
#include "table/table.h"

namespace search {
namespace {

constexpr size_t defaultReadBlocks = 8;  // a search that ends within 512 KiB costs no worker and no mapping
constexpr size_t defaultWindowBytes = size_t{8} << 20;  // mapped at a time

// The driver's state: how blocks are read, and the mapping of the search under way.
struct Driver {
  size_t readBlocks = defaultReadBlocks;    // blocks of a search the walk reads itself first
  size_t windowBytes = defaultWindowBytes;  // bytes of the file mapped at a time; 0: never map
  files::MappedTable table;                 // the table mapped during a search, closed after it
  bool mapRefused = false;                  // this search cannot map the table: every block is read
  size_t blocksTaken = 0;                   // blocks this search has taken so far
};

Driver D;

// The working values of one search.
struct Walk {
  SearchTerms terms;     // what it looks for
  WalkMarks marks;       // where it has got to
  int64_t blockStart;    // record-area offset of the current block
  size_t blockSize;      // searchBlockSize
  BlockCursor block;     // the current block
};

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
  const bool map = D.windowBytes > 0 && D.blocksTaken >= D.readBlocks && !D.mapRefused;
  ++D.blocksTaken;
  if (map && D.table.fd < 0 && !files::openMappedTable(D.table, t.tableFile()))
    D.mapRefused = true;
  if (map && !D.mapRefused) {
    const files::MappedBytes b = files::mapTableBytes(D.table, position, blockSize, D.windowBytes);
    if (b.mapped) {
      startBlock(w.block, b.bytes, b.fill, w.blockStart);
      return;
    }
    D.mapRefused = true;
    files::closeMappedTable(D.table);
  }
  readBlock(t, w);
}

// How a stretch of the walk ends.
enum class End { going, hit, failed, escaped };

// The keyboard poll: a key waiting is read into lastKey; true for Esc, which
// leaves lastKey 0.
bool escPressed() {
  if (!console::keyWaiting()) return false;
  state::ViewState& v = state::view();
  v.lastKey = console::readKey();
  if (v.lastKey != console::keyEsc) return false;
  v.lastKey = 0;
  return true;
}

// The step past a block of `fill` bytes and the stop test after it, the same
// whether the walk examined the block or took a worker's result for it.
End passBlock(Walk& w, size_t fill) {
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
      if (escPressed()) return End::escaped;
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
  if (!startScanAhead(t.tableFile(), headerLength, w.blockStart, w.blockSize, w.terms,
                      D.mapRefused ? 0 : D.windowBytes)) return End::going;
  End end = End::going;
  for (uint32_t k = 0; end == End::going && k < maxAheadBlocks; ++k) {
    const AheadResult r = takeAhead(k);
    if (r.error != 0) {
      stopScanAhead();
      files::fatalError(t.tableFile().path, r.error);
    }
    ++D.blocksTaken;
    size_t fill = r.fill;
    if (r.summary.decides) {  // the walk examines this one itself, in the record buffer
      readBlock(t, w);
      end = walkBlock(w);
      fill = w.block.fill;
    } else if (escPressed()) {
      end = End::escaped;
    } else {
      if (r.summary.examined) markOccurrence(w.blockStart + r.summary.lastPos, w.terms.recordLength, w.marks);
      end = passBlock(w, r.fill);
    }
    if (end == End::going && fill != w.blockSize) break;  // near the end of the file: alone from here
  }
  stopScanAhead();
  return end;
}

}  // namespace

void runSearch(table::Table& t, bool continueSearch) {
  state::SearchSpec& s = state::search();
  state::ViewState& v = state::view();
  const table::TableInfo& info = t.tableInfo();
  const int64_t recordLength = info.recordLength;

  D.mapRefused = false;
  D.blocksTaken = 0;
  Walk w;
  w.blockSize = t.searchBlockSize();
  if (recordLength == 0 || w.blockSize == 0) {  // no record can hold anything
    v.foundFlag = false;
    s.pattern1.clear();
    return;
  }

  w.terms.pattern1 = s.pattern1;
  w.terms.pattern2 = s.pattern2;
  w.terms.ignoreCase = s.ignoreCase;
  w.terms.skipDeleted = s.skipDeleted;
  w.terms.recordLength = recordLength;
  w.terms.lastRecord = std::min(s.lastRecord, t.recordLimit());  // records after those held are no hits
  w.terms.endOffset = info.headerLength + (static_cast<int64_t>(w.terms.lastRecord) - 1) * recordLength;
  prepareTerms(w.terms);
  if (continueSearch) {
    w.blockStart = static_cast<int64_t>(v.currentRecord) * recordLength;
    w.marks = WalkMarks{s.hit1Offset, v.currentRecord, s.hit2Offset};
  } else {
    w.blockStart = (static_cast<int64_t>(s.firstRecord) - 1) * recordLength;
    w.marks = WalkMarks{0, 1, s.hit2Offset};
  }
  if (w.blockStart < 0) w.blockStart = 0;  // a record number below 1 starts at record 1

  bool ahead = searchThreads() > 1;  // the workers may scan ahead
  bool full = true;                  // every block so far had blockSize bytes
  End end = End::going;
  while (end == End::going) {
    if (ahead && full && D.blocksTaken >= D.readBlocks) {
      ahead = false;
      end = walkAhead(t, w);
      if (end != End::going) break;
    }
    takeBlock(t, w);
    full = w.block.fill == w.blockSize;
    end = walkBlock(w);
  }
  files::closeMappedTable(D.table);

  s.hit1Offset = w.marks.hit1Offset;
  v.currentRecord = w.marks.currentRecord;
  s.hit2Offset = w.marks.hit2Offset;
  if (end == End::hit) v.foundFlag = true;
  if (end == End::failed) {
    v.foundFlag = false;
    s.pattern1.clear();
  }
}

void setBlockReading(size_t readBlocks, size_t windowBytes) {
  D.readBlocks = readBlocks;
  D.windowBytes = windowBytes;
}

void resetBlockReading() { setBlockReading(defaultReadBlocks, defaultWindowBytes); }

}  // namespace search
