// The block scanner.
//
// What it does. Given a block of raw table bytes, the number of bytes the last
// read delivered (`fill`), a stretch start ... start + count - 1 and a pattern of
// n bytes, it returns the leftmost position i of the stretch where the pattern
// lies, all n bytes inside the delivered ones (i + n <= fill). Bytes past the
// stretch take part, bytes past `fill` never match. Case-blind scans compare
// every block byte as b AND 0xDF, exactly as if the block had been folded once;
// the pattern is taken as it is. scanBlock is the record-buffer form: it folds
// its stretch in place first and then scans the bytes as they are.
//
// How. The candidates a stretch can hold are i = start ... to - 1 with
// to = min(start + count, fill - n + 1). For 32 of them at a time (AVX2; 16 with
// SSE2) it loads the 32 bytes at i, at i + n - 1 and at i + k, folds them in the
// registers when case-blind, and compares them with the pattern's first byte, its
// last byte and one inner byte k (the one least likely in table text by a fixed
// frequency ranking: blanks, digits and frequent letters are avoided). The three
// comparisons are ANDed into one 32-bit mask; only set bits are candidates, and
// only they are compared byte by byte. The last partial group of candidates is
// scanned as one more group that overlaps the one before it, with the candidates
// already seen masked off, so no load ever reaches past block[fill - 1]; a
// stretch of fewer candidates than one group is tested one position at a time.
// Two groups are tested per loop turn. The path is chosen once at run time: AVX2 when
// the processor and system have it, else SSE2, else a portable loop (memchr for
// the first byte of exact scans).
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
#include <cstring>

#include "table/pages.h"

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

constexpr uint8_t foldMask = 0xDF;  // b AND foldMask is the case-blind form of b

// The scanner's only state: which path runs.
struct Scanner {
  bool probed = false;                // the processor has been asked what it runs
  ScanPath widest = ScanPath::portable;  // the widest path it runs
  ScanPath path = ScanPath::portable;    // the path in use
};

Scanner S;

// A pattern ready for the scan.
struct Needle {
  const uint8_t* bytes;  // the pattern, match form
  size_t last;           // index of its last byte (length - 1)
  size_t probe;          // the inner byte tested with the first and last (0 when n <= 2)
};

void probeProcessor() {
  S.probed = true;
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
  if (!S.probed) probeProcessor();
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

Needle makeNeedle(std::string_view pattern) {
  Needle nd{reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size() - 1, 0};
  int best = 1000;
  for (size_t k = 1; k + 1 < pattern.size(); ++k) {
    const int c = commonness(nd.bytes[k]);
    if (c < best) {
      best = c;
      nd.probe = k;
    }
  }
  return nd;
}

// Bytes 1 ... last of the candidate at `at` against the pattern's. A plain loop,
// not memcmp: a call would cost the vector loops their registers.
template <bool Fold>
inline bool restMatches(const uint8_t* at, const Needle& nd) {
  const uint8_t mask = Fold ? foldMask : 0xFF;
  for (size_t k = 1; k <= nd.last; ++k)
    if (static_cast<uint8_t>(at[k] & mask) != nd.bytes[k]) return false;
  return true;
}

// The candidates from..to - 1 one by one.
template <bool Fold>
size_t findScalar(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  const uint8_t first = nd.bytes[0];
  const uint8_t mask = Fold ? foldMask : 0xFF;
  for (size_t i = from; i < to; ++i)
    if (static_cast<uint8_t>(b[i] & mask) == first && restMatches<Fold>(b + i, nd)) return i;
  return noHit;
}

// The portable path: memchr finds the first byte of an exact pattern.
template <bool Fold>
size_t findPortable(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  if (Fold) return findScalar<true>(b, from, to, nd);
  size_t i = from;
  while (i < to) {
    const void* at = std::memchr(b + i, nd.bytes[0], to - i);
    if (at == nullptr) return noHit;
    i = static_cast<size_t>(static_cast<const uint8_t*>(at) - b);
    if (restMatches<false>(b + i, nd)) return i;
    ++i;
  }
  return noHit;
}

// Tests the candidates of `mask` (bit j: position base + j) in order.
template <bool Fold>
inline size_t firstOfMask(const uint8_t* b, size_t base, uint32_t mask, const Needle& nd) {
  while (mask != 0) {
    const size_t i = base + static_cast<size_t>(__builtin_ctz(mask));
    if (restMatches<Fold>(b + i, nd)) return i;
    mask &= mask - 1;
  }
  return noHit;
}

#if VIRELO_SCAN_X86

// ---- SSE2: 16 candidates a group ---------------------------------------------------

// The pattern's tested bytes, each in every lane.
struct Sse2Bytes {
  __m128i first;  // its first byte
  __m128i last;   // its last byte
  __m128i probe;  // the inner byte tested
  __m128i fold;   // the fold mask
};

template <bool Fold>
VIRELO_SSE2 __attribute__((always_inline)) inline __m128i load16(const uint8_t* at, const Sse2Bytes& v) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  if constexpr (Fold) return _mm_and_si128(x, v.fold);
  return x;
}

