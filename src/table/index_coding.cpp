/*
 * Converts keys and dates between stored bytes and plain numbers or text. The key codecs come in
 * encoder and decoder pairs that share a bias, sign rule and digit order, so a change to one side
 * needs the same change in the other. The .mdx page reader chains two of them, passing bcdValue's
 * result to sortableDouble to get the bytes that are compared.
 */
#include "table/index_coding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ix {

// Flipping every bit of a negative number reverses its order, so a larger magnitude sorts lower:
// -1.0 (BFF0...) becomes 400F..., below 1.0 (3FF0...), which becomes BFF0....
std::string sortableDouble(double d) {
  if (d == 0) d = 0;  // -0 sorts as 0
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
  return s;
}

double fromSortable(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
  // A set top bit marks a number that was not negative, the reverse of the IEEE sign.
  bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

int32_t fromSortableInt(const unsigned char* p) {
  return static_cast<int32_t>(getU32BE(p) ^ 0x80000000u);
}

std::string sortableInt(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(u >> (24 - 8 * i));
  return s;
}

// Byte 0 of 0x35 with digits 1 and 5 builds "0.15...e1", which is 1.5. Of byte 1 only the sign bit
// is used.
double bcdValue(const unsigned char* p) {
  // The digits as text, read by strtod: exact to the nearest double.
  char text[40];
  size_t n = 0;
  text[n++] = '0';
  text[n++] = '.';
  for (int i = 0; i < 20; ++i) {
    unsigned digit = (i % 2 == 0) ? p[2 + i / 2] >> 4 : p[2 + i / 2] & 15;
    if (digit > 9) digit = 9;
    text[n++] = static_cast<char>('0' + digit);
  }
  std::snprintf(text + n, sizeof text - n, "e%d", static_cast<int>(p[0]) - 0x34);
  const double v = std::strtod(text, nullptr);
  return (p[1] & 0x80) ? -v : v;
}

std::string bcdBytes(double v) {
  std::string s(12, '\0');
  s[0] = 0x34;
  if (!(v != 0) || !std::isfinite(v)) return s;  // 0 (and what is no number)
  const bool negative = v < 0;
  char digits[64];
  // 15 significant digits (what a double holds) in scientific form: d.ddd...e+XX
  std::snprintf(digits, sizeof digits, "%.14e", std::fabs(v));
  const char* e = std::strchr(digits, 'e');
  const int exponent = e ? std::atoi(e + 1) : 0;
  int n = 0;
  int last = 0;
  unsigned char nib[20] = {};
  for (const char* q = digits; q < e && n < 20; ++q)
    if (*q >= '0' && *q <= '9') {
      nib[n] = static_cast<unsigned char>(*q - '0');
      if (nib[n] != 0) last = n + 1;
      ++n;
    }
  // The printed form has one digit before the point and the stored form none, hence the + 1: 1.5
  // prints with exponent 0, so byte 0 is 0x35 and, with last = 2, byte 1 is 0x09.
  s[0] = static_cast<char>(0x34 + exponent + 1);
  s[1] = static_cast<char>((negative ? 0x80 : 0) | (last << 2) | 1);
  for (int i = 0; i < 20; ++i) {
    const size_t at = 2 + static_cast<size_t>(i / 2);
    s[at] = static_cast<char>(static_cast<unsigned char>(s[at]) | (i % 2 == 0 ? nib[i] << 4 : nib[i]));
  }
  return s;
}

// Blanks are skipped, and a single byte from 0x23 (9) to 0x2C (0) makes the whole number negative.
double ntxNumber(std::string_view key) {
  std::string text;
  bool negative = false;
  for (const char c : key) {
    if (c >= '0' && c <= '9') {
      text += c;
    } else if (c >= 0x23 && c <= 0x2C) {  // a negative number's digit
      negative = true;
      text += static_cast<char>('0' + (0x2C - c));
    } else if (c == '.') {
      text += c;
    }
  }
  const double v = text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
  return negative ? -v : v;
}

std::string ntxNumberKey(double v, int width, int decimals) {
  if (width < 1) return {};
  if (decimals < 0 || decimals > 15) decimals = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%0*.*f", width, decimals, std::fabs(v));
  std::string s = buf;
  if (s.size() > static_cast<size_t>(width)) s = s.substr(s.size() - static_cast<size_t>(width));
  // Complemented digits lie below '0' and fall as the digit grows, so negative keys sort bytewise:
  // -12.5 in width 6 with 1 decimal is 0012.5, stored as 2C 2C 2B 2A 2E 27.
  if (v < 0)
    for (char& c : s)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x2C - (c - '0'));
  return s;
}

int64_t julianDay(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end.
  const int64_t a = (14 - month) / 12;
  const int64_t y = year + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

std::string julianDate(int64_t jd) {
  if (jd < 1721426 || jd > 5373484) return {};  // 0001-01-01 .. 9999-12-31
  const int64_t a = jd + 32044;
  // Undoes julianDay in steps: b is centuries, d years within the century, e the day of a year
  // starting in March, m its month from 0.
  const int64_t b = (4 * a + 3) / 146097;
  const int64_t c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461;
  const int64_t e = c - 1461 * d / 4;
  const int64_t m = (5 * e + 2) / 153;
  const int64_t day = e - (153 * m + 2) / 5 + 1;
  const int64_t month = m + 3 - 12 * (m / 10);
  const int64_t year = 100 * b + d - 4800 + m / 10;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day));
  return buf;
}

bool parseDate(std::string_view text, int* year, int* month, int* day) {
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if ((c == '-' || c == '/' || c == '.') && (i == 4 || i == 7) && text.size() == 10) {
      continue;
    } else {
      return false;
    }
  }
  // Separators are optional one by one above, but ten characters with only one of them leave nine
  // digits and fail here.
  if (digits.size() != 8) return false;
  *year = std::atoi(digits.substr(0, 4).c_str());
  *month = std::atoi(digits.substr(4, 2).c_str());
  *day = std::atoi(digits.substr(6, 2).c_str());
  // The outputs are already written when this range check fails.
  return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

}  // namespace ix
