#include "print/export_values.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "print/export_format.h"
#include "table/fieldtypes.h"
#include "table/table.h"
#include "table/memo.h"
#include "table/values.h"

namespace exporter::detail {
namespace {


bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isBlank(unsigned char c) { return c == ' ' || c == 0; }

uint64_t load8(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Bit i set when byte i of the 16 at p is neither a blank nor a NUL.
unsigned filledBytes(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFF;
#else
  unsigned m = 0;
  for (int i = 0; i < 16; ++i)
    if (!isBlank(p[i])) m |= 1u << i;
  return m;
#endif
}

// [b, e) without the blanks (and NULs) at its end, 16 bytes at a time. Reads up
// to 16 bytes before e, which the scratch record's front slack allows.
const unsigned char* cutTrailing(const unsigned char* b, const unsigned char* e) {
  while (e > b) {
    unsigned m = filledBytes(e - 16);
    const ptrdiff_t inside = e - b;
    if (inside < 16) m &= ~((1u << (16 - inside)) - 1);
    if (m != 0) return e - 16 + (31 - __builtin_clz(m)) + 1;
    e -= 16;
  }
  return b;
}

// [b, e) without the blanks (and NULs) at its start.
const unsigned char* cutLeading(const unsigned char* b, const unsigned char* e) {
  while (b < e) {
    unsigned m = filledBytes(b);
    const ptrdiff_t inside = e - b;
    if (inside < 16) m &= (1u << inside) - 1;
    if (m != 0) return b + __builtin_ctz(m);
    b += 16;
  }
  return e;
}

// True when a memo field's bytes point to no memo: blanks, NULs and zeros only.
bool noMemoPointer(const unsigned char* b, size_t width) {
  for (size_t i = 0; i < width; ++i)
    if (b[i] != ' ' && b[i] != 0 && b[i] != '0') return false;
  return true;
}

// Counts a memo that cannot be read (none of the table's memo file, or not
// where its field points); false for a field that points to no memo.
bool memoLost(Values& V, const memo::Memo& m, const unsigned char* b, size_t width) {
  if (m.status == memo::Status::unreadable) {
    V.memosUnread.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  if (m.status != memo::Status::noFile || noMemoPointer(b, width)) return false;
  V.memosUnread.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// True when [b, e) (not empty) is all "*": the mark of a number that does not
// fit its field, which shapefile writers also use for no value.
bool onlyStars(const unsigned char* b, const unsigned char* e) {
  for (; b < e; ++b)
    if (*b != '*') return false;
  return true;
}

// True when [b, e) is a number already in its plain form: an optional "-",
// digits without a leading zero (or one zero), and a "." only with digits after.
bool plainNumber(const unsigned char* b, const unsigned char* e) {
  if (b < e && *b == '-') ++b;
  if (b == e) return false;
  if (*b == '0') {
    ++b;
  } else {
    if (!isDigit(*b)) return false;
    while (b < e && isDigit(*b)) ++b;
  }
  if (b == e) return true;
  if (*b++ != '.' || b == e) return false;
  while (b < e && isDigit(*b)) ++b;
  return b == e;
}

// Writes the number [b, e) (no blanks around it) in its plain form: no "+", no
// leading zeros, a "0" before a leading ".", no "." without decimals after it;
// an exponent as stored. Returns nullptr, writing nothing that counts, when the
// bytes are no number.
char* putNumber(char* o, const unsigned char* b, const unsigned char* e) {
  const unsigned char* p = b;
  const bool negative = p < e && *p == '-';
  if (p < e && (*p == '+' || *p == '-')) ++p;
  const unsigned char* intStart = p;
  while (p < e && isDigit(*p)) ++p;
  const unsigned char* intEnd = p;
  const unsigned char* fracStart = p;
  const unsigned char* fracEnd = p;
  if (p < e && *p == '.') {
    fracStart = ++p;
    while (p < e && isDigit(*p)) ++p;
    fracEnd = p;
  }
  if (intStart == intEnd && fracStart == fracEnd) return nullptr;
  const unsigned char* expStart = p;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    const unsigned char* digits = p;
    while (p < e && isDigit(*p)) ++p;
    if (p == digits) return nullptr;
  }
  if (p != e) return nullptr;
  if (negative) *o++ = '-';
  while (intEnd - intStart > 1 && *intStart == '0') ++intStart;
  if (intStart == intEnd) *o++ = '0';
  o = put(o, std::string_view(reinterpret_cast<const char*>(intStart), static_cast<size_t>(intEnd - intStart)));
  if (fracEnd > fracStart) {
    *o++ = '.';
    o = put(o, std::string_view(reinterpret_cast<const char*>(fracStart), static_cast<size_t>(fracEnd - fracStart)));
  }
  return put(o, std::string_view(reinterpret_cast<const char*>(expStart), static_cast<size_t>(e - expStart)));
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int number(const unsigned char* p, int digits) {
  int v = 0;
  for (int i = 0; i < digits; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// True when the 8 bytes at p are a date YYYYMMDD of the calendar.
bool isDate(const unsigned char* p) {
  const uint64_t w = load8(p);
  constexpr uint64_t highNibbles = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t zeros = 0x3030303030303030ull;
  // Every byte 0x30-0x39: its high nibble 3, and adding 6 does not carry out of it.
  if ((w & highNibbles) != zeros || ((w + 0x0606060606060606ull) & highNibbles) != zeros) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = number(p, 4), m = number(p + 4, 2), d = number(p + 6, 2);
  if (m < 1 || m > 12 || d < 1) return false;
  return d <= days[m - 1] + (m == 2 && leapYear(y) ? 1 : 0);
}

// Makes room for `bytes` more inside a line; returns where writing goes on.
char* roomInside(Lines& L, char* o, size_t bytes) {
  const Values& V = *L.values;
  L.used = static_cast<size_t>(o - L.out.data());
  ensureRoom(L, bytes + V.lineBound);
  return L.out.data() + L.used;
}

// Writes a text made here (a decoder's, a memo marker) as a value.
char* putString(Lines& L, char* o, const std::string& text) {
  const Rules& R = *L.rules;
  o = roomInside(L, o, 7 * text.size() + 8);
  L.piece.assign(slack, ' ');
  L.piece.insert(L.piece.end(), text.begin(), text.end());
  L.piece.resize(L.piece.size() + slack, ' ');
  const unsigned char* b = L.piece.data() + slack;
  return putText(R, o, b, b + text.size());
}

// The value of a type the record view decodes: numbers as numbers, the rest
// as text, an empty one empty (null). G, P and B (outside Visual FoxPro) as the
// record view gives them, with the size of their memo block.
char* putDecoded(Lines& L, char* o, const Column& c, const unsigned char* b) {
  const Rules& R = *L.rules;
  Values& V = *L.values;
  std::string text;
  if (c.memoBlock) {
    const memo::Memo m = memo::locateMemo(V.table->memo, b, c.width, c.desc.fieldType);
    if (memoLost(V, m, b, c.width)) return putNull(R, o);
    if (m.status == memo::Status::noFile) return putNull(R, o);  // no memo
    text = memo::shownValue(m, c.desc.fieldType, 0);
  } else if (c.exportDecode != nullptr) {
    text = c.exportDecode(c.desc, b, c.width).text;
  } else {
    text = values::decodeField(c.desc, V.version, b, c.width).text;
  }
  if (text.empty()) return putNull(R, o);
  if (c.numeric) {
    o = roomInside(L, o, text.size());
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    char* const after = putNumber(o, t, t + text.size());
    if (after != nullptr) return after;
  }
  return putString(L, o, text);
}

// Bytes of memo text read at a time.
constexpr size_t memoPieceBytes = size_t{64} << 10;

// Flushes the held output when a stream is set and it has grown past a block;
// returns where writing goes on. Only memo text calls it inside a line.
char* flushInside(Lines& L, char* o) {
  L.used = static_cast<size_t>(o - L.out.data());
  flushFullBlock(L);
  return roomInside(L, L.out.data() + L.used, 7 * memoPieceBytes);
}

// An M field's memo text, whole (memo::wholeMemo: never cut at 16 MiB), read and
// written a piece at a time; a memo that cannot be read (or has no memo file)
// empty (null), counted in memosUnread; no memo as an empty text. A CSV
// memo longer than one piece is always quoted, since its end is not known when
// its start is written.
char* putMemo(Lines& L, char* o, const Column& c, const unsigned char* b) {
  const Rules& R = *L.rules;
  Values& V = *L.values;
  const memo::Memo m = memo::wholeMemo(memo::locateMemo(V.table->memo, b, c.width, 'M'));
  if (memoLost(V, m, b, c.width)) return putNull(R, o);
  if (m.status != memo::Status::ok) return putText(R, o, b, b);  // no memo: an empty text
  o = roomInside(L, o, 7 * memoPieceBytes);
  L.piece.assign(slack + memoPieceBytes + slack, ' ');
  unsigned char* const piece = L.piece.data() + slack;
  size_t got = memo::readMemo(m, 0, piece, memoPieceBytes);
  if (got < memoPieceBytes) return putText(R, o, piece, piece + got);
  const bool quoted = V.format != Format::tsv;
  if (quoted) *o++ = '"';
  int64_t from = 0;
  uint8_t seen = 0;
  size_t held = 0;  // bytes at the piece's end kept for the next one: a character may go on there
  for (;;) {
    const bool last = got < memoPieceBytes;
    from += static_cast<int64_t>(got - held);
    // Characters that start in the last 3 bytes of a piece may go on in the next.
    const size_t open = !last && R.multiByte ? 3 : 0;
    const unsigned char* b = piece;
    o = flushInside(L, translate(R, o, b, piece + got - open, piece + got, seen));
    if (last) break;
    held = static_cast<size_t>(piece + got - b);
    std::memmove(piece, b, held);
    got = held + memo::readMemo(m, from, piece + held, memoPieceBytes - held);
  }
  if (quoted) *o++ = '"';
  return o;
}

// Writes the value of column c of the record (its field's bytes are inside it).
char* putValue(Lines& L, char* o, const Column& c, const unsigned char* record) {
  const Rules& R = *L.rules;
  const Values& V = *L.values;
  const unsigned char* b = record + c.offset;
  const unsigned char* e = cutTrailing(b, b + c.width);
  switch (c.kind) {
    case Kind::deleted:
      return putBool(o, table::isDeleted(record[0]));
    case Kind::text:
      return putText(R, o, b, e);
    case Kind::number: {
      b = cutLeading(b, e);
      if (b == e || onlyStars(b, e)) return putNull(R, o);
      if (e - b <= 16 && plainNumber(b, e)) {
        copy16(o, b);
        return o + (e - b);
      }
      char* const after = putNumber(o, b, e);
      return after != nullptr ? after : putText(R, o, b, e);
    }
    case Kind::date: {
      if (b == e || (c.width == 8 && load8(b) == load8(reinterpret_cast<const unsigned char*>("00000000"))))
        return putNull(R, o);
      if (c.width != 8 || !isDate(b)) return putText(R, o, b, e);
      const bool json = V.format == Format::jsonl;
      char* d = o + (json ? 1 : 0);
      o[0] = '"';
      std::memcpy(d, b, 4);
      d[4] = '-';
      std::memcpy(d + 5, b + 4, 2);
      d[7] = '-';
      std::memcpy(d + 8, b + 6, 2);
      d[10] = '"';
      return d + (json ? 11 : 10);
    }
    case Kind::logical: {
      while (b < e && isBlank(*b)) ++b;
      if (b == e) return putNull(R, o);
      if (e - b == 1) {
        switch (*b) {
          case '?': return putNull(R, o);
          case 'T': case 't': case 'Y': case 'y': return putBool(o, true);
          case 'F': case 'f': case 'N': case 'n': return putBool(o, false);
          default: break;
        }
      }
      return putText(R, o, b, e);
    }
    case Kind::memo:
      return putMemo(L, o, c, b);
    case Kind::decoded:
      return putDecoded(L, o, c, b);
  }
  return o;
}

Kind kindOf(fieldtypes::ExportKind kind) {
  switch (kind) {
    case fieldtypes::ExportKind::text: return Kind::text;
    case fieldtypes::ExportKind::number: return Kind::number;
    case fieldtypes::ExportKind::date: return Kind::date;
    case fieldtypes::ExportKind::logical: return Kind::logical;
    case fieldtypes::ExportKind::memoText: return Kind::memo;
    case fieldtypes::ExportKind::shown: return Kind::decoded;
  }
  return Kind::decoded;
}

}  // namespace

void ensureRoom(Lines& L, size_t bytes) {
  if (L.out.size() - L.used >= bytes + slack) return;
  L.out.resize(std::max(L.out.size() * 2, L.used + bytes + slack));
}

void prepareColumns(Values& V, const Rules& R, const table::Table& tb, bool withDeleted, std::string& header) {
  V.table = &tb;
  const std::vector<std::string> prefixes = columnPrefixes(R, tb, withDeleted, header);
  V.format = R.format;
  V.columns.clear();
  V.recordReach = 1;
  V.memosUnread = 0;
  V.lineBound = R.lineEnd.size() + 2;
  if (withDeleted) {
    Column c;
    c.kind = Kind::deleted;
    V.columns.push_back(c);
  }
  const table::TableInfo& t = tb.tableInfo();
  V.version = t.version;
  V.nullFlagsOffset = 0;
  V.nullFlagsWidth = 0;
  if (t.nullFlagsField > 0) {
    V.nullFlagsOffset = static_cast<size_t>(tb.fieldEnd(t.nullFlagsField - 1)) + 1;
    V.nullFlagsWidth = tb.field(t.nullFlagsField).fieldWidth;
  }
  for (int k = 1; k <= t.fieldCount; ++k) {
    const table::FieldDesc& d = tb.field(k);
    Column c;
    const fieldtypes::FieldType& type = fieldtypes::typeOf(d.fieldType, V.version);
    c.kind = kindOf(type.exportKind);
    c.offset = static_cast<size_t>(tb.fieldEnd(k - 1)) + 1;
    c.width = d.fieldWidth;
    c.desc = d;
    c.numeric = type.numeric;
    c.memoBlock = type.memo;
    c.exportDecode = type.exportDecode;
    V.columns.push_back(c);
  }
  V.recordReach = static_cast<size_t>(tb.fieldEnd(t.fieldCount)) + 1;
  for (size_t i = 0; i < V.columns.size(); ++i) {
    Column& c = V.columns[i];
    c.prefix = prefixes[i];
    if (c.prefix.size() <= sizeof c.shortPrefix) std::memcpy(c.shortPrefix, c.prefix.data(), c.prefix.size());
    // A value byte becomes at most 7 bytes; a value adds at most its quotes, and
    // "false" or "null" are longer than the 1-byte fields they come from.
    V.lineBound += c.prefix.size() + 7 * c.width + 8;
  }
}

size_t lineBound(const Values& V) { return V.lineBound; }

int64_t memosUnread(const Values& V) { return V.memosUnread.load(); }

// Appends the record's line to L's output. The record is taken into `scratch`
// first; a short one reads its missing bytes as blanks.
void appendLine(Lines& L, const unsigned char* record, size_t size) {
  const Rules& R = *L.rules;
  const Values& V = *L.values;
  ensureRoom(L, V.lineBound);
  if (L.scratch.size() != slack + V.recordReach + slack) L.scratch.assign(slack + V.recordReach + slack, ' ');
  unsigned char* const r = L.scratch.data() + slack;
  const size_t reach = V.recordReach;
  if (size >= reach) {
    std::memcpy(r, record, reach);
  } else {
    std::memcpy(r, record, size);
    std::memset(r + size, ' ', reach - size);
  }
  char* o = L.out.data() + L.used;
  const unsigned char* nullFlags = r + V.nullFlagsOffset;
  for (const Column& c : V.columns) {
    if (c.prefix.size() <= sizeof c.shortPrefix) {
      copy16(o, c.shortPrefix);
      o += c.prefix.size();
    } else {
      o = put(o, c.prefix);
    }
    if (c.desc.nullBit >= 0 && values::flagBitSet(nullFlags, V.nullFlagsWidth, c.desc.nullBit))
      o = putNull(R, o);
    else
      o = putValue(L, o, c, r);
  }
  // A lone empty value would make a blank line, which CSV readers take for no row.
  if (V.columns.size() == 1 && V.format == Format::csv && o == L.out.data() + L.used) o = put(o, "\"\"");
  o = endLine(R, o, V.columns.empty());
  L.used = static_cast<size_t>(o - L.out.data());
}

}  // namespace exporter::detail
