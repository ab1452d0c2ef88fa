/*
 * Checks how the bytes of a dBASE or FoxPro record become SQL text for SQLite and PostgreSQL. The
 * tests build a table header in memory, derive a typed layout from it, turn raw record bytes into
 * values with that layout, and compare the SQL text made from the two. The layout has to come from
 * the header set last, because it supplies the column names, types and positions used to read the
 * record. No table file is opened.
 */
#include "print/export_typed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "print/export_sql.h"
#include "table/table.h"
#include "table/values.h"

namespace {

// A table of one field, built in memory.
void useField(table::Table& tb, table::FieldDesc f, uint8_t version) {
  table::TableInfo info;
  info.version = version;
  info.recordCount = 1;
  // 65 is the size of a dBASE header with one field: 32 bytes of fixed header, a 32-byte field
  // descriptor and the one-byte terminator.
  info.headerLength = 65;
  // The extra byte is the deletion mark that precedes the fields in a record.
  info.recordLength = static_cast<uint16_t>(1 + f.fieldWidth);
  table::setHeader(tb, info, &f, 1);
}

// A double's 8 bytes as a Visual FoxPro B field stores them.
std::string doubleBytes(double d) {
  std::string s(8, '\0');
  // The copy keeps the host's byte order, which matches the stored little-endian form on a
  // little-endian machine.
  std::memcpy(s.data(), &d, 8);
  return s;
}

// One field's bytes in; its SQL column type and its literal in each dialect out.
struct Case {
  char type;
  uint8_t decimals;
  uint8_t version;
  // Its length also becomes the field width, so padding counts: the 20-digit N row gets NUMERIC
  // where the 6-byte ones get BIGINT.
  std::string bytes;
  const char* sqliteType;
  const char* postgresType;
  std::string sqlite;    // the literal for SQLite
  std::string postgres;  // the literal for PostgreSQL
};

TEST(ExportTyped, EachTypeAsAColumnAndALiteral) {
  // Where a value does not fit its type, the dialects can differ: "1,5" in an N field stays as
  // quoted text for SQLite but is NULL for PostgreSQL. The Y row holds the little-endian integer
  // 12345678, scaled by 10,000 to 1234.5678. The T row holds day number 2451545, which is
  // 2000-01-01, then 1,800,003 milliseconds, which is 00:30:00.003. Rows containing zero bytes
  // pass an explicit length, since a plain literal would end at the first one.
  const Case cases[] = {
      {'C', 0, 0x03, "it's  ", "TEXT", "TEXT", "'it''s'", "'it''s'"},
      {'C', 0, 0x03, "M\x81ller", "TEXT", "TEXT", "'M\xC3\xBCller'", "'M\xC3\xBCller'"},
      {'C', 0, 0x03, "    ", "TEXT", "TEXT", "''", "''"},
      {'N', 0, 0x03, "  +007", "INTEGER", "BIGINT", "7", "7"},
      {'N', 0, 0x03, "   -42", "INTEGER", "BIGINT", "-42", "-42"},
      {'N', 0, 0x03, "      ", "INTEGER", "BIGINT", "NULL", "NULL"},
      {'N', 0, 0x03, " *****", "INTEGER", "BIGINT", "NULL", "NULL"},
      {'N', 0, 0x03, "  1,5 ", "INTEGER", "BIGINT", "'1,5'", "NULL"},
      {'N', 0, 0x03, "99999999999999999999", "INTEGER", "NUMERIC", "1e+20", "1e+20"},
      {'N', 2, 0x03, "  -.50", "REAL", "DOUBLE PRECISION", "-0.5", "-0.5"},
      {'N', 2, 0x03, " 12.25", "REAL", "DOUBLE PRECISION", "12.25", "12.25"},
      {'F', 0, 0x03, " 1.5E+10", "REAL", "DOUBLE PRECISION", "1.5e+10", "1.5e+10"},
      {'D', 0, 0x03, "20240229", "TEXT", "TEXT", "'2024-02-29'", "'2024-02-29'"},
      {'D', 0, 0x03, "00000000", "TEXT", "TEXT", "NULL", "NULL"},
      {'D', 0, 0x03, "        ", "TEXT", "TEXT", "NULL", "NULL"},
      {'D', 0, 0x03, "20230229", "TEXT", "TEXT", "'20230229'", "'20230229'"},
      {'L', 0, 0x03, "T", "INTEGER", "INTEGER", "1", "1"},
      {'L', 0, 0x03, "n", "INTEGER", "INTEGER", "0", "0"},
      {'L', 0, 0x03, "?", "INTEGER", "INTEGER", "NULL", "NULL"},
      {'I', 0, 0x30, std::string("\xFE\xFF\xFF\xFF", 4), "INTEGER", "BIGINT", "-2", "-2"},
      {'B', 2, 0x30, doubleBytes(3.14159), "REAL", "DOUBLE PRECISION", "3.14159", "3.14159"},
      {'B', 0, 0x30, doubleBytes(1e300), "REAL", "DOUBLE PRECISION", "1e+300", "1e+300"},
      {'B', 0, 0x30, doubleBytes(1.0 / 0.0), "REAL", "DOUBLE PRECISION", "9e999", "'Infinity'"},
      {'Y', 0, 0x30, std::string("\x4E\x61\xBC\0\0\0\0\0", 8), "NUMERIC", "NUMERIC", "1234.5678", "1234.5678"},
      {'T', 0, 0x30, std::string("\x59\x68\x25\0\x43\x77\x1B\0", 8), "TEXT", "TEXT", "'2000-01-01T00:30:00.003'",
       "'2000-01-01T00:30:00.003'"},
      {'T', 0, 0x30, std::string(8, '\0'), "TEXT", "TEXT", "NULL", "NULL"},
      {'Q', 0, 0x30, "\x0A\x1B", "BLOB", "BYTEA", "X'0a1b'", "'\\x0a1b'"},
      {'V', 0, 0x30, "var ", "TEXT", "TEXT", "'var'", "'var'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " [" + c.bytes + "]");
    table::Table tb;
    useField(tb, {"V", static_cast<uint8_t>(c.type), static_cast<uint8_t>(c.bytes.size()), c.decimals}, c.version);
    typed::Layout layout = typed::layoutOf(tb, false);
    // Stops the test here if the count is wrong, since columns[0] is indexed below.
    ASSERT_EQ(layout.columns.size(), 1u);
    EXPECT_EQ(sqltext::columnType(layout.columns[0], sqltext::Dialect::sqlite), c.sqliteType);
    EXPECT_EQ(sqltext::columnType(layout.columns[0], sqltext::Dialect::postgres), c.postgresType);
    // The leading blank is the deletion mark of a live record; the field starts at offset 1.
    const std::string record = " " + c.bytes;
    std::vector<typed::Value> values;
    int64_t unread = 0;
    typed::recordValues(layout, reinterpret_cast<const unsigned char*>(record.data()), record.size(), values, unread);
    ASSERT_EQ(values.size(), 1u);
    std::string sqlite, postgres;
    sqltext::appendLiteral(sqlite, values[0], layout.columns[0], sqltext::Dialect::sqlite);
    sqltext::appendLiteral(postgres, values[0], layout.columns[0], sqltext::Dialect::postgres);
    EXPECT_EQ(sqlite, c.sqlite);
    EXPECT_EQ(postgres, c.postgres);
  }
}

// Names are quoted, unique and decoded; the deleted column comes first; a
// short record reads as blanks; a .NULL. bit is null.
TEST(ExportTyped, NamesDeletedColumnAndNulls) {
  table::Table tb;
  // "name" differs from "NAME" only in case and still gets a suffix. The empty name becomes FIELD4
  // from its place among the table's fields, not counting _deleted.
  table::FieldDesc fields[] = {{"NAME", 'C', 3, 0}, {"name", 'N', 2, 0}, {"A\"B", 'C', 1, 0}, {"", 'C', 1, 0}};
  table::TableInfo info;
  info.version = 0x03;
  // One deletion byte plus widths 3, 2, 1 and 1.
  info.recordLength = 8;
  table::setHeader(tb, info, fields, 4);
  typed::Layout layout = typed::layoutOf(tb, true);
  const std::string create = sqltext::createTable("t\"x", layout, sqltext::Dialect::sqlite);
  EXPECT_EQ(create,
            "CREATE TABLE \"t\"\"x\" (\n  \"_deleted\" INTEGER,\n  \"NAME\" TEXT,\n  \"name_2\" INTEGER,\n"
            "  \"A\"\"B\" TEXT,\n  \"FIELD4\" TEXT\n);\n");
  std::vector<typed::Value> values;
  int64_t unread = 0;
  // The '*' gives _deleted the value 1, and NAME has only two of its three bytes. The missing
  // number becomes NULL, while missing text becomes an empty string.
  const std::string cut = "*ab";
  typed::recordValues(layout, reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), values, unread);
  std::string row;
  sqltext::appendRow(row, values, layout, sqltext::Dialect::sqlite);
  EXPECT_EQ(row, "(1,'ab',NULL,'','')");

  table::FieldDesc nullable{"N", 'N', 3, 0};
  nullable.fieldFlags = values::nullableFlag;
  table::FieldDesc vfp[] = {nullable, {"_NullFlags", '0', 1, 0}};
  info.version = 0x30;
  info.recordLength = 5;
  table::setHeader(tb, info, vfp, 2);
  layout = typed::layoutOf(tb, false);
  // After the deletion byte come "  7" for N and a flags byte with bit 0 set, so N is null
  // although its bytes hold a valid number.
  const std::string record = "   7\x01";
  typed::recordValues(layout, reinterpret_cast<const unsigned char*>(record.data()), record.size(), values, unread);
  EXPECT_EQ(values[0].kind, typed::Kind::null);
  // The flags field stays in the layout as a column of its own.
  EXPECT_EQ(values[1].kind, typed::Kind::bytes);
}

// A layout decodes names and text (values, memo-less fields alike) in the page
// it holds, whatever page is active: tables of different pages at once.
TEST(ExportTyped, TextInTheLayoutsOwnPage) {
  table::Table tb;
  // The table is built once with raw name bytes, so the differing names below come only from the
  // page given to layoutOf.
  useField(tb, {"\x8F\xE0", 'C', 4, 0}, 0x03);
  const struct {
    const char* page;
    std::string name;
    std::string value;
  } cases[] = {
      {"866", "\xD0\x9F\xD1\x80", "'\xD0\x9F\xD1\x80\xD0\xB8'"},
      {"1252", "\xC3\x85\xC3\xA0", "'\xC3\x85\xC3\xA0\xC2\xA8'"},  // 0x8F none: its 437 glyph
      {"437", "\xC3\x85\xCE\xB1", "'\xC3\x85\xCE\xB1\xC2\xBF'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    codepage::Page page;
    std::string error;
    ASSERT_TRUE(codepage::makePage(c.page, page, error)) << error;
    const typed::Layout layout = typed::layoutOf(tb, false, page);
    EXPECT_EQ(layout.columns[0].name, c.name);
    // Three high bytes and a blank fill the width of 4; the trailing blank is dropped from the
    // literal.
    const std::string record = " \x8F\xE0\xA8 ";
    std::vector<typed::Value> values;
    int64_t unread = 0;
    typed::recordValues(layout, reinterpret_cast<const unsigned char*>(record.data()), record.size(), values, unread);
    std::string literal;
    sqltext::appendLiteral(literal, values[0], layout.columns[0], sqltext::Dialect::sqlite);
    EXPECT_EQ(literal, c.value);
  }
}

}  // namespace
