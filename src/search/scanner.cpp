// The block scanner.
//
// What it does. Given a block of raw table bytes, the number of bytes the last
// read delivered (`fill`), a stretch start ... start + count - 1 and a pattern of
// n bytes, it returns the leftmost position i of the stretch where the pattern
// lies, all n bytes inside the delivered ones (i + n <= fill). Bytes past the
// stretch take part, bytes past `fill` never match. Case-blind scans compare
// every block byte in its folded form (codepage::caseFold: the byte rule below 0x80,
// the table's code page's upper case above), exactly as if the block had been
// folded once; the pattern is taken as it is, already folded. In UTF-8 text a
// case-blind pattern that holds a character from U+0080 up (or K or S, which
// the Kelvin sign and ſ fold to) is compared character by character instead,
// and its occurrences may take more or fewer bytes than it (search/utf8fold;
// the filter below runs over its anchor). scanBlock is the record-buffer form:
// it folds its stretch in place first and then scans the bytes as they are.
//
// How. A folded pattern byte p accepts the block bytes that fold to p: at most
// three (b AND 0xDF gives two, and a code page may fold one more onto the same
// letter, as 8859-9 folds the dotless i onto I). Each pattern position gets a
// class: (x AND mask) == value, or x == extra1, or x == extra2; mask 0xDF covers
// an ASCII pair, or a pair like é/É in code page 1252 that differs in bit 5 only,
// so most classes need no extra byte. The candidates a stretch can hold are
// i = start ... to - 1 with to = min(start + count, fill - n + 1). For 32 of them
// at a time (AVX2; 16 with SSE2) it loads the 32 bytes at i, at i + n - 1 and at
// i + k and tests each against its position's class with one AND and one
// compare, as the byte rule alone costs: for a class with extra bytes the mask
// also leaves out the bits in which its bytes differ, so the filter lets a few
// more candidates through, and the byte-by-byte check turns them down. The tested
// bytes are the
// first, the last and one inner byte k (one without extra bytes if there is one,
// then the one least likely in table text by a fixed frequency ranking: blanks,
// digits and frequent letters are avoided); when the first or the last byte of a
// case-blind pattern needs extra bytes, the three cheapest bytes of the pattern
// by the same ranking instead, so the filter tests extra bytes only when every
// byte needs them (a pattern of such letters only). The three tests are ANDed into one
// 32-bit mask; only set bits are candidates, and only they are compared byte by
// byte. The last partial group of candidates is scanned as one more group that
// overlaps the one before it, with the candidates already seen masked off, so no
// load ever reaches past block[fill - 1]; a stretch of fewer candidates than one
// group is tested one position at a time. Two groups are tested per loop turn.
// The path is chosen once at run time: AVX2 when the processor and system have
// it, else SSE2, else a portable loop (memchr for the first byte of exact scans).
//
// Why it is fast. A rejected position costs a fraction of one vector compare; the
// block is read once, in place (no fold pass, no copy), and the loop branches
// once per 64 bytes (AVX2) while nothing matches. Testing three bytes at fixed
// distances instead of the first byte alone (memchr) keeps false candidates rare
// even when the first letter is common in the data: the scan then runs at the
// speed the memory delivers the block.
//
// Worst case. Data in which the three tested bytes match at every position but
// the pattern does not (a run of Q searched for QQEQQ: the inner byte tested is a
// Q, E being the more common letter): every position is verified, up to n - 1
// compares each, so a call costs O(count * n) with n at most 38, still linear in
// the block and without a copy.
#include "search/scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/casefold.h"
#include "platform/unifold.h"
#include "search/utf8fold.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VIRELO_SCAN_X86 1
#if defined(__x86_64__)
#define VIRELO_SSE2 /* every x86-64 processor has SSE2 */
#else
#define VIRELO_SSE2 __attribute__((target("sse2")))
#endif
#endif

