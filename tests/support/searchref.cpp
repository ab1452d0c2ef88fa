/*
 * Gives plain reference versions of folding, byte matching and the whole record search, to compare
 * with the fast ones. The naive finders work on one buffer, while reference walks a complete table
 * image and returns an Outcome without touching the viewer's state. run drives the real search,
 * which does change that state, and current then reads it as an Outcome. So reference has to be
 * called before run, while the settings and position it starts from are still in place.
 */
#include "support/searchref.h"

#include <algorithm>
#include <string_view>

#include "search/scanner.h"
#include "state/state.h"
#include "view/searching.h"
#include "table/header.h"
#include "table/values.h"
#include "view/viewstate.h"
#include "platform/casefold.h"
#include "platform/unifold.h"


namespace searchref {

std::string folded(std::string s) {
  // The fold of a byte may depend on the byte before it, so it reads an untouched copy rather than
  // text already folded in part.
  const std::string was = s;
  const auto* text = reinterpret_cast<const unsigned char*>(was.data());
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(codepage::foldAt(codepage::caseFold(), text, i));
  return s;
}

std::string foldedStretch(std::string held, size_t start, size_t count) {
  const std::string was = held;
  const auto* text = reinterpret_cast<const unsigned char*>(was.data());
  // Rounds an odd count up to even, then stops at the end of the buffer: a count of 5 folds 6
  // bytes if they are there.
  const size_t end = std::min(start + count + (count & 1), held.size());
  for (size_t i = start; i < end; ++i) held[i] = static_cast<char>(codepage::foldAt(codepage::caseFold(), text, i));
  return held;
}

std::string foldedUnitsFrom(const std::string& held, size_t fill, size_t at, size_t atLeast, size_t* stored) {
  const auto* text = reinterpret_cast<const unsigned char*>(held.data());
  std::string out;
  size_t pos = at;
  // Whole units are appended, so the result can be longer than atLeast. A caller comparing it with
  // a pattern then sees a mismatch, as when the pattern ends inside a character.
  while (out.size() < atLeast && pos < fill) {
    const unifold::Unit u = unifold::decodeUnit(text + pos, fill - pos);
    unsigned char bytes[4];
    out.append(reinterpret_cast<const char*>(bytes), unifold::encodeUnit(unifold::foldUnit(u.value), bytes));
    pos += u.length;
  }
  if (stored != nullptr) *stored = pos - at;
  return out;
}

uint16_t naiveFoldedFind(const std::string& held, size_t fill, size_t start, const std::string& pattern,
                         size_t count) {
  if (pattern.empty()) return search::noHit;
  if (codepage::caseFold().utf8) {
    // The noHit bound keeps a real position from being mistaken for the no-hit value in the 16-bit
    // result. The pattern's length is not tested against fill here, since a folded unit may take a
    // different number of bytes than its stored form.
    for (size_t i = start; i < start + count && i < fill && i < search::noHit; ++i)
      if (foldedUnitsFrom(held, fill, i, pattern.size(), nullptr) == pattern) return static_cast<uint16_t>(i);
    return search::noHit;
  }
  for (size_t i = start; i < start + count && i + pattern.size() <= fill; ++i)
    if (folded(held.substr(i, pattern.size())) == pattern) return static_cast<uint16_t>(i);
  return search::noHit;
}

uint16_t naiveFind(const std::string& held, size_t fill, size_t start, const std::string& pattern,
                   size_t count) {
  if (pattern.empty()) return search::noHit;
  for (size_t i = start; i < start + count; ++i) {
    bool all = true;
    // The fill test comes first, so a byte that was not delivered is never compared, even if the
    // buffer holds one there.
    for (size_t k = 0; k < pattern.size() && all; ++k) all = i + k < fill && held[i + k] == pattern[k];
    if (all) return static_cast<uint16_t>(i);
  }
  return search::noHit;
}

int64_t recordsIn(const std::string& file, int64_t headerLength, int64_t recordLength) {
  int64_t end = static_cast<int64_t>(file.size());
  // The mark is dropped only when it lies past the header. With a header of 65, records of 11 and
  // a file of 88 bytes ending in 0x1A, end becomes 87 and two records fit.
  if (end > headerLength && file.back() == '\x1A') --end;
  int64_t n = 0;
  while (headerLength + (n + 1) * recordLength <= end) ++n;
  return n;
}

bool operator==(const Outcome& a, const Outcome& b) {
  return a.found == b.found && a.currentRecord == b.currentRecord && a.hit1Offset == b.hit1Offset &&
         a.hit2Offset == b.hit2Offset && a.pattern1Empty == b.pattern1Empty;
}

std::ostream& operator<<(std::ostream& o, const Outcome& x) {
  return o << (x.found ? "found" : "failed") << " record " << x.currentRecord << " hit1 " << x.hit1Offset
           << " hit2 " << x.hit2Offset << (x.pattern1Empty ? " pattern1 empty" : "");
}

Outcome current() {
  const view::SearchSettings& s = view::searchSettings();
  return Outcome{view::viewState().foundFlag, view::viewState().currentRecord, s.hit1Offset, s.hit2Offset,
                 s.pattern1.empty()};
}

namespace {

// The record count the header of a table image stores (bytes 4-7).
int64_t storedCount(const std::string& file) {
  // An image too short to hold the count field gives 0 records.
  if (file.size() < 8) return 0;
  return static_cast<int64_t>(values::littleEndian(reinterpret_cast<const uint8_t*>(file.data()) + 4, 4));
}

}  // namespace

Outcome reference(const std::string& file, int64_t headerLength, int64_t recordLength, bool continueSearch) {
  const view::SearchSettings& s = view::searchSettings();
  // A block is as many whole records as fit in 65534 bytes: records of 100 bytes give 65500. A
  // longer record makes a block by itself.
  const int64_t blockSize = recordLength > 65534 ? recordLength : recordLength * (65534 / recordLength);
  const int64_t lastRecord = std::min({static_cast<int64_t>(s.lastRecord), recordsIn(file, headerLength, recordLength),
                                       storedCount(file)});
  const int64_t endOffset = headerLength + (lastRecord - 1) * recordLength;
  Outcome o{true, view::viewState().currentRecord, s.hit1Offset, s.hit2Offset, s.pattern1.empty()};
  // Record numbers start at 1, so currentRecord times the length is the start of the record after
  // it, where a continued search begins.
  int64_t blockStart = o.currentRecord * recordLength;
  if (!continueSearch) {
    o.currentRecord = 1;
    o.hit1Offset = 0;
    blockStart = (static_cast<int64_t>(s.firstRecord) - 1) * recordLength;
  }
  const auto fail = [&] {
    o.found = false;
    o.pattern1Empty = true;
    return o;
  };
  for (;;) {
    const int64_t at = headerLength + blockStart;
    std::string block = at < static_cast<int64_t>(file.size())
                            ? file.substr(static_cast<size_t>(at), static_cast<size_t>(blockSize))
                            : std::string();
    // No bytes at this position means the records are used up; this also ends a search that meets
    // no occurrence at all.
    if (block.empty()) return fail();
    if (s.ignoreCase) block = folded(block);
    // Starts afresh with each block, because it holds an offset within the block.
    size_t missed = std::string::npos;  // the record last found without text 2
    const auto examine = [&](size_t i) {  // true: a hit
      // Both values are set before any test, so a rejected occurrence still leaves them moved, and
      // a failed search reports the last one examined.
      o.hit1Offset = blockStart + static_cast<int64_t>(i);
      o.currentRecord = static_cast<int32_t>(o.hit1Offset / recordLength + 1);
      if (o.currentRecord > lastRecord) return false;
      const size_t r0 = i / static_cast<size_t>(recordLength) * static_cast<size_t>(recordLength);
      // Text 1 ends inside its record.
      if (i + std::max<size_t>(s.pattern1.size(), 1) > r0 + static_cast<size_t>(recordLength)) return false;
      if (s.skipDeleted && file[static_cast<size_t>(at) + r0] == '*') return false;
      if (s.pattern2.empty()) return true;
      // The leftmost wholly inside the record: looked for once a record, so that
      // a record full of text-1 hits costs no more than its bytes.
      if (r0 == missed) return false;
      // The view is cut to one record, so text 2 cannot match across into the next; a miss gives
      // npos, which the length test below catches.
      const std::string_view from = std::string_view(block).substr(r0, static_cast<size_t>(recordLength));
      const size_t q = from.find(s.pattern2);
      if (q >= static_cast<size_t>(recordLength)) {
        missed = r0;
        return false;
      }
      o.hit2Offset = blockStart + static_cast<int64_t>(r0 + q);
      return true;
    };
    if (s.pattern1.empty()) {
      // Byte 0 of a record is its deletion flag, so the step starts at byte 1, the first data
      // byte.
      for (size_t k = recordLength > 1 ? 1 : 0; k < block.size(); k += static_cast<size_t>(recordLength)) {
        if (examine(k)) return o;
        if (o.hit1Offset > endOffset) return fail();
      }
    } else {
      // Going on from i + 1 lets occurrences overlap: "aa" is found twice in "aaa".
      for (size_t i = block.find(s.pattern1); i != std::string::npos; i = block.find(s.pattern1, i + 1)) {
        if (examine(i)) return o;
        if (o.hit1Offset > endOffset) return fail();
      }
    }
    blockStart += static_cast<int64_t>(block.size());
    if (o.hit1Offset > endOffset) return fail();
  }
}

namespace {

// Shared by all later calls of run, so a test that changes it should reset it afterwards.
search::BlockReading reading;  // how the tests' searches read their blocks

}  // namespace

void setBlockReading(size_t readBlocks, size_t windowBytes) { reading = search::BlockReading{readBlocks, windowBytes}; }

void resetBlockReading() { reading = search::BlockReading{}; }

void run(table::Table& tb, bool continueSearch) { view::runSearch(tb, continueSearch, reading); }

}  // namespace searchref
