#include "print/export.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage.h"
#include "platform/files.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/pages.h"
#include "table/values.h"

namespace exporter {
namespace {

// How a column's bytes become its value.
enum class Kind : uint8_t {
  deleted,  // the record's deletion flag as true/false
  text,     // C, V and every type without a decoding of its own
  number,   // N, F
  date,     // D
  logical,  // L
  memo,     // M: the memo's text, whole
  decoded,  // every other type: the text the record view shows for it
};

// One column of the output.
struct Column {
  Kind kind = Kind::text;  // how its value is made
  size_t offset = 0;       // first byte of the field in the record
  size_t width = 0;        // bytes of the field
  table::FieldDesc desc;   // the field's descriptor
  bool numeric = false;    // a decoded value that is a number (I, +, B, O, Y)
  std::string prefix;      // written before the value: separator, or the JSON key
  char shortPrefix[16] = {};  // the prefix again, padded, when it is at most 16 bytes
};

// What one byte of a value becomes, when it is not copied as it is.
struct ByteOut {
  char bytes[8] = {};  // the bytes written for it (at most 7), then zeros
  uint8_t length = 0;  // bytes of them that count
};

constexpr uint8_t copied = 0;     // the byte is written as it is
constexpr uint8_t changed = 1;    // the byte is written as its ByteOut
constexpr uint8_t quoting = 2;    // in CSV the value must be quoted

constexpr size_t blockBytes = size_t{256} << 10;  // output goes out in blocks of about this

// Lines being made: the output held and the record being written. The export
// has one; each worker of a parallel walk has its own.
struct Lines {
  std::string out;                     // output held; its size is its capacity
  size_t used = 0;                     // bytes of `out` in use
  std::vector<unsigned char> scratch;  // the record being written, padded with blanks around it
  std::vector<unsigned char> piece;    // a text made here or a piece of memo text, padded
};

// One block of records on its way through a worker of a parallel walk. Slots of
// different workers lie side by side: each starts a cache line of its own, so
// that a worker's writes never slow down another's.
struct alignas(64) Slot {
  int64_t turn = 0;     // the block it takes next: slot k takes k, k + slots, k + 2 * slots, ...
  bool ready = false;   // that block's lines are made
  int64_t written = 0;  // records among them
  Lines lines;          // the block's lines
  std::condition_variable changed;  // this slot became ready or free, or the walk stops
};

// A walk over a range of records: where they are, and the workers' slots.
struct Walk {
  files::TableFile file;           // the table (its descriptor shared, each read at its own offset)
  int64_t firstOffset = 0;         // file offset of the range's first record
  int64_t records = 0;             // records in the range
  size_t length = 0;               // bytes of a record
  int64_t perBlock = 0;            // records read at a time
  int64_t blocks = 0;              // blocks in the range
  bool keepDeleted = false;        // deleted records are written too
  int workers = 0;                 // worker threads (0: the walk runs on the calling thread)
  std::vector<Slot> slots;         // slotsPerWorker per worker: block i goes to slot i % slots.size()
  int64_t next = 0;                // the next block a worker takes
  std::mutex lock;                 // guards `next`, `stop` and the slots' `turn` and `ready`
  bool stop = false;               // the writing has failed: workers end
};

// The export being made: its settings, its columns, the per-byte tables and the
// output held until it goes out.
struct Export {
  Settings settings;                 // format, line ends, deleted column, terminal
  std::vector<Column> columns;       // in output order
  std::string lineEnd = "\n";        // "\n" or "\r\n"
  std::string header;                // the header line, line end included
  uint8_t byteClass[256] = {};       // copied, or changed (| quoting)
  ByteOut byteOut[256];              // what a changed byte becomes
  size_t recordReach = 0;            // one past the last record byte a field reads
  size_t lineBound = 0;              // the most bytes one record's line can take
  unsigned char special1 = 0;        // bytes below 0x80 that the format changes, beside
  unsigned char special2 = 0;        //   the control bytes (looked for 16 at a time)
  uint8_t version = 0;               // the table's version byte
  bool multiByte = false;            // the code page has characters of several bytes
  size_t nullFlagsOffset = 0;        // record position of the _NullFlags field's bytes
  size_t nullFlagsWidth = 0;         // their count, 0 when the table has none
  Lines lines;                       // the lines made on the calling thread
  Walk walk;                         // the walk over a range under way
  std::FILE* stream = nullptr;       // where output goes; nullptr: it is collected
  int error = 0;                     // errno of the first failed write
};

Export E;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isBlank(unsigned char c) { return c == ' ' || c == 0; }

void setOut(ByteOut& b, std::string_view bytes) {
  b.length = static_cast<uint8_t>(bytes.size());
  std::memcpy(b.bytes, bytes.data(), bytes.size());
}

// The glyph of byte b in the active code page, as UTF-8.
std::string glyphUtf8(unsigned char b) { return codepage::toUtf8(std::string(1, static_cast<char>(b))); }

// Builds the per-byte tables for the format and the code page.
void buildByteTables() {
  const Format f = E.settings.format;
  const bool terminal = E.settings.forTerminal;
  E.special1 = f == Format::csv ? ',' : '\\';
  E.special2 = f == Format::tsv ? '\\' : '"';
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    E.byteClass[b] = copied;
    ByteOut& o = E.byteOut[b];
    const bool control = b < 0x20 || b == 0x7F;
    if (b >= 0x80) {
      E.byteClass[b] = changed;
      setOut(o, glyphUtf8(b));
    } else if (control && f == Format::jsonl) {
      E.byteClass[b] = changed;
      static const char hex[] = "0123456789abcdef";
      const char shortForm = b == '\n' ? 'n' : b == '\r' ? 'r' : b == '\t' ? 't' : b == '\b' ? 'b' : b == '\f' ? 'f' : 0;
      if (shortForm != 0) {
        const char s[2] = {'\\', shortForm};
        setOut(o, std::string_view(s, 2));
      } else {
        const char s[6] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
        setOut(o, std::string_view(s, 6));
      }
    } else if (f == Format::tsv && (b == '\t' || b == '\r' || b == '\n' || b == '\\')) {
      E.byteClass[b] = changed;
      const char s[2] = {'\\', b == '\t' ? 't' : b == '\r' ? 'r' : b == '\n' ? 'n' : '\\'};
      setOut(o, std::string_view(s, 2));
    } else if (control && terminal) {
      E.byteClass[b] = changed;
      setOut(o, glyphUtf8(b));
    } else if (f == Format::csv && (b == ',' || b == '"' || b == '\r' || b == '\n')) {
      E.byteClass[b] = changed | quoting;
      setOut(o, b == '"' ? std::string_view("\"\"") : std::string_view(reinterpret_cast<const char*>(&b), 1));
    } else if (f == Format::jsonl && (b == '"' || b == '\\')) {
      E.byteClass[b] = changed;
      const char s[2] = {'\\', static_cast<char>(b)};
      setOut(o, std::string_view(s, 2));
    }
  }
}

// ---- Writing into the held output --------------------------------------------------------
// Each record first makes room for its whole line (lineBound, plus slack for the
// 16-byte stores below) and is copied into `scratch`, blank-padded, so the
// writers read and store 16 bytes at a time through plain pointers without
// checking where a value ends.

constexpr size_t slack = 32;  // bytes a 16-byte load or store may reach past a value

void ensureRoom(Lines& L, size_t bytes) {
  if (L.out.size() - L.used >= bytes + slack) return;
  L.out.resize(std::max(L.out.size() * 2, L.used + bytes + slack));
}

char* put(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}

void copy16(char* o, const void* from) { std::memcpy(o, from, 16); }

uint64_t load8(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Bit i set when byte i of the 16 at p may need care: a control byte, DEL, a
// byte from 0x80 up, or one of the format's two special bytes.
unsigned carefulBytes(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i m = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));  // signed: 0x80 and up count too
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(E.special1))));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(E.special2))));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
#else
  unsigned m = 0;
  for (int i = 0; i < 16; ++i)
    if (p[i] < 0x20 || p[i] >= 0x7F || p[i] == E.special1 || p[i] == E.special2) m |= 1u << i;
  return m;