namespace search {
namespace {

constexpr uint8_t foldMask = 0xDF;  // b AND foldMask is the byte rule's form of b

// How the candidates are tested: exact bytes (one compare a tested byte), the
// folded classes (the filter: one AND and one compare; the check: the classes),
// or UTF-8 units (the filter as the classes, and the loops return its first
// candidate: the check, which folds unit by unit, runs outside them, so that
// they make no call and keep their registers; search/utf8fold).
enum Mode { exactBytes = 0, maskedBytes = 1, unitBytes = 2 };

// The scanner's only state: which path runs.
struct Scanner {
  ScanPath widest = ScanPath::portable;  // the widest path it runs
  ScanPath path = ScanPath::portable;    // the path in use
};

Scanner S;

using ByteClass = ScanPattern::ByteClass;
using Needle = ScanPattern;  // the scan's name for a prepared pattern
constexpr size_t maxPattern = maxScanPattern;

void probeProcessor() {
  S.widest = ScanPath::portable;
#if VIRELO_SCAN_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    S.widest = ScanPath::avx2;
  else if (__builtin_cpu_supports("sse2"))
    S.widest = ScanPath::sse2;
#endif
  S.path = S.widest;
}

ScanPath currentPath() {
  static const bool probed = (probeProcessor(), true);  // by the first caller, on any thread; others wait for it
  (void)probed;
  return S.path;
}

// How common a byte (or its folded form) is in table text, 0 for the rarest.
// Blanks (0 folded) and digits (16-25 folded) are the most common, then the
// letters by their frequency in English text.
int commonness(uint8_t b) {
  static constexpr char letters[] = "ZQJXKVBYWGPFMUCDLHRSNIOATE";  // rare to frequent
  if (b == ' ' || b == 0) return 40;
  if ((b >= '0' && b <= '9') || (b >= 16 && b <= 25)) return 30;
  const uint8_t up = static_cast<uint8_t>(b & foldMask);
  if (up >= 'A' && up <= 'Z') return 1 + static_cast<int>(std::strchr(letters, up) - letters);
  return 0;
}

bool hasExtras(const ByteClass& c) { return c.extra1 != c.value || c.extra2 != c.value; }

// The class of pattern byte k when the scan is case-blind; false when no block
// byte folds to it (the pattern cannot occur).
bool foldedClass(const codepage::CaseFold& f, const uint8_t* p, size_t k, ByteClass& c) {
  const uint8_t b = p[k];
  c = ByteClass{0xFF, b, b, b};
  const int count = f.memberCount[b];
  if (count == 0) return false;
  const auto& m = f.members[b];
  uint8_t others[2] = {b, b};
  int n = 0;
  const bool pair = (b & 0x20) == 0 && std::find(m.begin(), m.begin() + count, b | 0x20) != m.begin() + count;
  if (pair) c.mask = foldMask;
  for (int i = 0; i < count; ++i)
    if (m[i] != b && !(pair && m[i] == (b | 0x20))) others[n++] = m[i];
  c.extra1 = others[0];
  c.extra2 = n > 1 ? others[1] : others[0];
  return true;
}

// True when a case-blind pattern in UTF-8 text needs the unit check: it holds
// a character from U+0080 up, or an ASCII letter that one of them folds to.
bool needsUnits(std::string_view pattern) {
  const unifold::FoldTable& t = unifold::foldTable();
  for (const char ch : pattern) {
    const auto b = static_cast<uint8_t>(ch);
    if (b >= 0x80 || t.foldedInto[b]) return true;
  }
  return false;
}

// The filter's cost of testing a unit pattern's filter byte: lead bytes are as
// common as letters are in text of their script; a class that leaves more than
// one bit out lets more through.
int unitCost(const ByteClass& c) {
  const int loose = std::popcount(static_cast<unsigned>(static_cast<uint8_t>(~c.mask)));
  return (c.value >= 0xC0 ? 35 : commonness(c.value)) + (loose > 1 ? 2 * (loose - 1) : 0);
}

// The needle of a case-blind pattern in UTF-8 text (search/utf8fold); the
// filter tests the three cheapest bytes of the anchor.
bool makeUnitNeedle(Needle& nd) {
  if (!prepareUnits(std::string_view(reinterpret_cast<const char*>(nd.bytes), nd.length), nd)) return false;
  const size_t n = std::max<size_t>(nd.anchorBytes, 1);
  size_t order[maxPattern];
  for (size_t k = 0; k < n; ++k) order[k] = k;
  std::stable_sort(order, order + n, [&](size_t a, size_t b) { return unitCost(nd.classes[a]) < unitCost(nd.classes[b]); });
  for (size_t t = 0; t < 3; ++t) nd.tested[t] = order[std::min(t, n - 1)];
  nd.last = n - 1;
  return true;
}

// Makes the needle, case-blind in the fold `f` when `fold`; false when a
// case-blind pattern holds a byte no block byte folds to.
// REQUIRES: 0 < pattern.size() <= maxPattern.
bool makeNeedle(std::string_view pattern, bool fold, const codepage::CaseFold& f, Needle& nd) {
  std::memcpy(nd.bytes, pattern.data(), pattern.size());
  nd.length = pattern.size();
  nd.last = pattern.size() - 1;
  nd.probe = 0;
  nd.folded = fold;
  nd.fixedLength = pattern.size();
  nd.longest = pattern.size();
  nd.units = false;
  if (fold && f.utf8 && needsUnits(pattern)) return makeUnitNeedle(nd);
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (!fold)
      nd.classes[k] = ByteClass{0xFF, nd.bytes[k], nd.bytes[k], nd.bytes[k]};
    else if (!foldedClass(f, nd.bytes, k, nd.classes[k]))
      return false;
  }
  // A byte whose class needs extra bytes costs the filter three times as much.
  auto cost = [&](size_t k) { return commonness(nd.bytes[k]) + (hasExtras(nd.classes[k]) ? 100 : 0); };
  int best = 1000;
  for (size_t k = 1; k + 1 < pattern.size(); ++k) {
    if (cost(k) < best) {
      best = cost(k);
      nd.probe = k;
    }
  }
  nd.tested[0] = 0;
  nd.tested[1] = nd.last;
  nd.tested[2] = nd.probe;
  if (fold && (hasExtras(nd.classes[0]) || hasExtras(nd.classes[nd.last]))) {
    // The three cheapest bytes instead, in pattern order of cost; a short pattern repeats one.
    size_t order[maxPattern];
    for (size_t k = 0; k < pattern.size(); ++k) order[k] = k;
    std::stable_sort(order, order + pattern.size(), [&](size_t a, size_t b) { return cost(a) < cost(b); });
    for (size_t t = 0; t < 3; ++t) nd.tested[t] = order[std::min(t, nd.last)];
  }
  return true;
}

// The vector filter's test for a class: (x AND mask) == value, with the bits in
// which its bytes differ left out of the mask, so every byte of the class (and a
// few others) passes.
ByteClass filterOf(const ByteClass& c) {
  const auto m = static_cast<uint8_t>(c.mask & ~(c.value ^ c.extra1) & ~(c.value ^ c.extra2));
  return ByteClass{m, static_cast<uint8_t>(c.value & m), 0, 0};
}

// True when the class takes byte x: exactly the pattern byte, or any byte of it
// (for unit bytes: any byte with the bits its cases share).
template <int M>
inline bool accepts(uint8_t x, const ByteClass& c) {
  if constexpr (M == exactBytes) return x == c.value;
  if constexpr (M == unitBytes) return static_cast<uint8_t>(x & c.mask) == c.value;
  return static_cast<uint8_t>(x & c.mask) == c.value || x == c.extra1 || x == c.extra2;
}

// The bytes of the candidate at `at` against the pattern's classes: 1 ... last
// for exact bytes, whose first byte was tested, all of them otherwise (the
// filter may have tested others). A plain loop, not memcmp: a call would cost
// the vector loops their registers. Untested positions may need their extra
// bytes in any mode but exactBytes (the filter is wider than the classes).
template <int M>
inline bool restMatches(const uint8_t* at, const Needle& nd) {
  if constexpr (M == unitBytes) {  // the filter's bytes (the scalar loops have not tested them)
    for (const size_t t : nd.tested)
      if (!accepts<M>(at[t], nd.classes[t])) return false;
    return true;
  }
  for (size_t k = M == exactBytes ? 1 : 0; k <= nd.last; ++k)
    if (!accepts<M>(at[k], nd.classes[k])) return false;
  return true;
}

// The candidates from..to - 1 one by one.
template <int M>
size_t findScalar(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  for (size_t i = from; i < to; ++i)
    if ((M != exactBytes || accepts<M>(b[i], nd.classes[0])) && restMatches<M>(b + i, nd)) return i;
  return noHit;
}

// The portable path: memchr finds the first byte of an exact pattern.
template <int M>
size_t findPortable(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  if (M != exactBytes) return findScalar<M>(b, from, to, nd);
  size_t i = from;
  while (i < to) {
    const void* at = std::memchr(b + i, nd.bytes[0], to - i);
    if (at == nullptr) return noHit;
    i = static_cast<size_t>(static_cast<const uint8_t*>(at) - b);
    if (restMatches<M>(b + i, nd)) return i;
    ++i;
  }
  return noHit;
}

// Tests the candidates of `mask` (bit j: position base + j) in order.
template <int M>
inline size_t firstOfMask(const uint8_t* b, size_t base, uint32_t mask, const Needle& nd) {
  while (mask != 0) {
    const size_t i = base + static_cast<size_t>(__builtin_ctz(mask));
    if (M == unitBytes || restMatches<M>(b + i, nd)) return i;
    mask &= mask - 1;
  }
  return noHit;
}

#if VIRELO_SCAN_X86

// ---- SSE2: 16 candidates a group ---------------------------------------------------

// One tested pattern byte's class, each byte in every lane.
struct Sse2Class {
  __m128i mask, value;  // the filter of filterOf
};

// The three tested bytes' classes.
struct Sse2Bytes {
  Sse2Class first;  // tested[0], the pattern's first byte unless cheaper ones were chosen
  Sse2Class last;   // tested[1], its last byte unless ...
  Sse2Class probe;  // tested[2], the inner byte tested
};

VIRELO_SSE2 Sse2Class sse2Class(const ByteClass& c) {
  const ByteClass f = filterOf(c);
  return Sse2Class{_mm_set1_epi8(static_cast<char>(f.mask)), _mm_set1_epi8(static_cast<char>(f.value))};
}

// 0xFF in each lane whose byte at `at` the class accepts.
template <int M>
VIRELO_SSE2 __attribute__((always_inline)) inline __m128i test16(const uint8_t* at, const Sse2Class& c) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  if constexpr (M == exactBytes) return _mm_cmpeq_epi8(x, c.value);
  return _mm_cmpeq_epi8(_mm_and_si128(x, c.mask), c.value);
}

