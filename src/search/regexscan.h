// The steps of the search over a block when its texts are regular expressions:
// each record's field values are matched one by one, and the first match of
// text 1 in a record, in field order, is that record's occurrence. A literal
// that every match of text 1 holds (search/regex) is looked for first with the
// block scanner, so only the records that hold it are matched. search/blocks
// takes these steps for terms that have regex terms.
#pragma once

#include <cstdint>
#include <vector>

#include "search/blocks.h"
#include "search/regex.h"
#include "table/table.h"

namespace search {

// The record positions of one field value that a pattern is matched in.
struct RegexSpan {
  uint32_t from = 0;         // the field's first record position (the flag being 0)
  uint32_t to = 0;           // the position after its last
  bool numeric = false;      // a number: its leading blanks are no part of the value
};

// What a search of regular expressions matches, fixed while it runs.
struct RegexTerms {
  const Regex* regex1 = nullptr;  // text 1
  const Regex* regex2 = nullptr;  // text 2; null for none
  std::vector<RegexSpan> spans;   // the values matched, in record order
};

// The values of table `t` a pattern is matched in: with `field` (1 ...
// fieldCount) that field alone, else every field that holds text, a number, a
// date or a logical (not memo block numbers, nor binary values). A span is cut
// where the record ends; one past it is left out.
std::vector<RegexSpan> regexSpans(const table::Table& t, int field);

// The first match of `r` in the record `record` (its first `size` bytes
// delivered), value by value in `spans` order: each value is its span's bytes
// without trailing blanks and NULs (nor leading blanks for a number), a span
// that runs past `size` cut there. m.start is the match's record position.
bool matchRecord(const Regex& r, const unsigned char* record, size_t size, const std::vector<RegexSpan>& spans,
                 RegexMatch& m);

// The regex part of prepareTerms: scan1 made from regex1's literal, when it
// has one the scanner takes (scan1.length is 0 otherwise: every record is
// matched).
void prepareRegexTerms(SearchTerms& t);

// scanNext for regex terms: scanPos and scanLength to text 1's match in the
// next record after scanPos's (the block's first when scanPos is noHit) that
// holds one, noHit when none does. Without a literal, a pattern that joins
// (regexJoins) is matched on the block's values joined in a buffer of the
// thread's own (made at the block's first scan, kept for the scans after it).
void scanRegexNext(BlockCursor& c, const SearchTerms& t);

// examine for regex terms: the match at scanPos is the hit when its record is
// not after lastRecord, is not deleted when skipDeleted, and matches text 2
// when there is one (hit2Offset and hit2Length then its match).
Verdict examineRegex(BlockCursor& c, const SearchTerms& t, WalkMarks& m);

}  // namespace search
