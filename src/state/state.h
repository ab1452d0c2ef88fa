// The view and search state that the viewer, the search and the printer share,
// the screen size and colour scheme chosen at start-up, and the two case forms
// every search text passes through. Each record is one instance for the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace state {

// Longest search text, shown and match form alike.
constexpr size_t maxSearchText = 38;

// What the viewer shows and which key was read last.
struct ViewState {
  int32_t currentRecord = 1;  // record shown (record view) or on the top row (browse)
  int32_t firstColumn = 1;    // first record byte shown in each browse row
  bool browseMode = true;     // true: browse view; false: record view
  int lastKey = 0;            // last key read (console key: character or named key), 0 before any
  bool foundFlag = true;      // false only after a search that found nothing
  std::vector<int32_t> columnStops;  // the grid's stops for firstColumn (view::computeColumnStops)
  int32_t maxFirstColumn = 1;        // the right limit of sideways scrolling (view::computeMaxFirstColumn)
};

// What the next search looks for and where.
struct SearchSpec {
  std::string text1;          // search text 1 as shown (at most 38 bytes)
  std::string pattern1;       // match form of text 1
  std::string text2;          // search text 2 as shown
  std::string pattern2;       // match form of text 2
  bool ignoreCase = true;     // fold blocks and texts to a case-blind form
  int32_t firstRecord = 1;    // first record of a new search
  int32_t lastRecord = 0;     // last record that can be a hit
  bool printAllFound = false; // print every hit and search on
  bool skipDeleted = false;   // a deleted record (flag '*') is never a hit
  int64_t hit1Offset = 0;     // record-area offset of the last text-1 occurrence examined
  int64_t hit2Offset = 0;     // record-area offset of text 2 in the last hit record
};

// The four attributes everything is drawn with.
struct ColourScheme {
  uint8_t normalAttr = 0x1E;  // frame, status and key lines, Help and Info
  uint8_t dataAttr = 0x70;    // field values
  uint8_t hitAttr = 0x4E;     // hit characters, message boxes
  uint8_t dialogAttr = 0x30;  // dialogs, search popups, file selector
};

// The screen's size, taken once at start-up.
struct ScreenSize {
  int screenColumns = 80;  // character columns
  int screenRows = 25;     // character rows
};

// The run's records.
ViewState& view();
SearchSpec& search();
ColourScheme& colours();
ScreenSize& screen();

// The text mode in force when the program started (restored at the end).
int startupMode();
void setStartupMode(int mode);

// The path of the table being viewed; before the first table the FILE argument
// (or empty), between tables the mask handed to the file selector.
std::string& tablePath();

// Sets the colour scheme for a start-up mode: 7, 2 and 263 (monochrome with more
// than 25 rows) get the monochrome scheme, every other mode the colour one.
void chooseColourScheme(int mode);

// Puts every record back to its start-of-run values.
void resetAll();

// The case-blind fold of the table's code page: the form every byte of a block
// and of a search text is compared in. Bytes below 0x80 fold by the byte rule, b
// AND 0xDF (a-z to A-Z, and every other byte with bit 5 set onto its partner
// without it); a byte from 0x80 up folds to its upper-case letter in the table's
// code page, or stays itself. In UTF-8 text the letters U+00E0-U+00FE (but
// U+00F7) fold to U+00C0-U+00DE: the byte after 0xC3 loses 0x20.
struct CaseFold {
  std::array<uint8_t, 256> fold;                    // the fold of each byte standing alone
  bool utf8;                                        // the UTF-8 rule for the byte after 0xC3 applies
  std::array<std::array<uint8_t, 3>, 256> members;  // the bytes whose fold is b, b itself first
  std::array<uint8_t, 256> memberCount;             // how many: 0 (b is no fold), 1, 2 or 3
};

// Sets the fold from `upper`, each byte's upper-case letter in the table's code
// page (the fold from 0x80 up). Bytes below 0x80 always keep the byte rule,
// whatever `upper` says; from 0x80 up, a byte whose upper-case letter is not
// itself its own fold, or would be the fold of more than three bytes, stays
// itself. `utf8` turns on the UTF-8 rule. Until it is first called (and after
// resetAll) the fold is the byte rule below 0x80 and every other byte stays itself.
void setCaseFold(const std::array<uint8_t, 256>& upper, bool utf8);

// The fold in force.
const CaseFold& caseFold();

// The folded form of the byte at text[i], with text[i - 1] before it (0 when i
// is 0): the fold of a byte standing alone, or the UTF-8 rule after 0xC3.
inline uint8_t foldAt(const CaseFold& f, const unsigned char* text, size_t i) {
  const uint8_t b = text[i];
  if (f.utf8 && i > 0 && text[i - 1] == 0xC3 && b >= 0xA0 && b <= 0xBE && b != 0xB7)
    return static_cast<uint8_t>(b - 0x20);
  return f.fold[b];
}

// The shown form: with ignoreCase, a-z become A-Z, every byte from 0x80 up
// becomes its fold (caseFold), and every other byte stays; without it, s unchanged.
std::string upperText(std::string_view s);

// The match form: with ignoreCase, every byte becomes its fold (caseFold, the
// fold the scanner compares block bytes in); without it, s unchanged.
std::string foldText(std::string_view s);

// text1 := upperText(s) cut to 38 bytes; pattern1 := foldText(text1). text2 and
// pattern2 are untouched.
void setSearchText1(std::string_view s);

// The same for text 2: text2 := upperText(s) cut to 38 bytes; pattern2 :=
// foldText(text2).
void setSearchText2(std::string_view s);

// A text 2 given without a text 1 takes place 1 (both forms), so that pattern1
// is empty only when pattern2 is empty too.
void moveLoneText2();

}  // namespace state
