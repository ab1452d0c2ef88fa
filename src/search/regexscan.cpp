// The search's steps over a block of regular expressions.
//
// Why fast. With a literal, the block scanner (at the speed the memory delivers
// the block) passes over every record that lacks it, and only a record that
// holds it is matched; a record is matched at most once per text. Without one,
// every value of every record is matched, the compiled pattern's own start
// tests (its first characters) passing over most of each value; the workers
// match blocks in parallel as they scan them for plain texts.
#include "search/regexscan.h"

#include <algorithm>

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

bool matchRecord(const Regex& r, const unsigned char* record, size_t size, const std::vector<RegexSpan>& spans,
                 RegexMatch& m) {
  for (const RegexSpan& s : spans) {
    size_t from = s.from, to = std::min<size_t>(s.to, size);
    if (from >= to) continue;
    while (to > from && (record[to - 1] == ' ' || record[to - 1] == 0)) --to;
    if (s.numeric)
      while (from < to && record[from] == ' ') ++from;
    if (matchRegex(r, record + from, to - from, m)) {
      m.start += from;
      return true;
    }
  }
  return false;
}

void prepareRegexTerms(SearchTerms& t) {
  const Regex& r = *t.regex->regex1;
  t.scan2.length = 0;
  t.scan1.length = 0;
  if (!regexLiteral(r).empty()) preparePattern(regexLiteral(r), regexLiteralFolded(r), t.scan1);
}

void scanRegexNext(BlockCursor& c, const SearchTerms& t) {
  const RegexTerms& rx = *t.regex;
  const auto length = static_cast<size_t>(t.recordLength);
  size_t at = c.scanPos == noHit ? 0 : (c.scanPos / length + 1) * length;  // the next record's start
  c.scanPos = noHit;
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
