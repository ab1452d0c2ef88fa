// The search's steps over a block of regular expressions.
//
// How. With a literal, the block scanner passes over every record that lacks
// it, and each record that holds it is matched value by value. Without one,
// when the pattern joins (regexJoins), the block's values are copied once into
// a buffer of the thread's own, each followed by a NUL (its trailing blanks
// cut as a value's are), and the pattern, compiled multi-line with NUL for the
// newline, looks through the whole buffer in one call per match instead of one
// call per value: ^ and $ then hold at every value's ends, and . never takes a
// NUL. A match found so that lies inside one value is that record's first
// match (what could make it another, lookaround and the like, does not join);
// one that takes a NUL, and every record with a NUL inside a value, is matched
// value by value instead. A pattern that does not join is matched value by
// value throughout. A value with fewer bytes than the pattern's matches take
// at least (regexMinLength) is neither copied nor matched.
//
// Why fast. The scanner runs at the speed the memory delivers the block; a
// record is matched at most once per text; a call of the library costs as
// much as matching a short value, so one call for the block instead of one
// per value makes a pattern without a literal several times faster; and the
// workers match blocks in parallel as they scan them for plain texts. Memory:
// the joined buffer, at most the block and a byte per value, per thread.
#include "search/regexscan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "table/fieldtypes.h"
#include "table/header.h"

