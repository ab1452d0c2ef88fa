// The scan target: the block scanner on every path it has, over a block read
// into an allocation of exactly its size (so that any read past it is caught),
// and in the record buffer after a longer read left stale bytes behind; every
// result must be the naive scan's.
//
// Input: a flags byte (bit 0 fold, bit 1 the fold of UTF-8 text), start and count (16 bits each), the pattern's
// length (0 ... 38) and its bytes, the delivered length of the second read
// (16 bits), then the block.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "fuzz/fuzz.h"
#include "platform/casefold.h"
#include "search/scanner.h"
#include "support/searchref.h"
#include "table/header.h"
#include "state/state.h"
#include "table/table.h"

namespace {

table::Table tb;  // the table under test

}  // namespace

namespace fuzz {

void blockScan(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t flags = takeFront(in);
  const bool fold = flags & 1;
  const bool utf8 = (flags & 2) != 0;
  const size_t startWish = takeFront(in) | size_t{takeFront(in)} << 8;
  const size_t countWish = takeFront(in) | size_t{takeFront(in)} << 8;
  const std::string pattern = takeText(in, takeFront(in) % 39);
  const size_t refillWish = takeFront(in) | size_t{takeFront(in)} << 8;
  const std::string bytes = takeText(in, std::min<size_t>(in.size, 65535));
  const size_t fill = bytes.size();
  const size_t start = startWish % (fill + 3);
  const size_t count = std::min(countWish, 65535 - std::min<size_t>(start, 65535));

  std::vector<search::ScanPath> paths = {search::ScanPath::portable};
  if (search::widestScanPath() >= search::ScanPath::sse2) paths.push_back(search::ScanPath::sse2);
  if (search::widestScanPath() >= search::ScanPath::avx2) paths.push_back(search::ScanPath::avx2);

  std::array<uint8_t, 256> upper{};
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b);
  codepage::setCaseFold(upper, utf8);

  // Any block, only read.
  const std::unique_ptr<unsigned char[]> block(new unsigned char[std::max<size_t>(fill, 1)]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  const uint16_t expected =
      fold && utf8 ? searchref::naiveFoldedFind(bytes, fill, start, pattern, count)
                   : searchref::naiveFind(fold ? searchref::folded(bytes) : bytes, fill, start, pattern, count);
  for (search::ScanPath p : paths) {
    search::setScanPath(p);
    check(search::findInBlock(block.get(), fill, start, pattern, count, fold) == expected,
          "findInBlock differs from the naive scan");
  }

  // The record buffer: all the bytes read once, then a shorter read delivers
  // the first `refill` of them again and leaves the rest as stale bytes.
  table::TableInfo info;
  info.recordCount = 1;
  info.recordLength = 1;
  const table::FieldDesc f{"F", 'C', 1, 0};
  table::setHeader(tb, info, &f, 1);
  const std::string path = writeTable(bytes);
  const size_t refill = refillWish % (fill + 1);
  const size_t bufferStart = start % (refill + 2);
  const size_t bufferCount = std::min(count, 65535 - bufferStart);
  for (search::ScanPath p : paths) {
    search::setScanPath(p);
    tb.path = path;
    table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
    table::readBlockAt(tb, 0, 65535);
    table::readBlockAt(tb, 0, refill);
    const std::string held(reinterpret_cast<const char*>(tb.recordBuffer()), 65535);
    const std::string after = fold ? searchref::foldedStretch(held, bufferStart, bufferCount) : held;
    const uint16_t want = searchref::naiveFind(after, refill, bufferStart, pattern, bufferCount);
    check(search::scanBlock(tb.recordBuffer(), tb.recordBufferSize(), tb.bufferFill(), bufferStart, pattern, bufferCount, fold) == want,
          "scanBlock differs from the naive scan");
    check(std::memcmp(after.data(), tb.recordBuffer(), after.size()) == 0,
          "scanBlock folded other bytes than its stretch");
    table::closeTable(tb);
  }
  search::setScanPath(search::widestScanPath());
  codepage::resetCaseFold();
}

}  // namespace fuzz
