// The fuzz targets: each takes any bytes and either returns or stops the program
// (a sanitizer's report, or check() on a result that disagrees with its naive
// reference). The same bodies run under libFuzzer (tests/fuzz/entry.cpp, built
// with clang) and in the unit tests, which replay every file of
// tests/fuzz/regressions/TARGET/ and tests/fuzz/corpus/TARGET/ through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "table/index.h"

namespace fuzz {

// Runs target `name` on the bytes. A target may leave a code page chosen; the
// rest of the run's state it leaves as at start. False when there is no such target. A target
// NAME has its body in tests/fuzz/NAME_fuzz.cpp, its fuzz program is fuzz-NAME,
// and its seeds and regressions are in the directories named NAME.
bool runTarget(std::string_view name, const uint8_t* data, size_t size);

// Stops the program (abort) with `what` on stderr when `ok` is false.
void check(bool ok, const char* what);

// Parameters taken from the input, a byte at a time, from the front or from the
// back; past the bytes it gives 0.
struct Input {
  const uint8_t* data;  // the bytes not yet taken
  size_t size;          // how many
};
uint8_t takeFront(Input& in);
uint8_t takeBack(Input& in);
uint32_t takeFront32(Input& in);  // four bytes, little-endian
uint32_t takeBack32(Input& in);
// `n` bytes from the front (fewer when fewer are left).
std::string takeText(Input& in, size_t n);

// True when `s` is valid UTF-8 (shortest forms, no surrogates) and, unless
// controlsAllowed, holds no C0 or C1 control character and no DEL.
bool validUtf8(std::string_view s, bool controlsAllowed);

// Stops the program when a row of the headless screen shows a control
// character: nothing from outside may reach the terminal as one.
void checkScreenShowsNoControls();

// A table file of `bytes` in the fuzz run's temporary directory: its path. Each
// call writes the same file anew, without a memo file beside it.
std::string writeTable(const std::string& bytes);

// A table and its memo file from one input: a flags byte (bit 0: the memo file is
// a .fpt, else a .dbt), the table's length (16 bits), the table, then the memo
// file (none when no byte is left), written beside the table that writeTable
// writes.
struct TableAndMemo {
  uint8_t flags;     // the flags byte
  std::string path;  // the table's path
};
TableAndMemo writeTableAndMemo(const uint8_t* data, size_t size);

// The index targets' shared body: `data` is an index file of `format`.
void indexReader(ix::Format format, const uint8_t* data, size_t size);

// The target bodies.
// table: the whole input is a table file; its header read, the Help lines and
//   screen, the browse page and the record view drawn (and the record printed) on
//   two screens, the second's size, the records and the scroll positions taken
//   from the file's last bytes.
void tableViews(const uint8_t* data, size_t size);
// scan: the block scanner on every path against the naive scan.
void blockScan(const uint8_t* data, size_t size);
// search: the search driver, every way of reading blocks, against the slow walk.
void searchDriver(const uint8_t* data, size_t size);
// memo: a table with its memo file, every memo of its first records read whole
// in pieces of two sizes, previewed, shown in the record view and printed.
void memoReader(const uint8_t* data, size_t size);
// values: one field's bytes through every value decoder.
void valueDecoding(const uint8_t* data, size_t size);
// export: a table (and memo file) exported in one of the formats; every line
// must parse back into the header's columns.
void exportFormatter(const uint8_t* data, size_t size);
// keys: a table viewed through a run of keys, dialogs and all.
void keyRuns(const uint8_t* data, size_t size);
// codepage: text decoded in one of the code pages, character by character.
void codepageDecoding(const uint8_t* data, size_t size);
// ndx, ntx, mdx, fox: an index file of that format read, its tags walked and
// sought (the body they share is indexReader).
void ndxReader(const uint8_t* data, size_t size);
void ntxReader(const uint8_t* data, size_t size);
void mdxReader(const uint8_t* data, size_t size);
void foxReader(const uint8_t* data, size_t size);
// filter: a condition parsed against a small table and, when it parses,
//   evaluated on each row: three-valued NOT, AND and OR hold.
void filterConditions(const uint8_t* data, size_t size);

// Regular expressions: any pattern under a code page, matched against any
// text; a text that matches holds the pattern's literal (regex_fuzz.cpp).
void regexMatching(const uint8_t* data, size_t size);

}  // namespace fuzz
