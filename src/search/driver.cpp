// The search driver.
//
// The walk follows the table's blocks exactly: a block is searchBlockSize bytes
// (whole records) at the current position, and its fill is what the file holds
// there. Where the bytes come from does not change a result. The first blocks of
// a search are read into the record buffer; a search that ends there (the next
// hit of a print-all run, say) costs no mapping. A search that goes on past them
// maps the table a window at a time and scans the blocks where they lie. Either
// way a block is only read, never folded in place: case-blind scans fold in the
// registers (findInBlock), so every record's deletion flag stays as stored. No
// block is copied, and only one window is mapped at a time, so the memory held
// stays small.
//
// Which occurrence is a hit is decided by examineOccurrence alone, from the
// block's bytes and the search's HitRule, so any walk over the same blocks gets
// the same hits. An empty text 1 examines one position per record, its second
// byte (its only byte, the flag, when records are 1 byte long), so the walk
// stops at every record whatever the record length.
#include "search/driver.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "state/state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "search/scanner.h"
#include "table/header.h"
#include "table/pages.h"

namespace search {
namespace {

constexpr size_t defaultReadBlocks = 2;            // a short search costs no mapping
constexpr size_t defaultWindowBytes = size_t{8} << 20;  // mapped at a time

// The driver's state: how blocks are read, and the block of the search under way.
struct Driver {
  size_t readBlocks = defaultReadBlocks;    // blocks of a search read into the record buffer first
  size_t windowBytes = defaultWindowBytes;  // bytes of the file mapped at a time; 0: never map
  files::MappedTable table;                 // the table mapped during a search, closed after it
  bool mapRefused = false;                  // this search cannot map the table: every block is read
  size_t blocksTaken = 0;                   // blocks this search has taken so far
  const unsigned char* block = nullptr;     // the current block's first byte
  size_t fill = 0;                          // bytes of the file in the current block
};

Driver D;

// Takes the block at record-area offset `blockStart`: at most `blockSize` bytes.
void takeBlock(int64_t blockStart, size_t blockSize) {
  const int64_t position = table::tableInfo().headerLength + blockStart;
  const bool map = D.windowBytes > 0 && D.blocksTaken >= D.readBlocks && !D.mapRefused;
  ++D.blocksTaken;
  if (map && D.table.fd < 0 && !files::openMappedTable(D.table, table::tableFile()))
    D.mapRefused = true;
  if (map && !D.mapRefused) {
    files::MappedTable& t = D.table;
    const bool inside = t.bytes != nullptr && position >= t.start &&
                        position + static_cast<int64_t>(blockSize) <= t.start + static_cast<int64_t>(t.length);
    if (inside || files::mapTableWindow(t, position, std::max(D.windowBytes, blockSize))) {
      const int64_t held = t.start + static_cast<int64_t>(t.length) - position;
      D.fill = held <= 0 ? 0 : std::min(blockSize, static_cast<size_t>(held));
      D.block = D.fill > 0 ? t.bytes + (position - t.start) : nullptr;
      return;
    }
    D.mapRefused = true;
    files::closeMappedTable(t);
  }
  table::readBlockAt(blockStart, blockSize);
  D.block = table::recordBuffer();
  D.fill = table::bufferFill();
}

// The record that holds record-area offset `offset`.
int32_t recordAt(int64_t offset, int64_t recordLength) {
  const int64_t r = offset / recordLength + 1;
  return r > table::maxRecordNumber ? table::maxRecordNumber : static_cast<int32_t>(r);
}

// What makes an occurrence of text 1 a hit; fixed for one search.
struct HitRule {
  int64_t recordLength;   // bytes per record, above 0
  int32_t lastRecord;     // the last record that can be a hit (within the records held)
  bool skipDeleted;       // a record whose flag is '*' is no hit
  std::string pattern2;   // text 2's match form; empty: no second text
  bool ignoreCase;        // text 2 is compared case-blind
};

// The position an empty text 1 examines next in a block of `fill` bytes, at or
// after `from`: the second byte of the first record that starts there (its first
// byte for 1-byte records). noHit when the block holds no such byte.
uint16_t nextRecordPosition(size_t from, size_t fill, int64_t recordLength) {
  const size_t length = static_cast<size_t>(recordLength);
  const size_t at = (from + length - 1) / length * length + (length > 1 ? 1 : 0);
  return at < fill ? static_cast<uint16_t>(at) : noHit;
}

// Decides whether the text-1 occurrence at index `pos` of `block` (`fill` bytes,
// whose first byte is record-area offset `blockStart`, a record's start) is a
// hit: its record is not after lastRecord, is not deleted when skipDeleted, and
// holds text 2 (first byte inside the record) when there is one. Sets the
// record, and on a hit with text 2 its offset. Reads only block[0, fill).
struct Examined {
  int32_t record;      // the occurrence's record
  bool hit;            // it is a hit
  int64_t hit2Offset;  // text 2's record-area offset, on a hit with text 2
};
Examined examineOccurrence(const unsigned char* block, size_t fill, int64_t blockStart, size_t pos,
                           const HitRule& rule) {
  Examined e{recordAt(blockStart + static_cast<int64_t>(pos), rule.recordLength), false, 0};
  if (e.record > rule.lastRecord) return e;
  const size_t length = static_cast<size_t>(rule.recordLength);
  const size_t r0 = pos / length * length;
  if (rule.skipDeleted && table::isDeleted(block[r0])) return e;
  if (rule.pattern2.empty()) {
    e.hit = true;
    return e;
  }
  const uint16_t q = findInBlock(block, fill, r0, rule.pattern2, length, rule.ignoreCase);
  if (q == noHit) return e;
  e.hit = true;
  e.hit2Offset = blockStart + q;
  return e;
}

void endSearch() { files::closeMappedTable(D.table); }

}  // namespace

void runSearch(bool continueSearch) {
  state::SearchSpec& s = state::search();
  state::ViewState& v = state::view();
  const table::TableInfo& info = table::tableInfo();
  const int64_t recordLength = info.recordLength;
  const size_t blockSize = table::searchBlockSize();

  D.mapRefused = false;
  D.blocksTaken = 0;
  D.fill = 0;
  if (recordLength == 0 || blockSize == 0) {  // no record can hold anything
    v.foundFlag = false;
    s.pattern1.clear();
    return;
  }

  // Records after the ones the table holds are never hits.
  const HitRule rule{recordLength, std::min(s.lastRecord, table::recordLimit()), s.skipDeleted, s.pattern2,
                     s.ignoreCase};
  const int64_t endOffset = info.headerLength + (static_cast<int64_t>(rule.lastRecord) - 1) * recordLength;
  int64_t blockStart;
  if (continueSearch) {
    blockStart = static_cast<int64_t>(v.currentRecord) * recordLength;
  } else {
    v.currentRecord = 1;
    s.hit1Offset = 0;
    blockStart = (static_cast<int64_t>(s.firstRecord) - 1) * recordLength;
  }
  if (blockStart < 0) blockStart = 0;  // a record number below 1 starts at record 1

  uint16_t scanPos = noHit;  // last text-1 occurrence examined in the block, noHit: read the next
  for (;;) {
    if (scanPos == noHit) takeBlock(blockStart, blockSize);
    if (D.fill != 0) {
      const uint16_t from = static_cast<uint16_t>(scanPos + 1);  // noHit + 1 is 0: a fresh block
      if (s.pattern1.empty())
        scanPos = nextRecordPosition(from, D.fill, recordLength);
      else
        scanPos = findInBlock(D.block, D.fill, from, s.pattern1, from < D.fill ? D.fill - from : 0, rule.ignoreCase);

      if (console::keyWaiting()) {
        v.lastKey = console::readKey();
        if (v.lastKey == console::keyEsc) {
          v.lastKey = 0;
          endSearch();
          return;
        }
      }

      if (scanPos != noHit) {
        const Examined e = examineOccurrence(D.block, D.fill, blockStart, scanPos, rule);
        s.hit1Offset = blockStart + static_cast<int64_t>(scanPos);
        v.currentRecord = e.record;
        if (e.hit) {
          if (!rule.pattern2.empty()) s.hit2Offset = e.hit2Offset;
          v.foundFlag = true;
          endSearch();
          return;
        }
      }
    }
    if (scanPos == noHit) blockStart += static_cast<int64_t>(D.fill);
    if (s.hit1Offset > endOffset || D.fill == 0) {
      v.foundFlag = false;
      s.pattern1.clear();
      endSearch();
      return;
    }
  }
}

void setBlockReading(size_t readBlocks, size_t windowBytes) {
  D.readBlocks = readBlocks;
  D.windowBytes = windowBytes;
}

void resetBlockReading() { setBlockReading(defaultReadBlocks, defaultWindowBytes); }

}  // namespace search