#endif
}

// Writes the text from b through the byte tables: 16 bytes at a time while none
// needs care, a byte that does through its class (added to `seen`); in a
// multi-byte code page a character that starts before e may run on up to
// textEnd. Leaves b where it stopped (at e or just past it). Reads up to 16
// bytes past e.
char* translate(char* o, const unsigned char*& b, const unsigned char* e, const unsigned char* textEnd,
                uint8_t& seen) {
  while (b < e) {
    const size_t left = static_cast<size_t>(e - b);
    unsigned m = carefulBytes(b);
    if (left < 16) m &= (1u << left) - 1;
    copy16(o, b);
    if (m == 0) {
      const size_t k = left < 16 ? left : 16;
      o += k;
      b += k;
      continue;
    }
    const int k = __builtin_ctz(m);
    o += k;
    b += k;
    const uint8_t c = E.byteClass[*b];
    seen |= c;
    if (*b >= 0x80 && E.multiByte) {  // a character of one to four bytes
      const codepage::TextChar t =
          codepage::nextChar(std::string_view(reinterpret_cast<const char*>(b), static_cast<size_t>(textEnd - b)), 0);
      o = put(o, codepage::glyphToUtf8(t.glyph));
      b += t.length;
      continue;
    }
    if (c == copied) {
      *o++ = static_cast<char>(*b);
    } else {
      const ByteOut& t = E.byteOut[*b];
      std::memcpy(o, t.bytes, 8);
      o += t.length;
    }
    ++b;
  }
  return o;
}

