/*
 * Turns typed columns and values into SQL text for two dialects. The functions append to the
 * caller's string or return a new one, and share no state. A table definition quotes each column
 * name and maps its type; a row passes its values one by one to appendLiteral, which goes by the
 * value's kind and looks at the column's type where the two may disagree.
 */
#include "print/export_sql.h"

#include <charconv>
#include <cmath>

namespace sqltext {
namespace {

// This module keeps no state.

using fieldtypes::SqlType;

void appendDouble(std::string& out, double x, Dialect dialect) {
  if (std::isnan(x)) {
    out += dialect == Dialect::postgres ? "'NaN'" : "NULL";
    return;
  }
  if (std::isinf(x)) {
    // An infinity has no plain numeric literal in SQLite; 9e999 is beyond the range of a double
    // and is read back as infinity.
    if (dialect == Dialect::postgres)
      out += x > 0 ? "'Infinity'" : "'-Infinity'";
    else
      out += x > 0 ? "9e999" : "-9e999";
    return;
  }
  // Without a precision, to_chars gives the shortest text that reads back as the same double, so
  // 0.1 gives "0.1". That is at most 24 characters, so the buffer cannot run out.
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, x);
  out.append(text, r.ptr);
}

void appendString(std::string& out, const std::string& s) {
  out += '\'';
  for (const char c : s) {
    if (c == '\0') continue;
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

void appendHex(std::string& out, const std::string& bytes) {
  static const char hex[] = "0123456789abcdef";
  for (const char ch : bytes) {
    // Through a signed char, a byte from 0x80 up would give a negative table index.
    const auto b = static_cast<unsigned char>(ch);
    out += hex[b >> 4];
    out += hex[b & 15];
  }
}

// True for "-1234.5678" and the like: an exact decimal that is a literal as it is.
bool plainDecimal(const std::string& s) {
  // A lone "-" or "." has no digit and fails, as do "1e5" and "+5"; "5." and ".5" pass.
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') digit = true;
    else if (s[i] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

}  // namespace

std::string identifier(const std::string& name) {
  std::string s = "\"";
  for (const char c : name) {
    if (c == '\0') continue;
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

std::string columnType(const typed::Column& c, Dialect dialect) {
  const bool pg = dialect == Dialect::postgres;
  switch (c.type) {
    case SqlType::integer:
      // Eighteen nines fit in 64 bits, but nineteen do not (the limit is about 9.22e18), so a
      // wider field needs NUMERIC.
      if (pg && c.wholeDigits > 18) return "NUMERIC";
      return pg ? "BIGINT" : "INTEGER";
    case SqlType::logical: return "INTEGER";
    case SqlType::real: return pg ? "DOUBLE PRECISION" : "REAL";
    case SqlType::numeric: return "NUMERIC";
    case SqlType::blob: return pg ? "BYTEA" : "BLOB";
    case SqlType::text:
    case SqlType::byDecimals: break;
  }
  return "TEXT";
}

std::string createTable(const std::string& table, const typed::Layout& layout, Dialect dialect) {
  std::string s = "CREATE TABLE " + identifier(table) + " (";
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    const typed::Column& c = layout.columns[i];
    s += (i ? ",\n  " : "\n  ") + identifier(c.name) + " " + columnType(c, dialect);
  }
  return s + "\n);\n";
}

void appendLiteral(std::string& out, const typed::Value& v, const typed::Column& c, Dialect dialect) {
  switch (v.kind) {
    case typed::Kind::null:
      out += "NULL";
      return;
    case typed::Kind::integer:
      out += std::to_string(v.integer);
      return;
    case typed::Kind::real:
      appendDouble(out, v.real, dialect);
      return;
    case typed::Kind::text:
      // A number field whose bytes are no number arrives here as text; PostgreSQL would refuse
      // such a string in a typed column and the whole statement with it.
      if (dialect == Dialect::postgres && (c.type == SqlType::integer || c.type == SqlType::real ||
                                           c.type == SqlType::logical || c.type == SqlType::blob)) {
        out += "NULL";
        return;
      }
      // Written unquoted from its stored digits, the decimal stays exact because it does not pass
      // through a double.
      if (c.type == SqlType::numeric && plainDecimal(v.bytes)) {
        out += v.bytes;
        return;
      }
      appendString(out, v.bytes);
      return;
    case typed::Kind::bytes:
      if (dialect == Dialect::postgres) {
        out += "'\\x";
        appendHex(out, v.bytes);
        out += "'";
      } else {
        out += "X'";
        appendHex(out, v.bytes);
        out += "'";
      }
      return;
  }
}

// Values and layout columns are matched by position, so the layout must have at least as many
// columns as there are values.
void appendRow(std::string& out, const std::vector<typed::Value>& values, const typed::Layout& layout,
               Dialect dialect) {
  out += '(';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    appendLiteral(out, values[i], layout.columns[i], dialect);
  }
  out += ')';
}

}  // namespace sqltext
