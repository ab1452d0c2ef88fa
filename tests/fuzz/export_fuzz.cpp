// The export target: a table and its memo file (laid out as writeTableAndMemo
// reads them) exported in one of the formats, in one of the code pages. Every
// line must end with its line end, be valid UTF-8 and parse back into as many
// values as the CSV header has columns: RFC 4180 for CSV, tab-separated values
// with only \t \r \n \\ escapes for TSV, one JSON object of plain values for JSON
// Lines. For a terminal no control byte is written but separators and line ends.
//
// Flags byte: bit 0 the memo file is a .fpt; bits 1-2 csv, tsv, jsonl, csv;
// bit 3 CR LF; bit 4 the _deleted column; bit 5 for a terminal; bits 6-7 the
// code page 437, 1252, utf-8 or 932 (which stays chosen afterwards).
// The same records as typed SQL values: one per column, every text valid UTF-8,
// every row of literals valid UTF-8 in both dialects.
#include <cctype>
#include <cstdio>

#include "fuzz/fuzz.h"
#include "platform/codepage.h"
#include "print/export.h"
#include "print/export_sql.h"
#include "print/export_typed.h"
#include "support/dbf.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/table.h"

namespace fuzz {
namespace {

table::Table tb;  // the table under test
exporter::Job J;  // its export

// Parses one CSV record from `s` at `i`; the number of values, or -1 when the
// bytes are no RFC 4180 record ended by `lineEnd`.
int csvValues(const std::string& s, const std::string& lineEnd) {
  size_t i = 0;
  int values = 0;
  for (;;) {
    ++values;
    if (i < s.size() && s[i] == '"') {
      for (++i;; ++i) {
        if (i >= s.size()) return -1;
        if (s[i] != '"') continue;
        if (i + 1 < s.size() && s[i + 1] == '"') {
          ++i;
          continue;
        }
        ++i;
        break;
      }
    } else {
      while (i < s.size() && s[i] != ',' && s[i] != '"' && s[i] != '\r' && s[i] != '\n') ++i;
    }
    if (i < s.size() && s[i] == ',') {
      ++i;
      continue;
    }
    return s.compare(i, std::string::npos, lineEnd) == 0 ? values : -1;
  }
}

// The same for TSV.
int tsvValues(const std::string& s, const std::string& lineEnd) {
  if (s.size() < lineEnd.size() || s.compare(s.size() - lineEnd.size(), lineEnd.size(), lineEnd) != 0) return -1;
  const std::string body = s.substr(0, s.size() - lineEnd.size());
  int values = 1;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' || body[i] == '\n') return -1;
    if (body[i] == '\t') ++values;
    if (body[i] == '\\') {
      if (i + 1 >= body.size() || std::string_view("trn\\").find(body[i + 1]) == std::string_view::npos) return -1;
      ++i;
    }
  }
  return values;
}

// A small JSON reader for one object of strings, numbers, true, false and null.
struct Json {
  const std::string& s;  // the text
  size_t i = 0;          // the next byte
  bool at(char c) const { return i < s.size() && s[i] == c; }
  bool literal(std::string_view word) {
    if (s.compare(i, word.size(), word) != 0) return false;
    i += word.size();
    return true;
  }
  bool string() {
    if (!at('"')) return false;
    for (++i; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x20) return false;
      if (c == '"') return ++i, true;
      if (c != '\\') continue;
      if (++i >= s.size()) return false;
      if (s[i] == 'u') {
        for (int k = 0; k < 4; ++k)
          if (++i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(s[i]) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool digits() {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  }
  bool number() {
    if (at('-')) ++i;
    if (at('0'))
      ++i;
    else if (!digits())
      return false;
    if (at('.') && (++i, !digits())) return false;
    if (at('e') || at('E')) {
      ++i;
      if (at('+') || at('-')) ++i;
      if (!digits()) return false;
    }
    return true;
  }
  bool value() { return string() || literal("true") || literal("false") || literal("null") || number(); }
  // The members of the object, -1 when it is none.
  int object() {
    if (!literal("{")) return -1;
    int members = 0;
    if (literal("}")) return 0;
    for (;;) {
      if (!string() || !literal(":") || !value()) return -1;
      ++members;
      if (literal("}")) return members;
      if (!literal(",")) return -1;
    }
  }
};

int jsonValues(const std::string& s, const std::string& lineEnd) {
  Json j{s};
  const int members = j.object();
  return s.compare(j.i, std::string::npos, lineEnd) == 0 ? members : -1;
}

// Control bytes other than tab (in TSV), CR and LF.
bool holdsControls(const std::string& s, bool tabs) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b == 0x7F) && b != '\r' && b != '\n' && !(tabs && b == '\t')) return true;
  }
  return false;
}

}  // namespace