// Writes the text [b, e) as a value: a CSV value that holds a byte that needs
// quoting is put in quotes; JSON strings get their quotes.
char* putText(char* o, const unsigned char* b, const unsigned char* e) {
  const bool json = E.settings.format == Format::jsonl;
  if (json) *o++ = '"';
  char* const start = o;
  uint8_t seen = 0;
  o = translate(o, b, e, e, seen);
  if (json) {
    *o++ = '"';
  } else if (seen & quoting) {
    std::memmove(start + 1, start, static_cast<size_t>(o - start));
    *start = '"';
    o[1] = '"';
    o += 2;
  }
  return o;
}

char* putNull(char* o) { return E.settings.format == Format::jsonl ? put(o, "null") : o; }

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

char* putBool(char* o, bool v) { return put(o, v ? "true" : "false"); }

// Makes room for `bytes` more inside a line; returns where writing goes on.
char* roomInside(Lines& L, char* o, size_t bytes) {
  L.used = static_cast<size_t>(o - L.out.data());
  ensureRoom(L, bytes + E.lineBound);
  return L.out.data() + L.used;
}

// Writes a text made here (a decoder's, a memo marker) as a value.
char* putString(Lines& L, char* o, const std::string& text) {
  o = roomInside(L, o, 7 * text.size() + 8);
  L.piece.assign(slack, ' ');
  L.piece.insert(L.piece.end(), text.begin(), text.end());
  L.piece.resize(L.piece.size() + slack, ' ');
  const unsigned char* b = L.piece.data() + slack;
  return putText(o, b, b + text.size());
}

// The value of a type the record view decodes: numbers as numbers, the rest
// as text, an empty one empty (null). G, P and B (outside Visual FoxPro) as the
// record view gives them, with the size of their memo block.
char* putDecoded(Lines& L, char* o, const Column& c, const unsigned char* b) {
  std::string text;
  if (memo::isMemoField(c.desc.fieldType, E.version))
    text = memo::shownValue(memo::locateMemo(b, c.width, c.desc.fieldType), c.desc.fieldType, 0);
  else
    text = values::decodeField(c.desc, E.version, b, c.width).text;
  if (text.empty()) return putNull(o);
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
  if (E.stream != nullptr && L.used >= blockBytes && E.error == 0) {
    if (std::fwrite(L.out.data(), 1, L.used, E.stream) != L.used) E.error = errno != 0 ? errno : EIO;
    L.used = 0;
  }
  return roomInside(L, L.out.data() + L.used, 7 * memoPieceBytes);
}

