#include "table/fieldtypes.h"

#include <array>

namespace fieldtypes {
namespace {

// This module keeps no state beyond its constant table.

using values::FieldValue;

FieldValue asStored(const table::FieldDesc&, const uint8_t*, size_t) {
  FieldValue v;
  v.asStored = true;
  return v;
}

FieldValue dateValue(const table::FieldDesc&, const uint8_t* p, size_t n) {
  FieldValue v;
  v.text = values::dateText(p, n);
  v.asStored = v.text.size() == n;  // not a date: the bytes as stored
  return v;
}

FieldValue doubleValue(const table::FieldDesc& d, const uint8_t* p, size_t n) {
  FieldValue v;
  v.text = values::doubleText(p, n, d.fieldDecimals);
  return v;
}

// The shown value is a text made from the bytes alone.
template <std::string (*text)(const uint8_t*, size_t)>
FieldValue textValue(const table::FieldDesc&, const uint8_t* p, size_t n) {
  FieldValue v;
  v.text = text(p, n);
  return v;
}

constexpr Decoder integer = textValue<values::integerText>;
constexpr Decoder dbase7Integer = textValue<values::dbase7IntegerText>;
constexpr Decoder dbase7Double = textValue<values::dbase7DoubleText>;
constexpr Decoder currency = textValue<values::currencyText>;
constexpr Decoder dateTime = textValue<values::dateTimeText>;
constexpr Decoder timestamp = textValue<values::timestampText>;
constexpr Decoder hex = textValue<values::hexText>;
constexpr Decoder isoDateTime = textValue<values::isoDateTimeText>;
constexpr Decoder isoTimestamp = textValue<values::isoTimestampText>;

// A double in the shortest form that reads back as the same double, whatever
// the field's decimals.
FieldValue shortestDouble(const table::FieldDesc&, const uint8_t* p, size_t n) {
  FieldValue v;
  v.text = values::doubleText(p, n, -1);
  return v;
}

using K = ExportKind;
using T = Tables;
using S = SqlType;

// clang-format off
constexpr FieldType rows[] = {
  // letter tables          word         decoder        label        export       memo   number decimals browse export decoder, SQL type
  {'C', T::all,          "Character", asStored,      nullptr,     K::text,     false, false, false, true, nullptr, S::text},
  {'N', T::all,          "Numeric",   asStored,      nullptr,     K::number,   false, true,  true,  true, nullptr, S::byDecimals},
  {'F', T::all,          "Float",     asStored,      nullptr,     K::number,   false, true,  true,  true, nullptr, S::real},
  {'D', T::all,          "Date",      dateValue,     nullptr,     K::date,     false, false, false, true, nullptr, S::text},
  {'L', T::all,          "Logical",   asStored,      nullptr,     K::logical,  false, false, false, true, nullptr, S::logical},
  {'M', T::all,          "Memo",      nullptr,       "[MEMO]",    K::memoText, true,  false, false, true, nullptr, S::text},
  {'I', T::dbase7,       "Integer",   dbase7Integer, nullptr,     K::shown,    false, true,  false, false, nullptr, S::integer},
  {'I', T::all,          "Integer",   integer,       nullptr,     K::shown,    false, true,  false, false, nullptr, S::integer},
  {'B', T::visualFoxPro, "Double",    doubleValue,   nullptr,     K::shown,    false, true,  true,  false, shortestDouble, S::real},
  {'B', T::all,          "Binary",    nullptr,       "[BINARY]",  K::shown,    true,  false, false, false, nullptr, S::blob},
  {'Y', T::all,          "Currency",  currency,      nullptr,     K::shown,    false, true,  false, false, nullptr, S::numeric},
  {'T', T::all,          "DateTime",  dateTime,      nullptr,     K::shown,    false, false, false, false, isoDateTime, S::text},
  {'@', T::all,          "Timestamp", timestamp,     nullptr,     K::shown,    false, false, false, false, isoTimestamp, S::text},
  {'+', T::all,          "AutoInc",   dbase7Integer, nullptr,     K::shown,    false, true,  false, false, nullptr, S::integer},
  {'O', T::all,          "Double",    dbase7Double,  nullptr,     K::shown,    false, true,  false, false, nullptr, S::real},
  {'G', T::all,          "General",   nullptr,       "[GENERAL]", K::shown,    true,  false, false, false, nullptr, S::blob},
  {'P', T::all,          "Picture",   nullptr,       "[PICTURE]", K::shown,    true,  false, false, false, nullptr, S::blob},
  {'V', T::all,          "Varchar",   asStored,      nullptr,     K::text,     false, false, false, false, nullptr, S::text},
  {'Q', T::all,          "Varbinary", hex,           nullptr,     K::shown,    false, false, false, false, nullptr, S::blob},
  {'W', T::all,          "Blob",      nullptr,       "[BLOB]",    K::shown,    false, false, false, false, nullptr, S::blob},
  {'0', T::all,          "NullFlags", hex,           nullptr,     K::shown,    false, false, false, false, nullptr, S::blob},
};
// clang-format on

constexpr FieldType unknown{};  // the row of every other letter

constexpr size_t rowCount = sizeof rows / sizeof rows[0];
static_assert(rowCount < 255, "the index holds row numbers in a byte");

// For each letter, the number of its first row (the rows of a letter follow one
// another), rowCount for a letter without one.
constexpr std::array<uint8_t, 256> firstRows = [] {
  std::array<uint8_t, 256> first{};
  first.fill(static_cast<uint8_t>(rowCount));
  for (size_t i = rowCount; i-- > 0;) first[rows[i].letter] = static_cast<uint8_t>(i);
  return first;
}();

// The rows of a letter follow one another, and only the last of them is for all
// tables (a row after it could never be found).
constexpr bool lettersInOrder() {
  for (size_t i = 0; i < rowCount; ++i) {
    for (size_t j = 0; j + 1 < i; ++j)
      if (rows[j].letter == rows[i].letter && rows[i - 1].letter != rows[i].letter) return false;
    if (i + 1 < rowCount && rows[i + 1].letter == rows[i].letter && rows[i].tables == Tables::all) return false;
  }
  return true;
}
static_assert(lettersInOrder(), "the rows of a letter must follow one another, the one for all tables last");

bool applies(Tables tables, uint8_t version) {
  switch (tables) {
    case Tables::all: return true;
    case Tables::visualFoxPro: return values::isVisualFoxPro(version);
    case Tables::dbase7: return values::isDbase7(version);
  }
  return false;
}

}  // namespace

const FieldType& typeOf(uint8_t letter, uint8_t version) {
  for (size_t i = firstRows[letter]; i < rowCount && rows[i].letter == letter; ++i)
    if (applies(rows[i].tables, version)) return rows[i];
  return unknown;
}

const char* memoLabel(uint8_t letter) {
  for (size_t i = firstRows[letter]; i < rowCount && rows[i].letter == letter; ++i)
    if (rows[i].memo) return rows[i].label;
  return "[MEMO]";
}

}  // namespace fieldtypes