// Bit j set when position i + j holds the three tested bytes.
template <int M>
VIRELO_SSE2 __attribute__((always_inline)) inline uint32_t group16(const uint8_t* b, size_t i, const Needle& nd,
                                                                   const Sse2Bytes& v) {
  const __m128i f = test16<M>(b + i + nd.tested[0], v.first);
  const __m128i p = test16<M>(b + i + nd.tested[2], v.probe);
  const __m128i l = test16<M>(b + i + nd.tested[1], v.last);
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(f, p), l)));
}

template <int M>
VIRELO_SSE2 size_t findSse2(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  constexpr size_t width = 16;
  if (to - from < width) return findScalar<M>(b, from, to, nd);
  const Sse2Bytes v{sse2Class(nd.classes[nd.tested[0]]), sse2Class(nd.classes[nd.tested[1]]),
                    sse2Class(nd.classes[nd.tested[2]])};
  size_t i = from;
  for (; i + 2 * width <= to; i += 2 * width) {
    const uint32_t m = group16<M>(b, i, nd, v) | group16<M>(b, i + width, nd, v) << width;
    if (m != 0) {
      const size_t at = firstOfMask<M>(b, i, m, nd);
      if (at != noHit) return at;
    }
  }
  for (; i + width <= to; i += width) {
    const size_t at = firstOfMask<M>(b, i, group16<M>(b, i, nd, v), nd);
    if (at != noHit) return at;
  }
  if (i < to) {  // the last group overlaps the one before; its seen candidates are masked off
    const size_t base = to - width;
    const uint32_t m = group16<M>(b, base, nd, v) & (~0u << (i - base));
    return firstOfMask<M>(b, base, m, nd);
  }
  return noHit;
}

