// SQL text for the export's typed values: identifiers, column types, literals,
// CREATE TABLE and multi-row INSERT statements that sqlite3 and PostgreSQL both
// load (standard quoting: identifiers in double quotes, strings in single
// quotes, each doubled inside; no backslash escapes).
#pragma once

#include <string>
#include <vector>

#include "print/export_typed.h"

namespace sqltext {

enum class Dialect { sqlite, postgres };

// `name` as an SQL identifier: in double quotes, its quotes doubled, NULs left out.
std::string identifier(const std::string& name);

// The column type of `c`: INTEGER, REAL, NUMERIC, TEXT or BLOB for SQLite; for
// PostgreSQL BIGINT (NUMERIC for an N field of more than 18 digits), DOUBLE
// PRECISION, NUMERIC, TEXT and BYTEA.
std::string columnType(const typed::Column& c, Dialect dialect);

// CREATE TABLE `table` with the layout's columns, ";" and a line end included.
std::string createTable(const std::string& table, const typed::Layout& layout, Dialect dialect);

// Appends the literal of `v` for column `c` to `out`: NULL; an integer; a
// double in its shortest round-trip form (an infinity or NaN as the dialect
// takes it); a string (NULs left out); bytes as X'..' (SQLite) or '\x..'
// (PostgreSQL). A text in a PostgreSQL column of a number type (a number field
// that holds no number) is NULL there.
void appendLiteral(std::string& out, const typed::Value& v, const typed::Column& c, Dialect dialect);

// Appends one row "(v1,v2,...)" to `out`.
void appendRow(std::string& out, const std::vector<typed::Value>& values, const typed::Layout& layout,
               Dialect dialect);

}  // namespace sqltext