void exportFormatter(const uint8_t* data, size_t size) {
  const TableAndMemo t = writeTableAndMemo(data, size);
  const exporter::Format formats[] = {exporter::Format::csv, exporter::Format::tsv, exporter::Format::jsonl,
                                      exporter::Format::csv};
  exporter::Settings settings;
  settings.format = formats[(t.flags >> 1) & 3];
  settings.crlf = t.flags & 8;
  settings.withDeleted = t.flags & 16;
  settings.forTerminal = t.flags & 32;
  const char* pages[] = {"437", "1252", "utf-8", "932"};
  std::string error;
  if (codepage::activeName() != pages[t.flags >> 6])
    check(codepage::select(pages[t.flags >> 6], error), "a code page would not be chosen");

  table::readTableHeader(tb, t.path);
  const table::TableInfo& info = tb.tableInfo();
  memo::openMemoForTable(tb.memo, t.path, info.version);
  exporter::Settings csv = settings;
  csv.format = exporter::Format::csv;
  exporter::prepare(J, tb, csv);
  const std::string lineEnd = settings.crlf ? "\r\n" : "\n";
  // Every column has a name, so a header line of no name is a table without
  // columns: one empty value in CSV and TSV, an empty object in JSON.
  const bool noColumns = exporter::headerLine(J) == lineEnd;
  const int csvColumns = csvValues(exporter::headerLine(J), lineEnd);
  check(csvColumns >= 1, "the CSV header is no CSV record");

  exporter::prepare(J, tb, settings);
  const int columns = settings.format == exporter::Format::jsonl && noColumns ? 0 : csvColumns;
  const bool tsv = settings.format == exporter::Format::tsv;
  const auto parse = [&](const std::string& line) {
    check(validUtf8(line, true), "an exported line is not valid UTF-8");
    if (settings.forTerminal) check(!holdsControls(line, tsv), "a control byte exported for a terminal");
    const int values = settings.format == exporter::Format::csv ? csvValues(line, lineEnd)
                       : tsv                                    ? tsvValues(line, lineEnd)
                                                                : jsonValues(line, lineEnd);
    check(values == columns, "an exported line does not parse into the header's columns");
  };
  if (settings.format != exporter::Format::jsonl) parse(exporter::headerLine(J));
  const std::string file = testdbf::readFile(t.path);
  typed::Layout layout = typed::layoutOf(tb, settings.withDeleted);
  check(validUtf8(sqltext::createTable("t", layout, sqltext::Dialect::postgres), true), "CREATE TABLE is not UTF-8");
  const int64_t records = info.recordLength == 0 ? 0 : std::min<int64_t>(tb.recordsHeld(), 64);
  for (int64_t r = 0; r < records; ++r) {
    const size_t at = info.headerLength + static_cast<size_t>(r) * info.recordLength;
    const std::string record = at < file.size() ? file.substr(at, info.recordLength) : std::string();
    parse(exporter::recordLine(J, reinterpret_cast<const unsigned char*>(record.data()), record.size()));
    parse(exporter::recordLine(J, reinterpret_cast<const unsigned char*>(record.data()), record.size() / 2));
    std::vector<typed::Value> values;
    for (const size_t n : {record.size(), record.size() / 2}) {
      int64_t unread = 0;
      typed::recordValues(layout, reinterpret_cast<const unsigned char*>(record.data()), n, values, unread);
      check(values.size() == layout.columns.size(), "typed values do not match the columns");
      for (const typed::Value& v : values)
        if (v.kind == typed::Kind::text) check(validUtf8(v.bytes, true), "a typed text is not valid UTF-8");
      for (const sqltext::Dialect d : {sqltext::Dialect::sqlite, sqltext::Dialect::postgres}) {
        std::string row;
        sqltext::appendRow(row, values, layout, d);
        check(validUtf8(row, true), "an SQL row is not valid UTF-8");
      }
    }
  }
  memo::closeMemoFile(tb.memo);
}

}  // namespace fuzz