// ---- AVX2: 32 candidates a group ---------------------------------------------------

// One tested pattern byte's class, each byte in every lane.
struct Avx2Class {
  __m256i mask, value;  // the filter of filterOf
};

// The three tested bytes' classes.
struct Avx2Bytes {
  Avx2Class first;  // tested[0], the pattern's first byte unless cheaper ones were chosen
  Avx2Class last;   // tested[1], its last byte unless ...
  Avx2Class probe;  // tested[2], the inner byte tested
};

__attribute__((target("avx2"))) Avx2Class avx2Class(const ByteClass& c) {
  const ByteClass f = filterOf(c);
  return Avx2Class{_mm256_set1_epi8(static_cast<char>(f.mask)), _mm256_set1_epi8(static_cast<char>(f.value))};
}

// 0xFF in each lane whose byte at `at` the class accepts.
template <int M>
__attribute__((target("avx2"), always_inline)) inline __m256i test32(const uint8_t* at, const Avx2Class& c) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  if constexpr (M == exactBytes) return _mm256_cmpeq_epi8(x, c.value);
  return _mm256_cmpeq_epi8(_mm256_and_si256(x, c.mask), c.value);
}

// Bit j set when position i + j holds the three tested bytes.
template <int M>
__attribute__((target("avx2"), always_inline)) inline uint32_t group32(const uint8_t* b, size_t i,
                                                                        const Needle& nd,
                                                                        const Avx2Bytes& v) {
  const __m256i f = test32<M>(b + i + nd.tested[0], v.first);
  const __m256i p = test32<M>(b + i + nd.tested[2], v.probe);
  const __m256i l = test32<M>(b + i + nd.tested[1], v.last);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(f, p), l)));
}

