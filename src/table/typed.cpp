/*
 * Turns the stored bytes of a table's fields into values that can be compared, and typed text into
 * numbers and instants of the same scale. fieldReader gathers from the table's descriptors where a
 * field lies and how it is read; readTyped then needs just that reader and a record. It asks
 * isNull first, gets the bytes through fieldSpan and decodes them by kind. Dates from records and
 * from parseInstantText both pass validDate and julianDay, so they compare directly, and
 * instantText goes back through civilDate. Case folding stands apart: a TextFold is built first
 * and then handed to foldBytes.
 */
#include "table/typed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/unifold.h"
#include "table/values.h"

namespace table {
namespace {

// This module keeps no state: every function works on what it is given.

constexpr int64_t julianOfOrdinalZero = 1721425;  // ordinal day 1 is 0001-01-01
// The range instantText accepts; lastJulianDay also bounds the @ timestamps that readTyped
// accepts.
constexpr int64_t firstJulianDay = 1721426;       // 0001-01-01
constexpr int64_t lastJulianDay = 5373484;        // 9999-12-31

bool isBlankByte(uint8_t b) { return b == ' ' || b == 0; }

// Copying the bytes reinterprets them without breaking the aliasing rules, which a pointer cast
// would do.
double doubleOfBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Clears `ok` on a non-digit or a position past the end, but never sets it, so a caller starts it
// as true and checks it once after several calls.
int digitsValue(std::string_view s, size_t at, size_t n, bool& ok) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// The month is checked before it indexes `days`. Century years are leap only when 400 divides
// them: 2000-02-29 passes, 1900-02-29 does not.
bool validDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The Varchar length bit of each V and Q field of a Visual FoxPro table (the
// bit before the field's .NULL. bit when it has one), -1 for the others.
int varLengthBit(const Table& t, int f) {
  if (!values::isVisualFoxPro(t.info.version)) return -1;
  // The count must stay in step with values::nullBits, or length bits and .NULL. bits get mixed
  // up. For a nullable C, a nullable V and a plain V, the C takes bit 0, the first V takes 1 for
  // its length and 2 for .NULL., and the last V takes 3.
  int next = 0;
  for (int k = 1; k <= t.info.fieldCount; ++k) {
    const FieldDesc& d = t.field(k);
    if (d.fieldType == '0') continue;
    int mine = -1;
    if (d.fieldType == 'V' || d.fieldType == 'Q') mine = next++;
    if (d.fieldFlags & values::nullableFlag) ++next;
    if (k == f) return mine;
  }
  return -1;
}

}  // namespace

// The letter alone settles the kind except for B, which holds a double in Visual FoxPro tables and
// a block number, with nothing to compare, elsewhere.
ValueKind valueKind(const Table& t, int f) {
  const uint8_t letter = t.field(f).fieldType;
  const bool vfp = values::isVisualFoxPro(t.info.version);
  switch (letter) {
    case 'C': case 'V': return ValueKind::text;
    case 'N': case 'F': case 'I': case 'Y': case '+': case 'O': return ValueKind::number;
    case 'B': return vfp ? ValueKind::number : ValueKind::none;
    case 'D': case 'T': case '@': return ValueKind::instant;
    case 'L': return ValueKind::logical;
    default: return ValueKind::none;
  }
}

TextFold makeTextFold(const std::array<uint8_t, 256>& upper, bool utf8) {
  TextFold f;
  for (int b = 0; b < 256; ++b) f.upper[b] = b < 0x80 ? static_cast<uint8_t>(b) : upper[b];
  // Runs after the loop above, which has just mapped a-z to themselves; in the other order the
  // letters would lose their fold.
  for (int b = 'a'; b <= 'z'; ++b) f.upper[b] = static_cast<uint8_t>(b - 0x20);
  f.utf8 = utf8;
  return f;
}

TextFold activeTextFold() { return makeTextFold(codepage::upperBytes(), codepage::activeName() == "utf-8"); }

TextFold textFoldOf(const codepage::CodePage& page) {
  return makeTextFold(codepage::upperBytes(page), codepage::pageName(page) == "utf-8");
}

void foldBytes(const TextFold& f, const uint8_t* in, size_t n, uint8_t* out) {
  if (!f.utf8) {
    for (size_t i = 0; i < n; ++i) out[i] = f.upper[in[i]];
    return;
  }
  // UTF-8: every character takes the search's fold where that fold is as long
  // in bytes as the character (nearly all are; the Kelvin sign, long s and the
  // like stay as stored), so that keys keep their width.
  const unifold::FoldTable& table = unifold::foldTable();
  for (size_t i = 0; i < n;) {
    if (in[i] < 0x80) {
      out[i] = f.upper[in[i]];
      ++i;
      continue;
    }
    const unifold::Unit u = unifold::decodeUnit(in + i, n - i);
    const uint32_t folded = unifold::foldUnit(table, u.value);
    // Equal length keeps the output at n bytes and makes folding in place possible: a longer fold
    // would overwrite input not yet decoded.
    if (folded != u.value && unifold::unitLength(folded) == u.length) {
      unsigned char bytes[4];
      unifold::encodeUnit(folded, bytes);
      std::memcpy(out + i, bytes, u.length);
    } else if (out != in) {
      std::memcpy(out + i, in + i, u.length);
    }
    i += u.length;
  }
}

FieldReader fieldReader(const Table& t, int f) {
  FieldReader r;
  const FieldDesc& d = t.field(f);
  r.field = f;
  r.kind = valueKind(t, f);
  r.letter = d.fieldType;
  r.dbase7 = values::isDbase7(t.info.version);
  // One past the last byte of the field before; the first field starts at byte 1, behind the flag.
  r.offset = static_cast<size_t>(t.fieldEnd(f - 1)) + 1;
  r.width = d.fieldWidth;
  r.nullBit = d.nullBit;
  // Without a flags field nullWidth stays 0, which makes isNull answer false and readTyped ignore
  // a Varchar's length bit.
  if (t.info.nullFlagsField > 0) {
    r.nullOffset = static_cast<size_t>(t.fieldEnd(t.info.nullFlagsField - 1)) + 1;
    r.nullWidth = t.field(t.info.nullFlagsField).fieldWidth;
  }
  r.varBit = varLengthBit(t, f);
  return r;
}

// Usually no copy is made. With a record of 10 bytes, offset 8 and width 4, two bytes are copied
// to `scratch` and two blanks follow. The result lives only as long as the buffer it points into.
const uint8_t* fieldSpan(const FieldReader& r, const uint8_t* record, size_t size, uint8_t* scratch) {
  if (r.offset + r.width <= size) return record + r.offset;
  for (size_t i = 0; i < r.width; ++i) scratch[i] = r.offset + i < size ? record[r.offset + i] : ' ';
  return scratch;
}

// Bits count from the low end of each byte, so bit 10 is byte 1, shifted by 2. A bit outside the
// flags field or past the end of a short record counts as not set.
bool isNull(const FieldReader& r, const uint8_t* record, size_t size) {
  if (r.nullBit < 0 || r.nullWidth == 0) return false;
  const size_t byte = r.nullOffset + static_cast<size_t>(r.nullBit / 8);
  if (static_cast<size_t>(r.nullBit / 8) >= r.nullWidth || byte >= size) return false;
  return (record[byte] >> (r.nullBit % 8)) & 1;
}

// A Typed starts out blank, so each early return below means "no value"; a branch must clear
// `blank` once it has decoded something. The .NULL. test comes first because a null field's bytes
// are not to be read as a value.
Typed readTyped(const FieldReader& r, const uint8_t* record, size_t size, uint8_t* scratch) {
  Typed v;
  if (isNull(r, record, size)) return v;
  const uint8_t* p = fieldSpan(r, record, size, scratch);
  const size_t n = r.width;
  switch (r.kind) {
    case ValueKind::text: {
      size_t len = n;
      // With the length bit set, the last byte is the count: in a width of 10, a last byte of 3
      // leaves three bytes of text. The count is capped at n - 1, so 200 there gives 9 and the
      // count byte itself never becomes text. Both tests on the flag byte come before it is read.
      if (r.varBit >= 0 && n > 0 && r.nullWidth > 0 && r.nullOffset + static_cast<size_t>(r.varBit / 8) < size &&
          static_cast<size_t>(r.varBit / 8) < r.nullWidth &&
          ((record[r.nullOffset + static_cast<size_t>(r.varBit / 8)] >> (r.varBit % 8)) & 1))
        len = std::min<size_t>(p[n - 1], n - 1);
      while (len > 0 && isBlankByte(p[len - 1])) --len;
      v.text = p;
      v.length = len;
      v.blank = len == 0;
      return v;
    }
    case ValueKind::number: {
      if (r.letter == 'N' || r.letter == 'F') {
        v.blank = !parseNumberText(std::string_view(reinterpret_cast<const char*>(p), n), v.number);
      } else if (r.letter == 'I' || r.letter == '+') {
        if (n != 4) return v;
        if (r.dbase7 || r.letter == '+') {
          if (allZero(p, 4)) return v;
          // Flipping the top bit undoes the sortable form: 80 00 00 05 gives 5 and 7F FF FF FF
          // gives -1.
          v.number = static_cast<int32_t>(static_cast<uint32_t>(values::bigEndian(p, 4)) ^ 0x80000000u);
        } else {
          v.number = static_cast<int32_t>(static_cast<uint32_t>(values::littleEndian(p, 4)));
        }
        v.blank = false;
      } else if (r.letter == 'B') {
        if (n != 8) return v;
        v.number = doubleOfBits(values::littleEndian(p, 8));
        v.blank = !std::isfinite(v.number);
      } else if (r.letter == 'Y') {
        if (n != 8) return v;
        v.number = static_cast<double>(static_cast<int64_t>(values::littleEndian(p, 8))) / 10000.0;
        v.blank = false;
      } else if (r.letter == 'O') {
        if (n != 8 || allZero(p, 8)) return v;
        uint64_t bits = values::bigEndian(p, 8);
        constexpr uint64_t top = uint64_t{1} << 63;
        // A set top bit marks a number stored as positive and is cleared; otherwise all bits were
        // inverted. BF F0 and six zero bytes give 1.0, while 40 0F and six FF bytes give -1.0.
        bits = (bits & top) ? bits & ~top : ~bits;
        v.number = doubleOfBits(bits);
        v.blank = !std::isfinite(v.number);
      }
      if (!v.blank && v.number == 0) v.number = 0;  // -0 is 0
      return v;
    }
    case ValueKind::instant: {
      if (r.letter == 'D') {
        if (n != 8) return v;
        bool ok = true;
        const std::string_view s(reinterpret_cast<const char*>(p), 8);
        const int y = digitsValue(s, 0, 4, ok), m = digitsValue(s, 4, 2, ok), d = digitsValue(s, 6, 2, ok);
        if (!ok || !validDate(y, m, d)) return v;
        // Midnight of the day: 20000101 is Julian day 2451545, times 86400000.
        v.instant = julianDay(y, m, d) * msPerDay;
      } else if (r.letter == 'T') {
        if (n != 8) return v;
        const int64_t day = static_cast<int64_t>(values::littleEndian(p, 4));
        const int64_t ms = static_cast<int64_t>(values::littleEndian(p + 4, 4));
        if (day == 0) return v;
        v.instant = day * msPerDay + ms;
      } else {
        if (n != 8 || allZero(p, 8)) return v;
        const double ms = doubleOfBits(values::bigEndian(p, 8));
        // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
        // The bound also keeps the cast to int64_t below defined.
        if (!(ms >= 0 && ms < static_cast<double>((lastJulianDay - julianOfOrdinalZero + 1) * msPerDay))) return v;
        // The stored count has 0001-01-01 as day 1, so adding 1721425 days moves it to the Julian
        // scale that D and T use.
        v.instant = static_cast<int64_t>(std::floor(ms)) + julianOfOrdinalZero * msPerDay;
      }
      v.blank = false;
      return v;
    }
    case ValueKind::logical: {
      if (n < 1) return v;
      const uint8_t b = p[0];
      if (b == 'T' || b == 't' || b == 'Y' || b == 'y') {
        v.truth = true;
        v.blank = false;
      } else if (b == 'F' || b == 'f' || b == 'N' || b == 'n') {
        // `truth` is already false, so clearing `blank` is enough to tell a stored false from an
        // unknown such as "?".
        v.blank = false;
      }
      return v;
    }
    case ValueKind::none: return v;
  }
  return v;
}

// Writes `value` only on success. The digits are gathered as one whole number and scaled once at
// the end: "12.50" gives 1250 with scale 2, then 1250 * 10^-2 = 12.5.
bool parseNumberText(std::string_view s, double& value) {
  size_t i = 0, end = s.size();
  while (i < end && (s[i] == ' ' || s[i] == 0)) ++i;
  while (end > i && (s[end - 1] == ' ' || s[end - 1] == 0)) --end;
  if (i == end) return false;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  while (i < end && s[i] == ' ') ++i;  // "-  5" as some writers store it
  double v = 0;
  int digits = 0, scale = 0;
  bool point = false;
  for (; i < end; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      ++digits;
      if (point) ++scale;
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Refuses a lone sign or point.
  if (digits == 0) return false;
  int exponent = 0;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    int ed = 0;
    // Every exponent digit is consumed, but the value stops growing once it reaches 10000, so a
    // long run of digits cannot overflow the int.
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i, ++ed)
      if (exponent < 10000) exponent = exponent * 10 + (s[i] - '0');
    if (ed == 0) return false;
    if (eneg) exponent = -exponent;
  }
  if (i != end) return false;
  v *= std::pow(10.0, exponent - scale);
  // "1E400" becomes infinite and is refused; "1E-400" underflows to 0 and is accepted.
  if (!std::isfinite(v)) return false;
  value = negative && v != 0 ? -v : v;
  return true;
}

bool parseInstantText(std::string_view s, int64_t& instant, bool& hasTime) {
  if (s.size() >= 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  bool ok = true;
  int y = 0, m = 0, d = 0;
  size_t at = 0;
  // Both separators must be the same. "1990/01-01" therefore falls to the compact form below,
  // where the slash is no digit and the text fails.
  if (s.size() >= 10 && (s[4] == '-' || s[4] == '/' || s[4] == '.') && s[7] == s[4]) {
    y = digitsValue(s, 0, 4, ok);
    m = digitsValue(s, 5, 2, ok);
    d = digitsValue(s, 8, 2, ok);
    at = 10;
  } else if (s.size() >= 8) {
    y = digitsValue(s, 0, 4, ok);
    m = digitsValue(s, 4, 2, ok);
    d = digitsValue(s, 6, 2, ok);
    at = 8;
  } else {
    return false;
  }
  if (!ok || !validDate(y, m, d)) return false;
  int64_t ms = 0;
  hasTime = false;
  if (at < s.size()) {
    if (s[at] != ' ' && s[at] != 'T') return false;
    std::string_view t = s.substr(at + 1);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    // Exactly HH:MM or HH:MM:SS; these sizes also make the fixed positions read below valid.
    if (t.size() != 5 && t.size() != 8) return false;
    const int hh = digitsValue(t, 0, 2, ok), mi = digitsValue(t, 3, 2, ok);
    int ss = 0;
    if (t[2] != ':') ok = false;
    if (t.size() == 8) {
      if (t[5] != ':') ok = false;
      ss = digitsValue(t, 6, 2, ok);
    }
    if (!ok || hh > 23 || mi > 59 || ss > 59) return false;
    // 12:30:15 is 45015 seconds, so 45015000 ms.
    ms = (hh * 3600 + mi * 60 + ss) * int64_t{1000};
    hasTime = true;
  }
  instant = julianDay(y, m, d) * msPerDay + ms;
  return true;
}

// Years are counted from March, which puts the leap day last: January and February become months
// 10 and 11 of the year before. For 2000-01-01, a = 1, y = 6799 and m = 10, and the sum is
// 2451545.
int64_t julianDay(int year, int month, int day) {
  const int64_t a = (14 - month) / 12;
  const int64_t y = year + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void civilDate(int64_t day, int& year, int& month, int& dayOfMonth) {
  // Richards' algorithm, as the record view shows date-times.
  const int64_t f = day + 1401 + (((4 * day + 274277) / 146097) * 3) / 4 - 38;
  const int64_t e = 4 * f + 3;
  // g is the day within a year that starts on 1 March. For day 2451545 it is 306, h is 1532, and
  // the lines below give day 1, month 1, year 2000.
  const int64_t g = (e % 1461) / 4;
  const int64_t h = 5 * g + 2;
  dayOfMonth = static_cast<int>((h % 153) / 5 + 1);
  month = static_cast<int>((h / 153 + 2) % 12 + 1);
  year = static_cast<int>(e / 1461 - 4716 + (12 + 2 - month) / 12);
}

std::string instantText(int64_t instant, bool withTime) {
  int64_t day = instant / msPerDay, ms = instant % msPerDay;
  // Division truncates toward zero, so a negative instant leaves a negative remainder; borrowing a
  // day brings `ms` back to 0 up to 86399999.
  if (ms < 0) {
    ms += msPerDay;
    --day;
  }
  if (day < firstJulianDay || day > lastJulianDay) return "";
  int y, m, d;
  civilDate(day, y, m, d);
  char text[32];
  if (withTime) {
    // Milliseconds are dropped, not rounded.
    const int64_t s = ms / 1000;
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  }
  return text;
}

}  // namespace table