namespace search {

std::vector<RegexSpan> regexSpans(const table::Table& t, int field) {
  std::vector<RegexSpan> spans;
  const table::TableInfo& info = t.tableInfo();
  const auto length = static_cast<uint32_t>(info.recordLength);
  for (int k = 1; k <= info.fieldCount; ++k) {
    if (field >= 1 && k != field) continue;
    const fieldtypes::FieldType& type = fieldtypes::typeOf(t.field(k).fieldType, info.version);
    const bool textual = !type.memo && (type.exportKind == fieldtypes::ExportKind::text ||
                                        type.exportKind == fieldtypes::ExportKind::number ||
                                        type.exportKind == fieldtypes::ExportKind::date ||
                                        type.exportKind == fieldtypes::ExportKind::logical);
    if (field < 1 && !textual) continue;
    RegexSpan s;
    s.from = static_cast<uint32_t>(t.fieldEnd(k - 1)) + 1;
    s.to = std::min(static_cast<uint32_t>(t.fieldEnd(k)) + 1, length);
    s.numeric = type.exportKind == fieldtypes::ExportKind::number;
    if (s.from < s.to) spans.push_back(s);
  }
  return spans;
}

namespace {

constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7F, highBits = 0x8080808080808080;

// The high bit of each byte of w that is not 0.
uint64_t nonzeroBytes(uint64_t w) { return (((w & low7) + low7) | w) & highBits; }

// The end of bytes[from .. to - 1] without its trailing blanks and NULs, eight
// bytes at a time (no branch per byte, whose count the processor cannot guess).
[[gnu::always_inline]] inline size_t valueEnd(const unsigned char* bytes, size_t from, size_t to) {
  constexpr uint64_t noCase = 0xDFDFDFDFDFDFDFDF;  // blank and NUL alone become 0
  while (to - from >= 8) {
    uint64_t w;
    std::memcpy(&w, bytes + to - 8, 8);
    const uint64_t kept = nonzeroBytes(w & noCase);
    if (kept != 0) return to - static_cast<size_t>(std::countl_zero(kept)) / 8;
    to -= 8;
  }
  while (to > from && (bytes[to - 1] & 0xDF) == 0) --to;
  return to;
}

// The start of bytes[from .. to - 1] without its leading blanks.
[[gnu::always_inline]] inline size_t valueStart(const unsigned char* bytes, size_t from, size_t to) {
  constexpr uint64_t blanks = 0x2020202020202020;
  while (to - from >= 8) {
    uint64_t w;
    std::memcpy(&w, bytes + from, 8);
    const uint64_t kept = nonzeroBytes(w ^ blanks);
    if (kept != 0) return from + static_cast<size_t>(std::countr_zero(kept)) / 8;
    from += 8;
  }
  while (from < to && bytes[from] == ' ') ++from;
  return from;
}

}  // namespace

bool matchRecord(const Regex& r, const unsigned char* record, size_t size, const std::vector<RegexSpan>& spans,
                 RegexMatch& m) {
  const size_t least = regexMinLength(r);
  for (const RegexSpan& s : spans) {
    size_t from = s.from, to = std::min<size_t>(s.to, size);
    if (from >= to || to - from < least) continue;
    to = valueEnd(record, from, to);
    if (s.numeric) from = valueStart(record, from, to);
    if (to - from < least) continue;  // too short to match
    if (matchRegex(r, record + from, to - from, m)) {
      m.start += from;
      return true;
    }
  }
  return false;
}

namespace {

// A block's values joined, each followed by a NUL, for this thread's scan of it.
struct Joined {
  const unsigned char* bytes = nullptr;  // the block they were taken from
  size_t fill = 0;                       // its bytes
  int64_t start = -1;                    // its record-area offset
  const RegexTerms* terms = nullptr;     // the terms they were taken for
  std::unique_ptr<unsigned char[]> text; // the values, each followed by a NUL
  size_t textSize = 0;                   // bytes of text in use
  size_t textRoom = 0;                   // bytes it has
  std::unique_ptr<uint32_t[]> valueAt;   // each value's first byte in text
  std::unique_ptr<uint32_t[]> valuePos;  // and in the block
  size_t values = 0;                     // values in use
  size_t valueRoom = 0;                  // values the arrays have room for
  std::unique_ptr<uint32_t[]> recordFirst;  // per record, the index of its first value; one more at the end
  std::unique_ptr<uint8_t[]> byValue;    // per record: a value holds a NUL, so it is matched value by value
  size_t records = 0;                    // records in use
  size_t recordRoom = 0;                 // records the arrays have room for
};

Joined& threadJoined() {
  thread_local Joined j;  // one per thread that scans, for its life
  return j;
}

// Joins the values of block `c` into `j`, unless `fresh` is false (the scan
// goes on in the block) and they are there already. Works on local copies of
// the counts and arrays, so the loop keeps them in registers.
void join(const BlockCursor& c, const SearchTerms& t, bool fresh, Joined& j) {
  if (!fresh && j.bytes == c.bytes && j.fill == c.fill && j.start == c.start && j.terms == t.regex) return;
  j.bytes = c.bytes;
  j.fill = c.fill;
  j.start = c.start;
  j.terms = t.regex;
  const auto length = static_cast<size_t>(t.recordLength);
  const RegexSpan* spans = t.regex->spans.data();
  const size_t spanCount = t.regex->spans.size();
  const size_t records = (c.fill + length - 1) / length;
  const size_t least = regexMinLength(*t.regex->regex1);
  // A value is copied in pieces of `piece` bytes, the last one whole: room for
  // one more piece and a span's width past the values' bytes.
  constexpr size_t piece = 16;
  const size_t room = c.fill + records * (spanCount + 1) + length + piece;
  if (j.textRoom < room) {
    j.textRoom = room;
    j.text.reset(new unsigned char[j.textRoom]);
  }
  if (j.valueRoom < records * spanCount + 1) {
    j.valueRoom = records * spanCount + 1;
    j.valueAt.reset(new uint32_t[j.valueRoom]);
    j.valuePos.reset(new uint32_t[j.valueRoom]);
  }
  if (j.recordRoom < records + 1) {
    j.recordRoom = records + 1;
    j.recordFirst.reset(new uint32_t[j.recordRoom]);
    j.byValue.reset(new uint8_t[j.recordRoom]);
  }
  unsigned char* const out = j.text.get();
  uint32_t* const valueAt = j.valueAt.get();
  uint32_t* const valuePos = j.valuePos.get();
  size_t n = 0, v = 0;
  for (size_t r = 0; r < records; ++r) {
    const size_t r0 = r * length;
    const unsigned char* record = c.bytes + r0;
    const size_t size = std::min(length, c.fill - r0);
    j.recordFirst[r] = static_cast<uint32_t>(v);
    const bool mayHoldNul = std::memchr(record, 0, size) != nullptr;
    bool nul = false;
    for (size_t k = 0; k < spanCount; ++k) {
      const RegexSpan& s = spans[k];
      size_t from = s.from, to = std::min<size_t>(s.to, size);
      if (from >= to || to - from < least) continue;
      to = valueEnd(record, from, to);
      if (s.numeric) from = valueStart(record, from, to);
      // A value too short to match is left out: it holds no match, and a
      // record with none left has no text.
      if (to - from < least) continue;
      valueAt[v] = static_cast<uint32_t>(n);
      valuePos[v] = static_cast<uint32_t>(r0 + from);
      ++v;
      // In fixed pieces, which copy inline, when the last piece stays in the
      // block; the bytes a piece takes past the value are written over next.
      const size_t bytes = to - from;
      if (from + ((bytes + piece - 1) / piece) * piece <= c.fill - r0) {
        for (size_t k = 0; k < bytes; k += piece) std::memcpy(out + n + k, record + from + k, piece);
      } else {
        std::memcpy(out + n, record + from, bytes);
      }
      n += bytes;
      out[n++] = 0;
      if (mayHoldNul && !nul) nul = std::memchr(record + from, 0, to - from) != nullptr;
    }
    j.byValue[r] = nul ? 1 : 0;
  }
  j.recordFirst[records] = static_cast<uint32_t>(v);
  j.textSize = n;
  j.values = v;
  j.records = records;
}

// The byte of text where record r's values begin (the end for r past the last).
size_t recordText(const Joined& j, size_t r) {
  const uint32_t v = j.recordFirst[r];
  return v < j.values ? j.valueAt[v] : j.textSize;
}

// Sets c to record r's first match by values; false when it has none.
bool matchByValue(BlockCursor& c, const SearchTerms& t, size_t r) {
  const auto length = static_cast<size_t>(t.recordLength);
  const size_t at = r * length;
  RegexMatch m;
  if (!matchRecord(*t.regex->regex1, c.bytes + at, std::min(length, c.fill - at), t.regex->spans, m)) return false;
  c.scanPos = static_cast<uint16_t>(at + m.start);
  c.scanLength = static_cast<uint16_t>(m.length);
  return true;
}

// scanRegexNext without a literal, for a pattern that joins: from record
// `first` of the block on; `fresh` for the block's first scan.
void scanJoined(BlockCursor& c, const SearchTerms& t, size_t first, bool fresh) {
  Joined& j = threadJoined();
  join(c, t, fresh, j);
  const Regex& r = *t.regex->regex1;
  const size_t records = j.records;
  for (size_t rec = first; rec < records;) {
    if (j.byValue[rec]) {
      if (matchByValue(c, t, rec)) return;
      ++rec;
      continue;
    }
    // The text up to the next record matched by values.
    size_t stop = rec;
    while (stop < records && !j.byValue[stop]) ++stop;
    const size_t end = recordText(j, stop);
    RegexMatch m;
    // Records without values (a last record cut short) hold no match.
    if (recordText(j, rec) >= end || !matchJoined(r, j.text.get(), end, recordText(j, rec), m)) {
      rec = stop;
      continue;
    }
    if (m.start >= end) {  // an empty match past the last value
      rec = stop;
      continue;
    }
    const uint32_t* at = j.valueAt.get();
    const size_t value = static_cast<size_t>(std::upper_bound(at, at + j.values, m.start) - at) - 1;
    const uint32_t* first = j.recordFirst.get();
    const size_t hitRecord = static_cast<size_t>(std::upper_bound(first, first + records + 1, value) - first) - 1;
    const size_t valueEnd = value + 1 < j.values ? at[value + 1] - 1 : j.textSize - 1;  // its NUL
    if (m.start + m.length <= valueEnd) {
      c.scanPos = static_cast<uint16_t>(j.valuePos[value] + (m.start - at[value]));
      c.scanLength = static_cast<uint16_t>(m.length);
      return;
    }
    if (matchByValue(c, t, hitRecord)) return;  // the match took a NUL: this record by its values
    rec = hitRecord + 1;
  }
  c.scanPos = noHit;
}

}  // namespace

void prepareRegexTerms(SearchTerms& t) {
  const Regex& r = *t.regex->regex1;
  t.scan2.length = 0;
  t.scan1.length = 0;
  if (!regexLiteral(r).empty()) preparePattern(regexLiteral(r), regexLiteralFolded(r), t.scan1, &regexFold(r));
}

void scanRegexNext(BlockCursor& c, const SearchTerms& t) {
  const RegexTerms& rx = *t.regex;
  const auto length = static_cast<size_t>(t.recordLength);
  const bool fresh = c.scanPos == noHit;
  size_t at = fresh ? 0 : (c.scanPos / length + 1) * length;  // the next record's start
  c.scanPos = noHit;
  if (t.scan1.length == 0 && regexJoins(*rx.regex1)) return scanJoined(c, t, at / length, fresh);
  while (at < c.fill) {
    if (t.scan1.length > 0) {  // the literal first
      const uint16_t p = findPrepared(c.bytes, c.fill, at, t.scan1, c.fill - at);
      if (p == noHit) return;
      at = p / length * length;
    }
    RegexMatch m;
    if (matchRecord(*rx.regex1, c.bytes + at, std::min(length, c.fill - at), rx.spans, m)) {
      c.scanPos = static_cast<uint16_t>(at + m.start);
      c.scanLength = static_cast<uint16_t>(m.length);
      return;
    }
    at += length;
  }
}

Verdict examineRegex(BlockCursor& c, const SearchTerms& t, WalkMarks& m) {
  const int64_t offset = c.start + static_cast<int64_t>(c.scanPos);
  markOccurrence(offset, t.recordLength, m);
  m.hit1Length = c.scanLength;
  const auto length = static_cast<size_t>(t.recordLength);
  const size_t r0 = c.scanPos / length * length;
  const int64_t record = offset / t.recordLength + 1;
  if (record <= t.lastRecord && !(t.skipDeleted && table::isDeleted(c.bytes[r0]))) {
    if (t.regex->regex2 == nullptr) return Verdict::hit;
    RegexMatch q;
    if (matchRecord(*t.regex->regex2, c.bytes + r0, std::min(length, c.fill - r0), t.regex->spans, q)) {
      m.hit2Offset = c.start + static_cast<int64_t>(r0 + q.start);
      m.hit2Length = static_cast<int32_t>(q.length);
      return Verdict::hit;
    }
  }
  return m.hit1Offset > t.endOffset ? Verdict::failed : Verdict::rejected;
}

}  // namespace search