template <int M>
__attribute__((target("avx2"))) size_t findAvx2(const uint8_t* b, size_t from, size_t to,
                                                 const Needle& nd) {
  constexpr size_t width = 32;
  if (to - from < width) return findSse2<M>(b, from, to, nd);
  const Avx2Bytes v{avx2Class(nd.classes[nd.tested[0]]), avx2Class(nd.classes[nd.tested[1]]),
                    avx2Class(nd.classes[nd.tested[2]])};
  size_t i = from;
  for (; i + 2 * width <= to; i += 2 * width) {
    const uint32_t m0 = group32<M>(b, i, nd, v);
    const uint32_t m1 = group32<M>(b, i + width, nd, v);
    if ((m0 | m1) != 0) {
      size_t at = firstOfMask<M>(b, i, m0, nd);
      if (at == noHit) at = firstOfMask<M>(b, i + width, m1, nd);
      if (at != noHit) return at;
    }
  }
  for (; i + width <= to; i += width) {
    const size_t at = firstOfMask<M>(b, i, group32<M>(b, i, nd, v), nd);
    if (at != noHit) return at;
  }
  if (i < to) {  // the last group overlaps the one before; its seen candidates are masked off
    const size_t base = to - width;
    const uint32_t m = group32<M>(b, base, nd, v) & (~0u << (i - base));
    return firstOfMask<M>(b, base, m, nd);
  }
  return noHit;
}