// An M field's memo text, whole (as far as the memo reader takes it), read and
// written a piece at a time; a memo that cannot be read as the record view marks
// it ("[MEMO]" without a memo file, "[MEMO?]"), no memo as an empty text. A CSV
// memo longer than one piece is always quoted, since its end is not known when
// its start is written.
char* putMemo(Lines& L, char* o, const Column& c, const unsigned char* b) {
  const memo::Memo m = memo::locateMemo(b, c.width, 'M');
  if (m.status != memo::Status::ok) return putString(L, o, memo::shownValue(m, 'M', 0));
  o = roomInside(L, o, 7 * memoPieceBytes);
  L.piece.assign(slack + memoPieceBytes + slack, ' ');
  unsigned char* const piece = L.piece.data() + slack;
  size_t got = memo::readMemo(m, 0, piece, memoPieceBytes);
  if (got < memoPieceBytes && !memo::memoCut(m, static_cast<int64_t>(got)))
    return putText(o, piece, piece + got);
  const bool quoted = E.settings.format != Format::tsv;
  if (quoted) *o++ = '"';
  int64_t from = 0;
  uint8_t seen = 0;
  size_t held = 0;  // bytes at the piece's end kept for the next one: a character may go on there
  for (;;) {
    const bool last = got < memoPieceBytes;
    from += static_cast<int64_t>(got - held);
    // Characters that start in the last 3 bytes of a piece may go on in the next.
    const size_t open = !last && E.multiByte ? 3 : 0;
    const unsigned char* b = piece;
    o = flushInside(L, translate(o, b, piece + got - open, piece + got, seen));
    if (last) break;
    held = static_cast<size_t>(piece + got - b);
    std::memmove(piece, b, held);
    got = held + memo::readMemo(m, from, piece + held, memoPieceBytes - held);
  }
  if (memo::memoCut(m, from)) {  // from is the text's length
    const std::string notice = "\n" + std::string(memo::cutNotice);
    std::memcpy(piece, notice.data(), notice.size());
    const unsigned char* b = piece;
    o = translate(o, b, piece + notice.size(), piece + notice.size(), seen);
  }
  if (quoted) *o++ = '"';
  return o;
}

// Writes the value of column c of the record (its field's bytes are inside it).
char* putValue(Lines& L, char* o, const Column& c, const unsigned char* record) {
  const unsigned char* b = record + c.offset;
  const unsigned char* e = cutTrailing(b, b + c.width);
  switch (c.kind) {
    case Kind::deleted:
      return putBool(o, table::isDeleted(record[0]));
    case Kind::text:
      return putText(o, b, e);
    case Kind::number: {
      b = cutLeading(b, e);
      if (b == e) return putNull(o);
      if (e - b <= 16 && plainNumber(b, e)) {
        copy16(o, b);
        return o + (e - b);
      }
      char* const after = putNumber(o, b, e);
      return after != nullptr ? after : putText(o, b, e);
    }
    case Kind::date: {
      if (b == e) return putNull(o);
      if (c.width != 8 || !isDate(b)) return putText(o, b, e);
      const bool json = E.settings.format == Format::jsonl;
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
      if (b == e) return putNull(o);
      if (e - b == 1) {
        switch (*b) {
          case '?': return putNull(o);
          case 'T': case 't': case 'Y': case 'y': return putBool(o, true);
          case 'F': case 'f': case 'N': case 'n': return putBool(o, false);
          default: break;
        }
      }
      return putText(o, b, e);
    }
    case Kind::memo:
      return putMemo(L, o, c, b);
    case Kind::decoded:
      return putDecoded(L, o, c, b);
  }
  return o;
}

