#include "print/export_format.h"

#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage.h"
#include "table/table.h"

namespace exporter {
namespace detail {
namespace {


void setOut(ByteOut& b, std::string_view bytes) {
  b.length = static_cast<uint8_t>(bytes.size());
  std::memcpy(b.bytes, bytes.data(), bytes.size());
}

// The glyph of byte b in the active code page, as UTF-8.
std::string glyphUtf8(const Rules& R, unsigned char b) { return codepage::toUtf8(*R.page, std::string(1, static_cast<char>(b))); }

// Builds the per-byte tables for the format and the code page.
void buildByteTables(Rules& R) {
  const Format f = R.format;
  const bool terminal = R.forTerminal;
  R.special1 = f == Format::csv ? ',' : '\\';
  R.special2 = f == Format::tsv ? '\\' : '"';
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    R.byteClass[b] = copied;
    ByteOut& o = R.byteOut[b];
    const bool control = b < 0x20 || b == 0x7F;
    if (b >= 0x80) {
      R.byteClass[b] = changed;
      setOut(o, glyphUtf8(R, b));
    } else if (control && f == Format::jsonl) {
      R.byteClass[b] = changed;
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
      R.byteClass[b] = changed;
      const char s[2] = {'\\', b == '\t' ? 't' : b == '\r' ? 'r' : b == '\n' ? 'n' : '\\'};
      setOut(o, std::string_view(s, 2));
    } else if (control && terminal) {
      R.byteClass[b] = changed;
      setOut(o, glyphUtf8(R, b));
    } else if (f == Format::csv && (b == ',' || b == '"' || b == '\r' || b == '\n')) {
      R.byteClass[b] = changed | quoting;
      setOut(o, b == '"' ? std::string_view("\"\"") : std::string_view(reinterpret_cast<const char*>(&b), 1));
    } else if (f == Format::jsonl && (b == '"' || b == '\\')) {
      R.byteClass[b] = changed;
      const char s[2] = {'\\', static_cast<char>(b)};
      setOut(o, std::string_view(s, 2));
    }
  }
}

// Bit i set when byte i of the 16 at p may need care: a control byte, DEL, a
// byte from 0x80 up, or one of the format's two special bytes.
unsigned carefulBytes(const Rules& R, const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i m = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));  // signed: 0x80 and up count too
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(R.special1))));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(R.special2))));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
#else
  unsigned m = 0;
  for (int i = 0; i < 16; ++i)
    if (p[i] < 0x20 || p[i] >= 0x7F || p[i] == R.special1 || p[i] == R.special2) m |= 1u << i;
  return m;
#endif
}

std::string writtenName(const Rules& R, const std::string& name);

// The names of the columns: as stored, FIELDn for an empty one, a suffix for one
// that an earlier column has already (compared case-blind as written, after
// decoding: two stored names can decode to one text).
std::vector<std::string> uniqueNames(const Rules& R, const table::Table& tb, bool withDeleted) {
  auto folded = [&R](const std::string& name) {
    std::string s = writtenName(R, name);
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  std::vector<std::string> names;
  std::unordered_set<std::string> taken;          // the names given, folded
  std::unordered_map<std::string, int> nextTried; // a folded name: the suffix to try first
  if (!R.fileKey.empty()) taken.insert(folded("_file"));
  if (withDeleted) {
    names.push_back("_deleted");
    taken.insert(folded("_deleted"));
  }
  const int count = tb.tableInfo().fieldCount;
  for (int k = 1; k <= count; ++k) {
    std::string name = tb.field(k).fieldName;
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
std::string writtenName(const Rules& R, const std::string& name) {
  std::string s(name.size() * 8 + 2 + slack, '\0');
  std::string padded = std::string(slack, ' ') + name + std::string(slack, ' ');
  const auto* b = reinterpret_cast<const unsigned char*>(padded.data()) + slack;
  char* end = putText(R, s.data(), b, b + name.size());
  s.resize(static_cast<size_t>(end - s.data()));
  return s;
}


}  // namespace

void setRules(Rules& R, const Settings& settings, codepage::Page page) {
  R.format = settings.format;
  R.forTerminal = settings.forTerminal;
  R.lineEnd = settings.crlf ? "\r\n" : "\n";
  R.page = std::move(page);
  R.multiByte = codepage::multiByte(*R.page);
  R.fileKey = settings.format == Format::jsonl ? settings.fileKey : std::string();
  buildByteTables(R);
}

char* translate(const Rules& R, char* o, const unsigned char*& b, const unsigned char* e, const unsigned char* textEnd,
                uint8_t& seen) {
  while (b < e) {
    const size_t left = static_cast<size_t>(e - b);
    unsigned m = carefulBytes(R, b);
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
    const uint8_t c = R.byteClass[*b];
    seen |= c;
    if (*b >= 0x80 && R.multiByte) {  // a character of one to four bytes
      const codepage::TextChar t =
          codepage::nextChar(*R.page, std::string_view(reinterpret_cast<const char*>(b), static_cast<size_t>(textEnd - b)), 0);
      o = put(o, codepage::glyphToUtf8(t.glyph));
      b += t.length;
      continue;
    }
    if (c == copied) {
      *o++ = static_cast<char>(*b);
    } else {
      const ByteOut& t = R.byteOut[*b];
      std::memcpy(o, t.bytes, 8);
      o += t.length;
    }
    ++b;
  }
  return o;
}

// Writes the text [b, e) as a value: a CSV value that holds a byte that needs
// quoting is put in quotes; JSON strings get their quotes.
char* putText(const Rules& R, char* o, const unsigned char* b, const unsigned char* e) {
  const bool json = R.format == Format::jsonl;
  if (json) *o++ = '"';
  char* const start = o;
  uint8_t seen = 0;
  o = translate(R, o, b, e, e, seen);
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

char* putNull(const Rules& R, char* o) { return R.format == Format::jsonl ? put(o, "null") : o; }

char* putBool(char* o, bool v) { return put(o, v ? "true" : "false"); }

char* endLine(const Rules& R, char* o, bool noColumns) {
  if (R.format == Format::jsonl) o = put(o, noColumns ? "{}" : "}");
  return put(o, R.lineEnd);
}

std::vector<std::string> columnPrefixes(const Rules& R, const table::Table& tb, bool withDeleted, std::string& header) {
  const bool json = R.format == Format::jsonl;
  const std::string separator = R.format == Format::tsv ? "\t" : ",";
  const std::vector<std::string> names = uniqueNames(R, tb, withDeleted);
  std::vector<std::string> prefixes;
  header.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = writtenName(R, names[i]);
    if (json && i == 0 && !R.fileKey.empty())
      prefixes.push_back("{\"_file\":" + jsonString(R.fileKey) + "," + name + ":");
    else if (json)
      prefixes.push_back((i == 0 ? "{" : ",") + name + ":");
    else
      prefixes.push_back(i == 0 ? "" : separator);
    if (!json) header += (i == 0 ? "" : separator) + name;
  }
  if (!json) header += R.lineEnd;
  return prefixes;
}

}  // namespace detail

std::string jsonString(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string s = "\"";
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\') {
      s += '\\';
      s += ch;
    } else if (b < 0x20 || b == 0x7F) {
      s += "\\u00";
      s += hex[b >> 4];
      s += hex[b & 15];
    } else {
      s += ch;
    }
  }
  return s + "\"";
}

bool parseFormat(std::string_view name, Format& format) {
  if (name == "csv") format = Format::csv;
  else if (name == "tsv") format = Format::tsv;
  else if (name == "jsonl") format = Format::jsonl;
  else return false;
  return true;
}

}  // namespace exporter