// Bit j set when position i + j holds the first, probe and last byte.
template <bool Fold>
VIRELO_SSE2 __attribute__((always_inline)) inline uint32_t group16(const uint8_t* b, size_t i, const Needle& nd,
                                                                   const Sse2Bytes& v) {
  const __m128i f = _mm_cmpeq_epi8(load16<Fold>(b + i, v), v.first);
  const __m128i p = _mm_cmpeq_epi8(load16<Fold>(b + i + nd.probe, v), v.probe);
  const __m128i l = _mm_cmpeq_epi8(load16<Fold>(b + i + nd.last, v), v.last);
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(f, p), l)));
}

template <bool Fold>
VIRELO_SSE2 size_t findSse2(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  constexpr size_t width = 16;
  if (to - from < width) return findScalar<Fold>(b, from, to, nd);
  const Sse2Bytes v{_mm_set1_epi8(static_cast<char>(nd.bytes[0])),
                    _mm_set1_epi8(static_cast<char>(nd.bytes[nd.last])),
                    _mm_set1_epi8(static_cast<char>(nd.bytes[nd.probe])),
                    _mm_set1_epi8(static_cast<char>(foldMask))};
  size_t i = from;
  for (; i + 2 * width <= to; i += 2 * width) {
    const uint32_t m = group16<Fold>(b, i, nd, v) | group16<Fold>(b, i + width, nd, v) << width;
    if (m != 0) {
      const size_t at = firstOfMask<Fold>(b, i, m, nd);
      if (at != noHit) return at;
    }
  }
  for (; i + width <= to; i += width) {
    const size_t at = firstOfMask<Fold>(b, i, group16<Fold>(b, i, nd, v), nd);
    if (at != noHit) return at;
  }
  if (i < to) {  // the last group overlaps the one before; its seen candidates are masked off
    const size_t base = to - width;
    const uint32_t m = group16<Fold>(b, base, nd, v) & (~0u << (i - base));
    return firstOfMask<Fold>(b, base, m, nd);
  }
  return noHit;
}

// ---- AVX2: 32 candidates a group ---------------------------------------------------

// The pattern's tested bytes, each in every lane.
struct Avx2Bytes {
  __m256i first;  // its first byte
  __m256i last;   // its last byte
  __m256i probe;  // the inner byte tested
  __m256i fold;   // the fold mask
};

template <bool Fold>
__attribute__((target("avx2"), always_inline)) inline __m256i load32(const uint8_t* at,
                                                                      const Avx2Bytes& v) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  if constexpr (Fold) return _mm256_and_si256(x, v.fold);
  return x;
}

// Bit j set when position i + j holds the first, probe and last byte.
template <bool Fold>
__attribute__((target("avx2"), always_inline)) inline uint32_t group32(const uint8_t* b, size_t i,
                                                                        const Needle& nd,
                                                                        const Avx2Bytes& v) {
  const __m256i f = _mm256_cmpeq_epi8(load32<Fold>(b + i, v), v.first);
  const __m256i p = _mm256_cmpeq_epi8(load32<Fold>(b + i + nd.probe, v), v.probe);
  const __m256i l = _mm256_cmpeq_epi8(load32<Fold>(b + i + nd.last, v), v.last);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(f, p), l)));
}