// Appends the record's line to L's output. The record is taken into `scratch`
// first; a short one reads its missing bytes as blanks.
void appendLine(Lines& L, const unsigned char* record, size_t size) {
  ensureRoom(L, E.lineBound);
  if (L.scratch.size() != slack + E.recordReach + slack) L.scratch.assign(slack + E.recordReach + slack, ' ');
  unsigned char* const r = L.scratch.data() + slack;
  const size_t reach = E.recordReach;
  if (size >= reach) {
    std::memcpy(r, record, reach);
  } else {
    std::memcpy(r, record, size);
    std::memset(r + size, ' ', reach - size);
  }
  char* o = L.out.data() + L.used;
  const unsigned char* nullFlags = r + E.nullFlagsOffset;
  for (const Column& c : E.columns) {
    if (c.prefix.size() <= sizeof c.shortPrefix) {
      copy16(o, c.shortPrefix);
      o += c.prefix.size();
    } else {
      o = put(o, c.prefix);
    }
    if (c.desc.nullBit >= 0 && values::flagBitSet(nullFlags, E.nullFlagsWidth, c.desc.nullBit))
      o = putNull(o);
    else
      o = putValue(L, o, c, r);
  }
  if (E.settings.format == Format::jsonl) o = put(o, E.columns.empty() ? "{}" : "}");
  o = put(o, E.lineEnd);
  L.used = static_cast<size_t>(o - L.out.data());
}

// Writes L's output to the stream; false once a write has failed.
bool flushHeld(Lines& L) {
  if (E.error != 0) return false;
  if (L.used > 0 && std::fwrite(L.out.data(), 1, L.used, E.stream) != L.used) E.error = errno != 0 ? errno : EIO;
  L.used = 0;
  return E.error == 0;
}

// ---- Walking a range of records --------------------------------------------------------

constexpr size_t walkBlockBytes = size_t{1} << 18;  // bytes of records read at a time

// Reads block i of the range into `input`; returns the records it holds. A
// short read means that the file shrank after its header was read: the fatal
// read error. Safe on any thread.
int64_t readWalkBlock(int64_t i, std::vector<unsigned char>& input) {
  const Walk& w = E.walk;
  const int64_t first = i * w.perBlock;
  const int64_t count = std::min(w.perBlock, w.records - first);
  const size_t want = static_cast<size_t>(count) * w.length;
  if (input.size() < want) input.resize(want);
  files::TableFile f = w.file;
  files::seekTableFile(f, w.firstOffset + first * static_cast<int64_t>(w.length));
  if (files::readTableBlock(f, input.data(), want) < want) files::fatalError(f.path, EIO);
  return count;
}

// Appends the lines of `count` records in `input` to L; returns how many were
// written (deleted ones are left out unless kept).
int64_t formatRecords(Lines& L, const std::vector<unsigned char>& input, int64_t count) {
  const Walk& w = E.walk;
  int64_t written = 0;
  for (int64_t k = 0; k < count; ++k) {
    const unsigned char* record = input.data() + static_cast<size_t>(k) * w.length;
    if (!w.keepDeleted && table::isDeleted(record[0])) continue;
    appendLine(L, record, w.length);
    ++written;
  }
  return written;
}

// Slots in the ring per worker: a worker the scheduler holds up holds up only
// its own block while the others run this far ahead.
constexpr size_t slotsPerWorker = 4;

// A worker: takes the next block of the range, waits until its slot's turn has
// come (the block a ring earlier has been written), reads and formats it there.
void walkWorker() {
  Walk& w = E.walk;
  std::vector<unsigned char> input;
  for (;;) {
    int64_t i;
    {
      std::lock_guard<std::mutex> hold(w.lock);
      if (w.stop || w.next >= w.blocks) return;
      i = w.next++;
    }
    Slot& slot = w.slots[static_cast<size_t>(i) % w.slots.size()];
    {
      std::unique_lock<std::mutex> hold(w.lock);
      while (slot.turn != i && !w.stop) slot.changed.wait(hold);
      if (w.stop) return;
    }
    slot.lines.used = 0;
    slot.written = formatRecords(slot.lines, input, readWalkBlock(i, input));
    {
      std::lock_guard<std::mutex> hold(w.lock);
      slot.ready = true;
    }
    slot.changed.notify_all();
  }
}

std::string writtenName(const std::string& name);

