/*
 * Turns a finished field summary into a string and returns it, either as aligned text lines or as
 * one JSON object; nothing is written out here. Both forms leave out the range when the summary
 * has none, and give sum and mean to numbers alone. Text is converted with the code page in force,
 * so the table's own page must be in force before either is called.
 */
#include "app/summary_text.h"

#include <cstdio>

#include "platform/codepage.h"
#include "table/values.h"
#include "print/export.h"

namespace batch {
namespace {

// This module keeps no state.

using exporter::jsonString;

// A value of the summary as JSON: numbers and logicals bare, the rest strings.
std::string jsonValue(const table::Summary& s, const std::string& value) {
  // These go out without quotes or escaping, so the value's text must itself read as JSON.
  if (s.kind == table::ValueKind::number || s.kind == table::ValueKind::logical) return value;
  return jsonString(codepage::toUtf8(value));
}

std::string fieldLabel(const table::Table& t, int f) {
  // Trailing spaces of the type word are cut so that the closing bracket follows it directly.
  std::string word = values::typeWord(t.field(f).fieldType, t.info.version);
  while (!word.empty() && word.back() == ' ') word.pop_back();
  return codepage::toUtf8(t.field(f).fieldName) + " (" + word + ")";
}

std::string share(int64_t count, int64_t rows) {
  char text[32];
  // No rows gives 0.0% instead of a division by zero; 1 of 8 gives " 12.5%", as wide as "100.0%",
  // so the column lines up.
  std::snprintf(text, sizeof text, "%5.1f%%", rows > 0 ? 100.0 * static_cast<double>(count) / static_cast<double>(rows) : 0.0);
  return text;
}

}  // namespace

std::string summaryLines(const table::Table& t, const table::Summary& s) {
  std::string out = "field     " + fieldLabel(t, s.field) + "\n";
  out += "rows      " + std::to_string(s.rows) + "\n";
  out += "blanks    " + std::to_string(s.blanks) + "\n";
  out += "distinct  " + std::string(s.distinctExact ? "" : "at least ") + std::to_string(s.distinct) + "\n";
  if (s.hasRange) {
    out += "min       " + s.min + "\n";
    out += "max       " + s.max + "\n";
    if (s.kind == table::ValueKind::number) {
      out += "sum       " + table::numberText(s.sum) + "\n";
      out += "mean      " + table::numberText(s.mean) + "\n";
    }
  }
  if (!s.top.empty()) {
    out += "top " + std::to_string(s.top.size()) + (s.distinctExact ? "" : " (of the values kept)") + "\n";
    for (const table::ValueCount& v : s.top) {
      char count[32];
      std::snprintf(count, sizeof count, "%12lld", static_cast<long long>(v.count));
      out += std::string(count) + "  " + share(v.count, s.rows) + "  " + codepage::toUtf8(v.value) + "\n";
    }
  }
  return out;
}

std::string summaryJson(const table::Table& t, const table::Summary& s) {
  std::string out = "{\"field\":" + jsonString(codepage::toUtf8(t.field(s.field).fieldName));
  out += ",\"rows\":" + std::to_string(s.rows);
  out += ",\"blanks\":" + std::to_string(s.blanks);
  out += ",\"distinct\":" + std::to_string(s.distinct);
  // Written only when the count is a lower bound; a reader must take a missing key as exact.
  if (!s.distinctExact) out += ",\"distinct_exact\":false";
  out += ",\"top\":[";
  for (size_t i = 0; i < s.top.size(); ++i) {
    if (i > 0) out += ",";
    out += "{\"value\":" + jsonValue(s, s.top[i].value) + ",\"count\":" + std::to_string(s.top[i].count) + "}";
  }
  out += "]";
  if (s.hasRange) {
    out += ",\"min\":" + jsonValue(s, s.min) + ",\"max\":" + jsonValue(s, s.max);
    if (s.kind == table::ValueKind::number)
      out += ",\"sum\":" + table::numberText(s.sum) + ",\"mean\":" + table::numberText(s.mean);
  }
  return out + "}\n";
}

}  // namespace batch
