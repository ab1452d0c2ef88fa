// Small pure helpers that decode the bytes index files store: little- and
// big-endian integers, doubles, dBASE IV's BCD numbers, FoxPro's sortable
// numbers, Clipper's numeric key text and Julian day numbers. Every helper
// reads only the bytes it is given (the caller checks that they are there) and
// keeps no state, so any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ix {

// A 16- or 32-bit unsigned number stored little-endian at p.
inline uint32_t getU16(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
inline uint32_t getU32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// A 32-bit unsigned number stored big-endian at p (FoxPro's record numbers and node offsets).
inline uint32_t getU32BE(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
// The `n` bytes at p (n <= 8) as one little-endian number.
inline uint64_t getPacked(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}
// An IEEE double stored little-endian at p (dBASE's numeric and date keys).
inline double getDouble(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{p[i]} << (8 * i);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The 8 bytes that sort as `d` does when compared bytewise (memcmp): the sign bit
// set for a positive number, every bit flipped for a negative one, big-endian.
// FoxPro stores numeric and date keys so; this reader compares every numeric
// key in this form.
std::string sortableDouble(double d);
// The number 8 bytes of that form (from p) stand for.
double fromSortable(const unsigned char* p);
// A 32-bit integer key as FoxPro stores it (sign bit flipped, big-endian), as a
// number.
int32_t fromSortableInt(const unsigned char* p);
// `v` in that 4-byte form.
std::string sortableInt(int32_t v);

// A dBASE IV BCD number of 12 bytes at p: byte 0 is 0x34 plus the power of ten
// of the first digit's place (the number is 0.d1d2d3... x 10^(byte0 - 0x34)),
// byte 1's top bit is the sign, bytes 2 to 11 hold 20 digits, two a byte, high
// nibble first. A digit nibble above 9 reads as 9.
double bcdValue(const unsigned char* p);
// `v` in that form (15 significant digits, as a double holds them).
std::string bcdBytes(double v);

// A Clipper numeric key (digits, a '.' and blanks as STR() wrote them, leading
// blanks as '0'; a negative number with each digit d written as 0x2C - d) as a
// number.
double ntxNumber(std::string_view key);
// `v` written as a Clipper numeric key of `width` characters with `decimals`
// decimals; a value too wide for it is cut to its last `width` characters.
std::string ntxNumberKey(double v, int width, int decimals);

// The Julian day number of a date (2000-01-01 is 2451545), proleptic Gregorian.
int64_t julianDay(int year, int month, int day);
// The date of a Julian day number as YYYY-MM-DD ("" for a day before year 1 or
// after 9999).
std::string julianDate(int64_t jd);
// A typed date, YYYY-MM-DD, YYYY/MM/DD, YYYY.MM.DD or YYYYMMDD, as year, month
// and day (checked: month 1-12, day 1-31). False for anything else.
bool parseDate(std::string_view text, int* year, int* month, int* day);

}  // namespace ix