// The names of the columns: as stored, FIELDn for an empty one, a suffix for one
// that an earlier column has already (compared case-blind as written, after
// decoding: two stored names can decode to one text).
std::vector<std::string> uniqueNames() {
  auto folded = [](const std::string& name) {
    std::string s = writtenName(name);
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  std::vector<std::string> names;
  std::unordered_set<std::string> taken;          // the names given, folded
  std::unordered_map<std::string, int> nextTried; // a folded name: the suffix to try first
  if (E.settings.withDeleted) {
    names.push_back("_deleted");
    taken.insert(folded("_deleted"));
  }
  const int count = table::tableInfo().fieldCount;
  for (int k = 1; k <= count; ++k) {
    std::string name = table::field(k).fieldName;
    if (name.empty()) name = "FIELD" + std::to_string(k);
    std::string unique = name;
    // Names are only ever added, so a suffix found taken stays taken: each name
    // goes on from the suffix where the last one like it stopped, and 2,047
    // equal names cost 2,047 tries, not 2,047 squared.
    int& n = nextTried.try_emplace(folded(name), 2).first->second;
    while (taken.count(folded(unique)) != 0) unique = name + "_" + std::to_string(n++);
    taken.insert(folded(unique));
    names.push_back(unique);
  }
  return names;
}

// The name as it is written (quoted and escaped as a text value is).
std::string writtenName(const std::string& name) {
  std::string s(name.size() * 8 + 2 + slack, '\0');
  std::string padded = std::string(slack, ' ') + name + std::string(slack, ' ');
  const auto* b = reinterpret_cast<const unsigned char*>(padded.data()) + slack;
  char* end = putText(s.data(), b, b + name.size());
  s.resize(static_cast<size_t>(end - s.data()));
  return s;
}

Kind kindOf(uint8_t type) {
  switch (type) {
    case 'C':
    case 'V':
      return Kind::text;
    case 'N':
    case 'F':
      return Kind::number;
    case 'D':
      return Kind::date;
    case 'L':
      return Kind::logical;
    case 'M':
      return Kind::memo;
    default:
      return Kind::decoded;
  }
}

}  // namespace

bool parseFormat(std::string_view name, Format& format) {
  if (name == "csv") format = Format::csv;
  else if (name == "tsv") format = Format::tsv;
  else if (name == "jsonl") format = Format::jsonl;
  else return false;
  return true;
}

void prepare(const Settings& settings) {
  E.settings = settings;
  E.lineEnd = settings.crlf ? "\r\n" : "\n";
  E.stream = nullptr;
  E.lines.used = 0;
  E.error = 0;
  E.multiByte = codepage::multiByte();
  buildByteTables();

  const bool json = settings.format == Format::jsonl;
  const std::string separator = settings.format == Format::tsv ? "\t" : ",";
  const std::vector<std::string> names = uniqueNames();
  E.columns.clear();
  E.header.clear();
  E.recordReach = 1;
  E.lineBound = E.lineEnd.size() + 2;
  if (settings.withDeleted) {
    Column c;
    c.kind = Kind::deleted;
    E.columns.push_back(c);
  }
  const table::TableInfo& t = table::tableInfo();
  E.version = t.version;
  E.nullFlagsOffset = 0;
  E.nullFlagsWidth = 0;
  if (t.nullFlagsField > 0) {
    E.nullFlagsOffset = static_cast<size_t>(table::fieldEnd(t.nullFlagsField - 1)) + 1;
    E.nullFlagsWidth = table::field(t.nullFlagsField).fieldWidth;
  }
  for (int k = 1; k <= t.fieldCount; ++k) {
    const table::FieldDesc& d = table::field(k);
    Column c;
    c.kind = kindOf(d.fieldType);
    c.offset = static_cast<size_t>(table::fieldEnd(k - 1)) + 1;
    c.width = d.fieldWidth;
    c.desc = d;
    c.numeric = std::strchr("I+OY", d.fieldType) != nullptr ||
                (d.fieldType == 'B' && values::isVisualFoxPro(E.version));
    E.columns.push_back(c);
  }
  E.recordReach = static_cast<size_t>(table::fieldEnd(t.fieldCount)) + 1;
  for (size_t i = 0; i < E.columns.size(); ++i) {
    Column& c = E.columns[i];
    const std::string name = writtenName(names[i]);
    if (json)
      c.prefix = (i == 0 ? "{" : ",") + name + ":";
    else
      c.prefix = i == 0 ? "" : separator;
    if (c.prefix.size() <= sizeof c.shortPrefix) std::memcpy(c.shortPrefix, c.prefix.data(), c.prefix.size());
    if (!json) E.header += (i == 0 ? "" : separator) + name;
    // A value byte becomes at most 7 bytes; a value adds at most its quotes, and
    // "false" or "null" are longer than the 1-byte fields they come from.
    E.lineBound += c.prefix.size() + 7 * c.width + 8;
  }
  if (!json) E.header += E.lineEnd;
}