template <bool Fold>
__attribute__((target("avx2"))) size_t findAvx2(const uint8_t* b, size_t from, size_t to,
                                                 const Needle& nd) {
  constexpr size_t width = 32;
  if (to - from < width) return findSse2<Fold>(b, from, to, nd);
  const Avx2Bytes v{_mm256_set1_epi8(static_cast<char>(nd.bytes[0])),
                    _mm256_set1_epi8(static_cast<char>(nd.bytes[nd.last])),
                    _mm256_set1_epi8(static_cast<char>(nd.bytes[nd.probe])),
                    _mm256_set1_epi8(static_cast<char>(foldMask))};
  size_t i = from;
  for (; i + 2 * width <= to; i += 2 * width) {
    const uint32_t m0 = group32<Fold>(b, i, nd, v);
    const uint32_t m1 = group32<Fold>(b, i + width, nd, v);
    if ((m0 | m1) != 0) {
      size_t at = firstOfMask<Fold>(b, i, m0, nd);
      if (at == noHit) at = firstOfMask<Fold>(b, i + width, m1, nd);
      if (at != noHit) return at;
    }
  }
  for (; i + width <= to; i += width) {
    const size_t at = firstOfMask<Fold>(b, i, group32<Fold>(b, i, nd, v), nd);
    if (at != noHit) return at;
  }
  if (i < to) {  // the last group overlaps the one before; its seen candidates are masked off
    const size_t base = to - width;
    const uint32_t m = group32<Fold>(b, base, nd, v) & (~0u << (i - base));
    return firstOfMask<Fold>(b, base, m, nd);
  }
  return noHit;
}

__attribute__((target("avx2"))) void foldAvx2(uint8_t* p, size_t n) {
  const __m256i m = _mm256_set1_epi8(static_cast<char>(foldMask));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i* at = reinterpret_cast<__m256i*>(p + i);
    _mm256_storeu_si256(at, _mm256_and_si256(_mm256_loadu_si256(at), m));
  }
  for (; i < n; ++i) p[i] &= foldMask;
}

VIRELO_SSE2 void foldSse2(uint8_t* p, size_t n) {
  const __m128i m = _mm_set1_epi8(static_cast<char>(foldMask));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i* at = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), m));
  }
  for (; i < n; ++i) p[i] &= foldMask;
}

#endif  // VIRELO_SCAN_X86

void foldPortable(uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w &= 0xDFDFDFDFDFDFDFDFull;
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] &= foldMask;
}

template <bool Fold>
size_t findOnPath(const uint8_t* b, size_t from, size_t to, const Needle& nd) {
  switch (currentPath()) {
#if VIRELO_SCAN_X86
    case ScanPath::avx2:
      return findAvx2<Fold>(b, from, to, nd);
    case ScanPath::sse2:
      return findSse2<Fold>(b, from, to, nd);
#endif
    default:
      return findPortable<Fold>(b, from, to, nd);
  }
}

}  // namespace

uint16_t findInBlock(const unsigned char* block, size_t fill, size_t start,
                     std::string_view pattern, size_t count, bool fold) {
  const size_t n = pattern.size();
  if (n == 0 || count == 0 || fill < n || start >= noHit) return noHit;
  // Candidates: in the stretch, with all n bytes delivered, below noHit.
  const size_t to = std::min({start + std::min(count, size_t{noHit}), fill - n + 1, size_t{noHit}});
  if (start >= to) return noHit;
  if (fold)  // a pattern byte with bit 5 set never equals a folded byte
    for (char c : pattern)
      if ((static_cast<uint8_t>(c) & ~foldMask) != 0) return noHit;
  const Needle nd = makeNeedle(pattern);
  const size_t at = fold ? findOnPath<true>(block, start, to, nd) : findOnPath<false>(block, start, to, nd);
  return static_cast<uint16_t>(at);
}

uint16_t scanBlock(size_t start, std::string_view pattern, size_t count, bool fold) {
  unsigned char* buffer = table::recordBuffer();
  const size_t size = table::recordBufferSize();
  if (buffer == nullptr || start >= size) return noHit;
  if (fold) foldBytes(buffer + start, std::min(count + (count & 1), size - start));
  return findInBlock(buffer, std::min(table::bufferFill(), size), start, pattern, count, false);
}

void foldBytes(unsigned char* bytes, size_t length) {
  switch (currentPath()) {
#if VIRELO_SCAN_X86
    case ScanPath::avx2:
      foldAvx2(bytes, length);
      return;
    case ScanPath::sse2:
      foldSse2(bytes, length);
      return;
#endif
    default:
      foldPortable(bytes, length);
  }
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
