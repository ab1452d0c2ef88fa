// The scanner's case-blind search in UTF-8 text.
//
// What. The pattern comes folded (unifold::foldUtf8): units u1 ... un, each its
// own fold. An occurrence at position s is a run of stored units, decoded from
// s on, whose folds are u1 ... un; its bytes may be more or fewer than the
// pattern's. Every unit of the class of ui (the units that fold to it) can
// stand in its place, and most classes take one byte length in all their cases
// (Ě ě, Σ σ ς, ǅ ǆ Ǆ), some not (K k and the Kelvin sign; S s ſ; Å å Å; ß ẞ).
//
// How. The anchor is the longest run of units whose classes keep one length:
// in every occurrence its bytes lie at the same distance from each other, so
// the scanner's vector filter can test three of them at fixed offsets from a
// candidate anchor position, each against the bits that all its cases share
// (Σ σ ς: CE A3, CF 83, CF 82 share every bit of the first byte but bit 0).
// The filter lets a few more through than match; each candidate anchor is then
// checked: the units before it may take prefixMin ... prefixMax bytes, so each
// start anchor - l is tried, the longest l first, and the one whose units fold
// to the pattern's and end exactly at the anchor, with the anchor and the rest
// folding to the pattern's after it, is the occurrence. A pattern all of whose
// units change length has no anchor: the filter then tests only the first byte
// of an occurrence, against every first byte of the first unit's class.
//
// Why it is right. The occurrences, taken by start, have their anchors in the
// same order: a later start lies at a unit boundary of the earlier occurrence
// or inside one of its characters, and either way its units before the anchor
// reach past the earlier anchor. So the first candidate anchor that checks out
// gives the leftmost occurrence, as the scanner's callers need.
//
// Cost. A candidate costs a walk of the pattern's units, a table look-up each
// (ASCII by the byte rule without one); the filter keeps candidates rare. In
// the worst case (a text of letters that all change length, "SS" over a run
// of s, where the filter tests only first bytes) every position is a
// candidate: a walk of at most n units each, for every start the prefix's
// lengths allow (at most 3 n + 1), still linear in the block.
#include "search/utf8fold.h"

#include <algorithm>

#include "platform/unifold.h"

namespace search {
namespace {

constexpr size_t noWalk = SIZE_MAX;

// Walks units k ... end - 1 of p over the stored bytes from `pos`: the
// position after them, or noWalk when one does not fold to the pattern's.
inline size_t walkUnits(const unsigned char* b, size_t pos, size_t fill, const ScanPattern& p, size_t k,
                        size_t end) {
  const unifold::FoldTable& t = *p.foldTable;
  for (; k < end; ++k) {
    if (pos >= fill) return noWalk;
    const uint32_t b0 = b[pos];
    if (b0 < 0x80) {
      if ((b0 & 0xDF) != p.unit[k]) return noWalk;
      ++pos;
      continue;
    }
    const unifold::Unit u = unifold::decodeUnit(b + pos, fill - pos);
    if (unifold::foldUnit(t, u.value) != p.unit[k]) return noWalk;
    pos += u.length;
  }
  return pos;
}

// The class of bytes at index j of the encodings `enc` (of `n` units, each
// with at least j + 1 bytes): the bits all of them share.
ScanPattern::ByteClass sharedBits(const unsigned char (*enc)[4], size_t n, size_t j) {
  uint8_t mask = 0xFF;
  for (size_t m = 1; m < n; ++m) mask = static_cast<uint8_t>(mask & ~(enc[m][j] ^ enc[0][j]));
  const auto value = static_cast<uint8_t>(enc[0][j] & mask);
  return ScanPattern::ByteClass{mask, value, value, value};
}

}  // namespace

bool prepareUnits(std::string_view pattern, ScanPattern& p) {
  const unifold::FoldTable& t = unifold::foldTable();
  p.units = true;
  p.foldTable = &t;
  p.unitCount = 0;
  const auto* text = reinterpret_cast<const unsigned char*>(pattern.data());
  // Per unit: its members, and their lengths, the fewest and the most.
  size_t shortest[maxScanPattern], longest[maxScanPattern], count[maxScanPattern];
  uint32_t members[maxScanPattern][unifold::maxMembers];
  for (size_t i = 0; i < pattern.size();) {
    const unifold::Unit u = unifold::decodeUnit(text + i, pattern.size() - i);
    const size_t k = p.unitCount;
    const size_t n = count[k] = unifold::foldMembers(u.value, members[k]);
    if (n == 0) return false;
    ++p.unitCount;
    p.unit[k] = u.value;
    shortest[k] = longest[k] = u.length;
    for (size_t m = 0; m < n; ++m) {
      shortest[k] = std::min(shortest[k], unifold::unitLength(members[k][m]));
      longest[k] = std::max(longest[k], unifold::unitLength(members[k][m]));
    }
    i += u.length;
  }
  // The anchor: the run of one-length units with the most bytes, the first of equals.
  p.anchorFrom = p.anchorTo = p.anchorBytes = 0;
  for (size_t k = 0; k < p.unitCount;) {
    if (shortest[k] != longest[k]) {
      ++k;
      continue;
    }
    size_t end = k, bytes = 0;
    while (end < p.unitCount && shortest[end] == longest[end]) bytes += shortest[end++];
    if (bytes > p.anchorBytes) {
      p.anchorFrom = k;
      p.anchorTo = end;
      p.anchorBytes = bytes;
    }
    k = end;
  }
  p.prefixMin = p.prefixMax = p.suffixMin = p.longest = 0;
  bool fixed = true;
  for (size_t k = 0; k < p.unitCount; ++k) {
    fixed = fixed && shortest[k] == longest[k];
    p.longest += longest[k];
    if (k < p.anchorFrom) {
      p.prefixMin += shortest[k];
      p.prefixMax += longest[k];
    } else if (k >= p.anchorTo) {
      p.suffixMin += shortest[k];
    }
  }
  p.fixedLength = fixed ? pattern.size() : 0;
  // The filter's classes: each anchor byte, or the first byte of the first unit.
  size_t at = 0;
  const size_t from = p.anchorTo > p.anchorFrom ? p.anchorFrom : 0;
  const size_t to = p.anchorTo > p.anchorFrom ? p.anchorTo : 1;
  for (size_t k = from; k < to; ++k) {
    unsigned char enc[unifold::maxMembers][4];
    const size_t n = count[k];
    for (size_t m = 0; m < n; ++m) unifold::encodeUnit(members[k][m], enc[m]);
    const size_t bytes = p.anchorTo > p.anchorFrom ? shortest[k] : 1;
    for (size_t j = 0; j < bytes; ++j) p.classes[at++] = sharedBits(enc, n, j);
  }
  return true;
}

size_t occurrenceAtAnchor(const unsigned char* block, size_t anchorAt, const ScanPattern& p,
                          const StartLimits& limits) {
  for (size_t l = std::min(p.prefixMax, anchorAt);; --l) {
    if (l < p.prefixMin) break;
    const size_t s = anchorAt - l;
    if (s >= limits.to) break;  // shorter prefixes start later still
    if (s >= limits.from && walkUnits(block, s, limits.fill, p, 0, p.anchorFrom) == anchorAt &&
        walkUnits(block, anchorAt, limits.fill, p, p.anchorFrom, p.unitCount) != noWalk)
      return s;
    if (l == 0) break;
  }
  return noHit;
}

size_t unitsLength(const unsigned char* block, size_t fill, size_t at, const ScanPattern& p) {
  const size_t end = walkUnits(block, at, fill, p, 0, p.unitCount);
  return end == noWalk ? 0 : end - at;
}

}  // namespace search