std::string headerLine() { return E.header; }

std::string recordLine(const unsigned char* record, size_t size) {
  Lines& L = E.lines;
  L.used = 0;
  appendLine(L, record, size);
  std::string line(L.out.data(), L.used);
  L.used = 0;
  return line;
}

void startOutput(std::FILE* out) {
  E.stream = out;
  E.lines.used = 0;
  E.error = 0;
  ensureRoom(E.lines, blockBytes + E.lineBound);
}

bool writeHeader() {
  if (E.header.empty()) return E.error == 0;
  ensureRoom(E.lines, E.header.size());
  std::memcpy(E.lines.out.data() + E.lines.used, E.header.data(), E.header.size());
  E.lines.used += E.header.size();
  return E.error == 0;
}

bool writeRecord(const unsigned char* record, size_t size) {
  if (E.error != 0) return false;
  appendLine(E.lines, record, size);
  return E.lines.used < blockBytes || flushHeld(E.lines);
}

bool finishOutput() {
  if (!flushHeld(E.lines)) return false;
  if (std::fflush(E.stream) != 0 || std::ferror(E.stream)) E.error = errno != 0 ? errno : EIO;
  return E.error == 0;
}

int writeError() { return E.error; }

bool writeRange(int32_t first, int32_t last, bool keepDeleted, int workers, int64_t& written) {
  Walk& w = E.walk;
  const table::TableInfo& info = table::tableInfo();
  written = 0;
  if (last < first || info.recordLength == 0 || E.error != 0) return E.error == 0;
  w.file = table::tableFile();
  w.length = info.recordLength;
  w.firstOffset = table::recordOffset(first);
  w.records = int64_t{last} - first + 1;
  w.perBlock = std::max<int64_t>(1, static_cast<int64_t>(walkBlockBytes / w.length));
  w.blocks = (w.records + w.perBlock - 1) / w.perBlock;
  w.keepDeleted = keepDeleted;
  w.stop = false;
  // Memo text is read through the memo file's one reader: such tables, and
  // ranges of a block or two, are walked on this thread.
  w.workers = workers > 1 && w.blocks > 2 && !memo::tableHasMemoFields() ? workers : 0;

  if (w.workers == 0) {
    std::vector<unsigned char> input;
    for (int64_t i = 0; i < w.blocks && E.error == 0; ++i) {
      written += formatRecords(E.lines, input, readWalkBlock(i, input));
      if (E.lines.used >= blockBytes) flushHeld(E.lines);
    }
    return E.error == 0;
  }

  if (!flushHeld(E.lines)) return false;  // the header goes first
  w.slots = std::vector<Slot>(slotsPerWorker * static_cast<size_t>(w.workers));
  for (size_t k = 0; k < w.slots.size(); ++k) w.slots[k].turn = static_cast<int64_t>(k);
  w.next = 0;
  std::vector<std::thread> threads;
  for (int n = 0; n < w.workers; ++n) threads.emplace_back(walkWorker);
  for (int64_t i = 0; i < w.blocks; ++i) {
    Slot& slot = w.slots[static_cast<size_t>(i) % w.slots.size()];
    {
      std::unique_lock<std::mutex> hold(w.lock);
      while (!slot.ready) slot.changed.wait(hold);
    }
    written += slot.written;
    const bool ok = flushHeld(slot.lines);
    {
      std::lock_guard<std::mutex> hold(w.lock);
      slot.ready = false;
      slot.turn = i + static_cast<int64_t>(w.slots.size());
      w.stop = !ok;
    }
    // Only this slot's waiters can go on, unless the walk stops: then all of them.
    if (ok) {
      slot.changed.notify_all();
    } else {
      for (Slot& s : w.slots) s.changed.notify_all();
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  w.slots.clear();
  return E.error == 0;
}

}  // namespace exporter
