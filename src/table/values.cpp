/*
 * Turns the stored bytes of a field into the text shown for it. decodeField looks up the field's
 * type and calls that type's decoder, or falls back to its label. The decoders read the bytes
 * through littleEndian or bigEndian, and a width that a binary form does not have goes to hexText.
 * Both date-time forms are brought to a Julian day and milliseconds and end in julianText.
 * nullBits and flagBitSet deal with the flags of Visual FoxPro tables: the first numbers the bits,
 * the second tests one.
 */
#include "table/values.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "table/fieldtypes.h"

namespace values {
namespace {

// This module keeps no state: every function works on what it is given.

constexpr int64_t msPerDay = 86400000;
// The days julianText can write as a date; lastJulianDay also limits the timestamps that are
// converted at all.
constexpr int64_t firstJulianDay = 1721426;  // 0001-01-01
constexpr int64_t lastJulianDay = 5373484;   // 9999-12-31
constexpr int64_t julianOfOrdinalZero = 1721425;  // ordinal day 1 is 0001-01-01

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

double doubleOfBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::string twoDigits(int64_t v) {
  std::string t = std::to_string(v);
  return t.size() < 2 ? "0" + t : t;
}

// Julian day number and milliseconds of the day as YYYY/MM/DD HH:MM:SS (iso:
// YYYY-MM-DDTHH:MM:SS and ".mmm" when the milliseconds are not zero), or the
// bytes in hexadecimal when the day lies outside the years 1 to 9999.
std::string julianText(int64_t day, int64_t ms, const uint8_t* p, size_t n, bool iso = false) {
  // Milliseconds of a day or more carry into the day: 90000000 becomes one day and 3600000 ms,
  // shown as 01:00:00. The carry comes before the range check, so the check sees the day that
  // would be shown.
  day += ms / msPerDay;
  ms %= msPerDay;
  if (day < firstJulianDay || day > lastJulianDay) return hexText(p, n);
  // Julian day number to the Gregorian calendar (Richards' algorithm).
  const int64_t f = day + 1401 + (((4 * day + 274277) / 146097) * 3) / 4 - 38;
  const int64_t e = 4 * f + 3;
  const int64_t g = (e % 1461) / 4;
  const int64_t h = 5 * g + 2;
  const int64_t dd = (h % 153) / 5 + 1;
  const int64_t mm = (h / 153 + 2) % 12 + 1;
  const int64_t yyyy = e / 1461 - 4716 + (12 + 2 - mm) / 12;
  std::string year = std::to_string(yyyy);
  // Year 987 is written as 0987, which keeps the date columns in place.
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  const int64_t seconds = ms / 1000;
  const char* dateMark = iso ? "-" : "/";
  std::string text = year + dateMark + twoDigits(mm) + dateMark + twoDigits(dd) + (iso ? "T" : " ") +
                     twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
  if (iso && ms % 1000 != 0) {
    // Zeros go in front, so 5 ms reads ".005" and not ".5".
    const std::string milli = std::to_string(ms % 1000);
    text += "." + std::string(3 - milli.size(), '0') + milli;
  }
  return text;
}

// A double as text: `decimals` digits after the point, or the shortest text
// that reads back as the same double when decimals is negative.
std::string formatDouble(double v, int decimals) {
  char text[700];  // room for 309 digits, a point and 255 decimals
  const std::to_chars_result r =
      decimals < 0 ? std::to_chars(text, text + sizeof text, v)
                   : std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  // to_chars writes no terminating NUL, so the text must end at r.ptr.
  return std::string(text, r.ptr);
}

std::string asText(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

}  // namespace

// Each byte is widened before the shift, since shifting an int by 32 or more is undefined. Bytes
// 01 02 give 513 here and 258 in bigEndian.
uint64_t littleEndian(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

uint64_t bigEndian(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

bool isVisualFoxPro(uint8_t version) { return version == 0x30 || version == 0x31 || version == 0x32; }

bool isDbase7(uint8_t version) { return version == 0x04 || version == 0x8C; }

std::string lastUpdateText(uint8_t yy, uint8_t mm, uint8_t dd) {
  // Both ways of storing a year meet here: 26 and 126 each give 2026, and 99 gives 1999.
  const std::string year = std::to_string(yy < 80 ? 2000 + yy : 1900 + yy);
  // Bytes that are no month or day can make the text too long: 255, 255 and 26 give
  // "255-255-2026", cut to "255-255-20".
  return (twoDigits(mm) + "-" + twoDigits(dd) + "-" + year).substr(0, 10);
}

std::string typeWord(uint8_t type, uint8_t version) {
  const char* word = fieldtypes::typeOf(type, version).word;
  std::string text;
  if (word) {
    text = word;
  } else if (type < 0x20 || type > 0x7E) {
    text = "Type 0x" + hexText(&type, 1);
  } else {
    text = std::string("Type ") + static_cast<char>(type);
  }
  // Pads a short word with blanks and cuts a longer one, so the width holds for any word in the
  // type table.
  text.resize(12, ' ');
  return text;
}

bool hasDecimals(uint8_t type, uint8_t version) { return fieldtypes::typeOf(type, version).decimals; }

// Checks only for eight digits, not for a real date: 19901399 is shown as 1990/13/99.
std::string dateText(const uint8_t* p, size_t n) {
  bool digits = n == 8;
  for (size_t i = 0; digits && i < n; ++i) digits = p[i] >= '0' && p[i] <= '9';
  if (!digits) return asText(p, n);
  return asText(p, 4) + "/" + asText(p + 4, 2) + "/" + asText(p + 6, 2);
}

std::string integerText(const uint8_t* p, size_t n) {
  if (n != 4) return hexText(p, n);
  // The cast through uint32_t to int32_t restores the sign: FF FF FF FF is -1.
  return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(littleEndian(p, 4))));
}

std::string dbase7IntegerText(const uint8_t* p, size_t n) {
  if (n != 4) return hexText(p, n);
  if (allZero(p, n)) return "";
  // Flipping the top bit back turns 7F FF FF FF into -1 and 80 00 00 05 into 5. The zero check
  // must come first, as four zero bytes would otherwise show as -2147483648.
  const uint32_t bits = static_cast<uint32_t>(bigEndian(p, 4)) ^ 0x80000000u;
  return std::to_string(static_cast<int32_t>(bits));
}

std::string doubleText(const uint8_t* p, size_t n, int decimals) {
  if (n != 8) return hexText(p, n);
  return formatDouble(doubleOfBits(littleEndian(p, 8)), decimals);
}

std::string dbase7DoubleText(const uint8_t* p, size_t n) {
  if (n != 8) return hexText(p, n);
  if (allZero(p, n)) return "";
  uint64_t bits = bigEndian(p, 8);
  constexpr uint64_t top = uint64_t{1} << 63;
  // Positive numbers are stored with the top bit set, negative ones with every bit inverted, so
  // that the bytes sort as numbers do.
  bits = (bits & top) ? bits & ~top : ~bits;
  return formatDouble(doubleOfBits(bits), -1);
}

std::string currencyText(const uint8_t* p, size_t n) {
  if (n != 8) return hexText(p, n);
  const uint64_t bits = littleEndian(p, 8);
  const bool negative = (bits >> 63) != 0;
  // Integer arithmetic keeps all digits, where a double would round large amounts. A stored -12345
  // has magnitude 12345 and is shown as "-1.2345"; 50 is shown as "0.0050".
  const uint64_t magnitude = negative ? ~bits + 1 : bits;  // also right for -2^63
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

namespace {

std::string dateTimeOf(const uint8_t* p, size_t n, bool iso) {
  if (n != 8) return hexText(p, n);
  const int64_t day = static_cast<int64_t>(littleEndian(p, 4));
  const int64_t ms = static_cast<int64_t>(littleEndian(p + 4, 4));
  // Day 0 means empty whatever the milliseconds say.
  if (day == 0) return "";
  return julianText(day, ms, p, n, iso);
}

std::string timestampOf(const uint8_t* p, size_t n, bool iso) {
  if (n != 8) return hexText(p, n);
  if (allZero(p, n)) return "";
  const double ms = doubleOfBits(bigEndian(p, 8));
  // Only a finite count within the years 1 to 9999 is converted to an integer.
  if (!(ms >= 0 && ms < static_cast<double>((lastJulianDay - julianOfOrdinalZero + 1) * msPerDay)))
    return hexText(p, n);
  // Fractions of a millisecond are dropped. A count of 86400000 is ordinal day 1, hence Julian day
  // 1721426, 0001-01-01.
  const int64_t whole = static_cast<int64_t>(std::floor(ms));
  return julianText(whole / msPerDay + julianOfOrdinalZero, whole % msPerDay, p, n, iso);
}

}  // namespace

std::string dateTimeText(const uint8_t* p, size_t n) { return dateTimeOf(p, n, false); }
std::string timestampText(const uint8_t* p, size_t n) { return timestampOf(p, n, false); }
std::string isoDateTimeText(const uint8_t* p, size_t n) { return dateTimeOf(p, n, true); }
std::string isoTimestampText(const uint8_t* p, size_t n) { return timestampOf(p, n, true); }

std::string hexText(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    text += digits[p[i] >> 4];
    text += digits[p[i] & 15];
  }
  return text;
}

FieldValue decodeField(const table::FieldDesc& d, uint8_t version, const uint8_t* p, size_t n) {
  const fieldtypes::FieldType& type = fieldtypes::typeOf(d.fieldType, version);
  // A decoder takes precedence over a label; a type with neither gives an empty text.
  if (type.decode != nullptr) return type.decode(d, p, n);
  FieldValue v;
  if (type.label != nullptr) v.text = type.label;
  return v;
}

std::vector<int> nullBits(std::span<const table::FieldDesc> fields, uint8_t version) {
  std::vector<int> bits(fields.size(), -1);
  if (!isVisualFoxPro(version)) return bits;
  // For a nullable C, a nullable V, a plain V and a nullable N the result is 0, 2, -1, 4: bits 1
  // and 3 go to the Varchar lengths. varLengthBit in table/typed.cpp counts the same way, and the
  // two must change together.
  int next = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const table::FieldDesc& d = fields[i];
    if (d.fieldType == '0') continue;  // the flags themselves
    if (d.fieldType == 'V' || d.fieldType == 'Q') ++next;
    if (d.fieldFlags & nullableFlag) bits[i] = next++;
  }
  return bits;
}

bool flagBitSet(const uint8_t* p, size_t n, int bit) {
  // The negative test is needed on its own, because -1 / 8 is 0 and would pass as the first byte.
  if (bit < 0 || static_cast<size_t>(bit / 8) >= n) return false;
  return (p[bit / 8] >> (bit % 8)) & 1;
}

}  // namespace values
