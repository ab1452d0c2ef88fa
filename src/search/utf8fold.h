// The scanner's case-blind search in UTF-8 text, where one character may fold
// to another of a different byte length (K, the Kelvin sign, is K; ẞ is ß in
// another form). The scanner's vector filter runs over the anchor, a run of the
// pattern's characters whose every case takes the same bytes, and each
// candidate it lets through is checked here character by character, folded
// (platform/unifold), from the occurrence's start in the stored bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/scanner.h"

namespace search {

// Where an occurrence may start: start ... to - 1, every byte of it before fill.
struct StartLimits {
  size_t fill;  // bytes delivered
  size_t from;  // the first start taken
  size_t to;    // one past the last
};

// Makes `p` ready to find the match form `pattern` (platform/unifold's fold)
// in UTF-8 text: its units, the anchor, the filter's class of each anchor byte
// (classes[0 ... anchorBytes - 1]; with no anchor, classes[0] takes every first
// byte of the first unit), the bytes before and after the anchor. Leaves
// p.tested to the scanner. False when a unit is no fold (nothing folds to it:
// the pattern is never found). REQUIRES: 0 < pattern.size() <= maxScanPattern.
bool prepareUnits(std::string_view pattern, ScanPattern& p);

// The start of the occurrence whose anchor lies at block[anchorAt], when there
// is one whose start lies within `limits`; noHit otherwise. Reads no byte at
// or past limits.fill.
size_t occurrenceAtAnchor(const unsigned char* block, size_t anchorAt, const ScanPattern& p,
                          const StartLimits& limits);

// The bytes of the occurrence of p that starts at block[at], 0 when none starts
// there. Reads no byte at or past `fill`.
size_t unitsLength(const unsigned char* block, size_t fill, size_t at, const ScanPattern& p);

}  // namespace search
