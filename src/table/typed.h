// Typed values of a record's fields, as sorting, filtering and summaries
// compare them: numbers (N F I B Y + O), instants (D T @), logicals (L) and
// texts (C V), each with its blank. Pure functions of the bytes they are given.
//
// An instant is milliseconds from the start of Julian day 0, so that a date
// (D) and a date-time (T, @) compare with one another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "table/table.h"

namespace table {

// What a field's values are when compared.
enum class ValueKind : uint8_t {
  text,     // C, V: bytes in the table's code page
  number,   // N, F, I, B (Visual FoxPro), Y, +, O
  instant,  // D, T, @
  logical,  // L
  none,     // memo pointers, binary and flags: no value to compare
};

// The kind of field f of `t` (1 <= f <= fieldCount).
ValueKind valueKind(const Table& t, int f);

// The case fold that text comparisons that ignore case use: each byte's
// upper-case letter (a-z to A-Z, and from 0x80 up the letter the code page
// itself has), and in UTF-8 text the Latin-1 letters U+00E0-U+00FE (but U+00F7)
// after 0xC3 to U+00C0-U+00DE. Other bytes stay themselves, so the order of
// digits, blanks and signs is that of the code page.
struct TextFold {
  std::array<uint8_t, 256> upper{};  // each byte's fold standing alone
  bool utf8 = false;                 // UTF-8 text: characters fold as the search folds them
};

// The fold from a code page's upper-case bytes (codepage::upperBytes) and its
// UTF-8 rule; bytes below 0x80 take a-z to A-Z whatever `upper` says.
TextFold makeTextFold(const std::array<uint8_t, 256>& upper, bool utf8);

// The fold of the active code page (codepage::upperBytes, UTF-8 when the page
// is "utf-8"). Read once by each sort or filter before its workers start.
TextFold activeTextFold();

// The fold of the code page `page`, as activeTextFold gives it when `page` is
// in force. Safe on any thread.
TextFold textFoldOf(const codepage::CodePage& page);

// Folds n bytes of `in` into `out` (which may be `in`); n bytes out. In UTF-8
// each character takes the search's fold (unifold) where that is as many bytes.
void foldBytes(const TextFold& f, const uint8_t* in, size_t n, uint8_t* out);

// The typed value of one field of one record.
struct Typed {
  bool blank = true;           // blank, empty, .NULL. or not a value of its kind
  double number = 0;           // ValueKind::number
  int64_t instant = 0;         // ValueKind::instant
  bool truth = false;          // ValueKind::logical
  const uint8_t* text = nullptr;  // ValueKind::text: the bytes, trailing blanks and NULs cut
  size_t length = 0;              // their count
};

// Where field f lies in a record and how it is read, worked out once.
struct FieldReader {
  int field = 0;             // the field number
  ValueKind kind = ValueKind::none;
  uint8_t letter = 0;        // its type letter
  bool dbase7 = false;       // dBASE 7 forms for I
  size_t offset = 0;         // its first byte in the record (the flag is byte 0)
  size_t width = 0;          // its width
  int nullBit = -1;          // its .NULL. bit, -1 for none
  int varBit = -1;           // a Varchar's "shorter than its width" bit, -1 for none
  size_t nullOffset = 0;     // the _NullFlags field's first byte in the record
  size_t nullWidth = 0;      // its width (0: no flags field)
};

// The reader of field f of `t`. REQUIRES: 1 <= f <= fieldCount.
FieldReader fieldReader(const Table& t, int f);

// The bytes of the field in `record` (`size` bytes from the flag on): a pointer
// into the record, or into `scratch` (width bytes, blanks past `size`) when the
// record is too short to hold them all.
const uint8_t* fieldSpan(const FieldReader& r, const uint8_t* record, size_t size, uint8_t* scratch);

// True when the field's .NULL. bit is set in `record`.
bool isNull(const FieldReader& r, const uint8_t* record, size_t size);

// The typed value of the field in `record`. A text points into `record` or
// `scratch` (room for 255 bytes). A number field whose text is no number, a
// date that is no date, a logical that is "?" or anything but T t Y y F f N n,
// all-blank text and every .NULL. are blank. A Varchar whose length bit is
// set holds as many bytes as its last byte says.
Typed readTyped(const FieldReader& r, const uint8_t* record, size_t size, uint8_t* scratch);

// A number in the dBASE text form: blanks around, an optional sign, digits
// with an optional point (",": also a point), an optional exponent. False for
// anything else (and for empty text).
bool parseNumberText(std::string_view text, double& value);

// A date typed by a user, as an instant at midnight: YYYY-MM-DD, YYYY/MM/DD,
// YYYY.MM.DD, YYYYMMDD, each optionally in braces ({1990-01-01}); with a time
// after it ("1990-01-01 12:30", "1990-01-01T12:30:15") the time of day is
// added. False for a text that is no date of the years 1 to 9999.
bool parseInstantText(std::string_view text, int64_t& instant, bool& hasTime);

// The Julian day number of a Gregorian date; the date of a day number.
int64_t julianDay(int year, int month, int day);
void civilDate(int64_t julian, int& year, int& month, int& day);

// An instant as text: YYYY-MM-DD, and " HH:MM:SS" when `withTime`.
std::string instantText(int64_t instant, bool withTime);

// Milliseconds of a day.
constexpr int64_t msPerDay = 86400000;

}  // namespace table
