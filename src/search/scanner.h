// The block scanner: the leftmost occurrence of a pattern in a block of raw table
// bytes. It knows nothing of records or files; the search driver decides where to
// scan and what an occurrence means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/casefold.h"
#include "platform/unifold.h"

namespace search {

// The result when there is no occurrence. A search block holds at most 65,535
// bytes (one record of the longest length), so no position in it is 65,535.
constexpr uint16_t noHit = 65535;

// Finds `pattern` in a buffer of `size` bytes that a read filled with `fill`
// bytes (a table's record buffer, as block reads leave it). Positions are
// indexes into the buffer counted from its first byte.
// When `fold` is true the bytes start ... start + count - 1 are first folded in
// place (foldInPlace), two at a time: an odd count folds the byte after them too.
// Then the result is the index of the leftmost occurrence whose first byte lies in
// start ... start + count - 1, comparing bytes exactly as the buffer now holds
// them; its remaining bytes may lie past the counted stretch. Bytes at and past
// `fill` were not delivered by the last read: they never match, so a
// candidate that would need one is no occurrence. noHit when there is none, and
// always for a count of 0 or an empty pattern. Nothing is read or folded outside
// the buffer.
// REQUIRES: start + count <= 65,535 and <= size.
uint16_t scanBlock(unsigned char* buffer, size_t size, size_t fill, size_t start, std::string_view pattern,
                   size_t count, bool fold);

// The same search over any block, which is only read: `block` holds `fill`
// delivered bytes, and with `fold` true every byte is compared in its folded form
// (codepage::caseFold, codepage::foldAt), as if the whole block had been folded once
// (the pattern itself is never folded; a pattern byte that is no byte's fold is
// never found). In UTF-8 text (codepage::caseFold().utf8) case-blind means
// character by character, each in its fold (platform/unifold, the form
// codepage::foldText gives): the result is the leftmost start in the stretch
// from which the block's characters, decoded from there and folded, spell the
// pattern, all their bytes delivered; a stray byte is a character of its own.
// Positions are indexes into `block`. Reads nothing at or past block[fill]. A
// pattern longer than 255 bytes is never found.
// REQUIRES: fill <= 65,535 (positions past 65,534 are never reported).
uint16_t findInBlock(const unsigned char* block, size_t fill, size_t start,
                     std::string_view pattern, size_t count, bool fold);

// The longest pattern the scanner takes.
constexpr size_t maxScanPattern = 255;

// A pattern made ready for the scan by preparePattern, once for all the blocks
// of a search: what each of its bytes accepts and which bytes the vector filter
// tests. It holds its own copy of the pattern, so it may be copied; its fields
// are the scanner's.
struct ScanPattern {
  // The block bytes one pattern byte accepts: (x AND mask) == value, x == extra1
  // or x == extra2 (extras equal to value when there are none).
  struct ByteClass {
    uint8_t mask;    // 0xFF, or 0xDF for a pair that differs in bit 5
    uint8_t value;   // the pattern byte
    uint8_t extra1;  // a further byte that folds to it
    uint8_t extra2;  // another
  };
  uint8_t bytes[maxScanPattern];       // the pattern, match form
  size_t length = 0;                   // its bytes; 0: it is never found
  bool folded = false;                 // compared case-blind (the classes), else exactly
  size_t last = 0;                     // index of its last byte (length - 1)
  size_t probe = 0;                    // the inner byte tested with the first and last (0 when n <= 2)
  size_t tested[3] = {0, 0, 0};        // the bytes the vector filter tests: first, last, probe,
                                       // unless a case-blind scan finds cheaper ones (no extra bytes)
  ByteClass classes[maxScanPattern];   // what each pattern byte accepts
  size_t fixedLength = 0;              // the bytes of every occurrence; 0 when they may differ
  size_t longest = 0;                  // the most bytes an occurrence may take (length, or more
                                       //   in UTF-8 text: a text run in pieces overlaps them by longest - 1)
  // Case-blind in UTF-8 text (search/utf8fold): the pattern as units of
  // platform/unifold, the filter over the anchor's bytes (classes and tested
  // count from the anchor's first byte), every candidate checked unit by unit.
  bool units = false;                  // this way; the fields below hold only then
  uint32_t unit[maxScanPattern];       // the pattern's units, folded
  size_t unitCount = 0;                // how many
  size_t anchorFrom = 0;               // the anchor: units anchorFrom ... anchorTo - 1, each
  size_t anchorTo = 0;                 //   taking the same bytes in every case (none: empty)
  size_t anchorBytes = 0;              // its bytes
  size_t prefixMin = 0, prefixMax = 0; // the bytes the units before it may take
  size_t suffixMin = 0;                // the fewest bytes the units after it take
  const unifold::FoldTable* foldTable = nullptr;  // the fold
};

// Makes `p` ready to find `pattern` as findInBlock does, case-blind when `fold`
// (in the fold `caseFold`, or with null under codepage::caseFold as it is now;
// the scan then reads no shared state). A pattern that is empty, longer than
// maxScanPattern, or holds a byte no folded byte equals, is never found.
void preparePattern(std::string_view pattern, bool fold, ScanPattern& p,
                    const codepage::CaseFold* caseFold = nullptr);

// findInBlock for a prepared pattern: the same result, without the set-up.
uint16_t findPrepared(const unsigned char* block, size_t fill, size_t start, const ScanPattern& p, size_t count);

// The bytes of the occurrence of `p` that starts at block[at]: p.fixedLength
// when every occurrence has that many, else measured, character by character
// (in UTF-8 text one character may take more bytes than its fold: the Kelvin
// sign K, 3 bytes, for K). 0 when no occurrence starts there. Reads no byte at
// or past block[fill].
size_t occurrenceLength(const unsigned char* block, size_t fill, size_t at, const ScanPattern& p);

// Folds bytes[start] ... bytes[start + length - 1] in place, each to its folded
// form standing alone (codepage::foldAt: in UTF-8 text only the bytes below 0x80).
void foldInPlace(unsigned char* bytes, size_t start, size_t length);

// The ways the scan can run, narrowest first. The widest the processor has is
// chosen on first use; tests and benchmarks may choose a narrower one.
enum class ScanPath { portable, sse2, avx2 };

// The path in use.
ScanPath scanPath();

// The widest path this processor runs.
ScanPath widestScanPath();

// Uses `path`, or the widest the processor runs when it cannot run `path`.
void setScanPath(ScanPath path);

}  // namespace search
