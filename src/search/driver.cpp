// The search driver.
//
// The walk follows the table's blocks exactly: a block is searchBlockSize bytes
// (whole records) at the current position, and its fill is what the file holds
// there. Where the bytes come from does not change a result. The first blocks of
// a search are read into the record buffer and scanned by scanBlock, which folds
// each block in place on its first scan; a search that ends there (the next hit
// of a print-all run, say) costs no mapping. A search that goes on past them
// maps the table a window at a time and scans the blocks where they lie,
// folding in the registers instead: the first scan of a block folds all of it,
// so both ways compare the same bytes. No block is copied then, and only one
// window is mapped at a time, so the memory held stays small.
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
  bool inRecordBuffer = true;               // the block lies in the record buffer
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
      D.inRecordBuffer = false;
      return;
    }
    D.mapRefused = true;
    files::closeMappedTable(t);
  }
  table::readBlockAt(blockStart, blockSize);
  D.block = table::recordBuffer();
  D.fill = table::bufferFill();
  D.inRecordBuffer = true;
}

// One scan of the current block. In the record buffer it is scanBlock's (fold
// there folds the stretch in place); in a mapping every byte is compared folded
// when the search ignores case, whatever `fold` says.
uint16_t scan(size_t start, const std::string& pattern, size_t count, bool fold, bool ignoreCase) {
  if (D.inRecordBuffer) return scanBlock(start, pattern, count, fold);
  return findInBlock(D.block, D.fill, start, pattern, count, ignoreCase);
}

void endSearch() { files::closeMappedTable(D.table); }

int32_t recordAt(int64_t offset, int64_t recordLength) {
  const int64_t r = offset / recordLength + 1;
  return r > table::maxRecordNumber ? table::maxRecordNumber : static_cast<int32_t>(r);
}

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

  const int64_t endOffset = info.headerLength + (static_cast<int64_t>(s.lastRecord) - 1) * recordLength;
  int64_t blockStart;
  if (continueSearch) {
    blockStart = static_cast<int64_t>(v.currentRecord) * recordLength;
  } else {
    v.currentRecord = 1;
    s.hit1Offset = 0;
    blockStart = (static_cast<int64_t>(s.firstRecord) - 1) * recordLength;
  }
  if (blockStart < 0) blockStart = 0;  // a record number below 1 starts at record 1

  const bool ignoreCase = s.ignoreCase;
  uint16_t scanPos = noHit;  // last text-1 occurrence examined in the block, noHit: read the next
  bool foldBlock = false;    // the next text-1 scan is the block's first: fold it
  for (;;) {
    if (scanPos == noHit) {
      takeBlock(blockStart, blockSize);
      foldBlock = ignoreCase;
    }
    if (D.fill != 0) {
      const uint16_t from = static_cast<uint16_t>(scanPos + 1);  // noHit + 1 is 0: a fresh block
      if (s.pattern1.empty())
        scanPos = static_cast<uint16_t>(from + 1);
      else
        scanPos = scan(from, s.pattern1, from < D.fill ? D.fill - from : 0, foldBlock, ignoreCase);
      foldBlock = false;

      if (console::keyWaiting()) {
        v.lastKey = console::readKey();
        if (v.lastKey == console::keyEsc) {
          v.lastKey = 0;
          endSearch();
          return;
        }
      }

      if (scanPos != noHit) {
        s.hit1Offset = blockStart + static_cast<int64_t>(scanPos);
        v.currentRecord = recordAt(s.hit1Offset, recordLength);
        if (v.currentRecord <= s.lastRecord) {
          if (s.pattern2.empty()) {
            v.foundFlag = true;
            endSearch();
            return;
          }
          const size_t r0 = scanPos / static_cast<size_t>(recordLength) * static_cast<size_t>(recordLength);
          const uint16_t q = scan(r0, s.pattern2, static_cast<size_t>(recordLength), false, ignoreCase);
          if (q != noHit) {
            s.hit2Offset = blockStart + q;
            v.foundFlag = true;
            endSearch();
            return;
          }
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