#endif  // VIRELO_SCAN_X86

template <int M>
size_t findOnPath(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  switch (currentPath()) {
#if VIRELO_SCAN_X86
    case ScanPath::avx2:
      return findAvx2<M>(b, from, to, nd);
    case ScanPath::sse2:
      return findSse2<M>(b, from, to, nd);
#endif
    default:
      return findPortable<M>(b, from, to, nd);
  }
}

}  // namespace

void preparePattern(std::string_view pattern, bool fold, ScanPattern& p, const codepage::CaseFold* caseFold) {
  const codepage::CaseFold& f = caseFold != nullptr ? *caseFold : codepage::caseFold();
  if (pattern.empty() || pattern.size() > maxPattern || !makeNeedle(pattern, fold, f, p)) p.length = 0;
}

uint16_t findPrepared(const unsigned char* block, size_t fill, size_t start, const ScanPattern& p, size_t count) {
  const size_t n = p.length;
  if (n == 0 || count == 0 || start >= noHit) return noHit;
  if (p.units) {
    // Starts in the stretch, below noHit; candidates are anchor positions, with
    // the anchor and the fewest bytes after it delivered.
    const StartLimits lim{fill, start, std::min(start + std::min(count, size_t{noHit}), size_t{noHit})};
    const size_t need = p.anchorBytes + p.suffixMin;
    if (fill < need) return noHit;
    const size_t to = std::min(lim.to + p.prefixMax, fill - need + 1);
    // Each candidate of the filter checked in turn, the scan going on after it.
    for (size_t i = start + p.prefixMin; i < to; ++i) {
      i = findOnPath<unitBytes>(block, i, to, p);
      if (i == noHit) return noHit;
      const size_t at = occurrenceAtAnchor(block, i, p, lim);
      if (at != noHit) return static_cast<uint16_t>(at);
    }
    return noHit;
  }
  if (fill < n) return noHit;
  // Candidates: in the stretch, with all n bytes delivered, below noHit.
  const size_t to = std::min({start + std::min(count, size_t{noHit}), fill - n + 1, size_t{noHit}});
  if (start >= to) return noHit;
  const size_t at = p.folded ? findOnPath<maskedBytes>(block, start, to, p) : findOnPath<exactBytes>(block, start, to, p);
  return static_cast<uint16_t>(at);
}

size_t occurrenceLength(const unsigned char* block, size_t fill, size_t at, const ScanPattern& p) {
  if (p.length == 0) return 0;
  if (p.units) return unitsLength(block, fill, at, p);
  return p.length > 0 && at + p.length <= fill ? p.length : 0;
}

uint16_t findInBlock(const unsigned char* block, size_t fill, size_t start,
                     std::string_view pattern, size_t count, bool fold) {
  const size_t n = pattern.size();
  if (n == 0 || n > maxPattern || count == 0 || fill < n || start >= noHit) return noHit;  // before the set-up
  ScanPattern p;
  preparePattern(pattern, fold, p);
  return findPrepared(block, fill, start, p, count);
}

uint16_t scanBlock(unsigned char* buffer, size_t size, size_t fill, size_t start, std::string_view pattern,
                   size_t count, bool fold) {
  if (buffer == nullptr || start >= size) return noHit;
  if (fold) foldInPlace(buffer, start, std::min(count + (count & 1), size - start));
  return findInBlock(buffer, std::min(fill, size), start, pattern, count, false);
}

void foldInPlace(unsigned char* bytes, size_t start, size_t length) {
  const codepage::CaseFold& f = codepage::caseFold();
  for (size_t i = start + length; i-- > start;) bytes[i] = codepage::foldAt(f, bytes, i);
}

ScanPath scanPath() { return currentPath(); }


ScanPath widestScanPath() {
  currentPath();
  return S.widest;
}

void setScanPath(ScanPath path) {
  currentPath();
  S.path = static_cast<int>(path) <= static_cast<int>(S.widest) ? path : S.widest;
}

}  // namespace search
