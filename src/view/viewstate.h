// The viewer's state: what it shows of the table being viewed and which key was
// read last, and what its searches look for. There is one viewer for the run, as
// there is one screen; a batch run uses the search settings alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/regex.h"
#include "search/driver.h"
#include "table/order.h"
#include "view/gridcolumns.h"

namespace view {

// Longest search text, shown and match form alike.
constexpr size_t maxSearchText = 38;

// Longest regular expression.
constexpr size_t maxSearchRegex = 255;

// What the viewer shows and which key was read last.
struct ViewState {
  int32_t currentRecord = 1;  // row shown (record view) or on the top row (browse), in `order`
  int32_t firstColumn = 1;    // first record byte shown in each browse row
  bool browseMode = true;     // true: browse view; false: record view
  int lastKey = 0;            // last key read (a character, or a named key console::key...)
  bool foundFlag = true;      // false only after a search that found nothing
  std::vector<int32_t> columnStops;  // the grid's stops for firstColumn (view::computeColumnStops)
  int32_t maxFirstColumn = 1;        // the right limit of sideways scrolling (view::computeMaxFirstColumn)
  table::Order order;         // the rows shown: which record each row is (natural: row r is record r)
  int indexFile = -1;         // an index order: its file in the table's indexes (-1: none)
  int indexTag = -1;          // and its tag
  std::vector<uint32_t> indexRows;  // an index order: per record its first row (table::seekIndexRow)
  GridColumns grid;           // the grid's layout and columns (view/gridcolumns.h)
};

// What the next search looks for and where.
struct SearchSettings {
  std::string text1;          // search text 1 as shown (at most 38 bytes)
  std::string pattern1;       // match form of text 1
  std::string text2;          // search text 2 as shown
  std::string pattern2;       // match form of text 2
  bool ignoreCase = true;     // fold blocks and texts to a case-blind form
  int32_t firstRecord = 1;    // first record of a new search
  int32_t lastRecord = 0;     // last record that can be a hit
  bool printAllFound = false; // print every hit and search on
  bool skipDeleted = false;   // a deleted record (flag '*') is never a hit
  int field = 0;              // the field a hit's texts must lie in (1..fieldCount); 0: any
  bool searchMemos = false;   // the text of the records' memos counts too
  search::MemoMark memo1;     // the last hit's text 1 in a memo (field 0: not in one)
  search::MemoMark memo2;     // and its text 2
  int64_t hit1Offset = 0;     // record-area offset of the last text-1 occurrence examined
  int64_t hit2Offset = 0;     // record-area offset of text 2 in the last hit record
  bool regex = false;         // the texts are regular expressions, kept as typed
  search::RegexPtr regex1;    // text 1 compiled (view::compileSearchRegex), or null
  search::RegexPtr regex2;    // text 2 compiled, or null
  int32_t hit1Length = 0;     // the bytes of text 1's occurrence in the hit record (search::Position)
  int32_t hit2Length = 0;     // and of text 2's
};

// The viewer's records.
ViewState& viewState();
SearchSettings& searchSettings();

// Puts the viewer's records back to their start-of-run values, and the run's
// (state::resetAll) and the case fold (codepage::resetCaseFold) with them.
void resetAll();

// text1 := codepage::upperText(s) cut to 38 bytes; pattern1 := foldText(text1),
// both by the settings' ignoreCase. text2 and pattern2 are untouched. With
// `regex` both are s as it is, cut to maxSearchRegex bytes (a pattern's letters
// keep their case: \d is no \D).
void setSearchText1(std::string_view s);

// The same for text 2.
void setSearchText2(std::string_view s);

// A text 2 given without a text 1 takes place 1 (both forms), so that pattern1
// is empty only when pattern2 is empty too.
void moveLoneText2();

// The bytes the last hit's text 1 (text 2) takes in its record, as the search
// left them (a regular expression's match; a case-blind text in UTF-8 may take
// more or fewer bytes than its match form); 0 without the text.
size_t hit1Bytes(const SearchSettings& s);
size_t hit2Bytes(const SearchSettings& s);

}  // namespace view
