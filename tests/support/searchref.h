// The search done the slow, obvious way, for the scanner and driver tests and
// the fuzz targets to hold the fast code against.
#pragma once

#include "table/table.h"
#include "view/viewstate.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace searchref {

// Every byte in the scanner's case-blind form under the fold in force
// (state::caseFold; each byte with the one before it in s for the UTF-8 rule).
std::string folded(std::string s);

// `held` with the bytes start ... start + count - 1 folded (each with the byte
// before it as `held` had it), and the byte after them too when count is odd (as
// far as `held` goes): what scanBlock's fold in place leaves.
std::string foldedStretch(std::string held, size_t start, size_t count);

// The leftmost i of start ... start + count - 1 at which every byte of the pattern
// equals the byte held at i + k, each of them among the `fill` delivered bytes;
// search::noHit when there is none or the pattern is empty.
// REQUIRES: fill <= held.size().
uint16_t naiveFind(const std::string& held, size_t fill, size_t start, const std::string& pattern,
                   size_t count);

// UTF-8 text's units decoded from held[at] on among the `fill` delivered bytes,
// each folded (unifold::foldUnit), until the form holds atLeast bytes or the
// bytes end; *stored (when given) is the bytes they take in `held`.
std::string foldedUnitsFrom(const std::string& held, size_t fill, size_t at, size_t atLeast, size_t* stored);

// The case-blind scan: the leftmost i of start ... start + count - 1 whose
// pattern.size() delivered bytes, folded as a text of their own, equal the
// pattern: naiveFind over folded(held). In UTF-8 text (caseFold().utf8) the
// leftmost i whose units from i on, folded, spell the pattern exactly.
uint16_t naiveFoldedFind(const std::string& held, size_t fill, size_t start, const std::string& pattern,
                         size_t count);

// The whole records `file` holds after a header of `headerLength` bytes, counted
// the slow way: record by record, a lone final 0x1A being no record byte.
int64_t recordsIn(const std::string& file, int64_t headerLength, int64_t recordLength);

// What a search leaves behind.
struct Outcome {
  bool found;              // foundFlag
  int32_t currentRecord;   // the record the search stopped at
  int64_t hit1Offset;      // text 1's offset
  int64_t hit2Offset;      // text 2's offset
  bool pattern1Empty;      // pattern1 was dropped (a failed search)
};

bool operator==(const Outcome& a, const Outcome& b);
std::ostream& operator<<(std::ostream& o, const Outcome& x);

// The outcome view::viewState() and view::searchSettings() hold now.
Outcome current();

// The search of view::searchSettings() from view::viewState(), walked over the table file
// `file` (header included) block by block from the start position: each block is
// searchBlockSize bytes (what the file holds there), folded once when the search
// ignores case; text 1's occurrences lie wholly inside their block and are taken
// in file order; each one sets hit1Offset and currentRecord, is a hit when it
// ends inside its record, its record is in the range (lastRecord, and the
// records the header counts and the file holds), is not deleted when deleted
// records are skipped, and (with a text 2) the record holds text 2 wholly; after a rejected occurrence and
// after each block, hit1Offset past headerLength + (lastRecord - 1) *
// recordLength ends the search, as does a block of no bytes. An empty text 1
// takes each record's second byte in the block instead (its flag when records
// are 1 byte long).
// Changes nothing. REQUIRES: recordLength > 0; firstRecord >= 1 and currentRecord >= 1;
// the header read (its record count is used).
Outcome reference(const std::string& file, int64_t headerLength, int64_t recordLength,
                  bool continueSearch);

// How the searches of the tests read their blocks (search::BlockReading),
// until set again; resetBlockReading gives the defaults back.
void setBlockReading(size_t readBlocks, size_t windowBytes);
void resetBlockReading();

// The viewer's search over `tb` (view::runSearch), reading blocks as set.
void run(table::Table& tb, bool continueSearch);

}  // namespace searchref
