// What stored bytes mean: the date of last update, the type words of the field
// types, and the text each stored form of a value is shown as.
//
// Every function here is pure: it looks only at what it is given (no console, no
// table state) and gives a result for any bytes. Bytes that do not hold a value of
// their form (a width the form does not have, a date or time out of range) are
// shown in hexadecimal, so nothing is hidden and nothing is invented.
//
// Stored forms, by type letter (which letter has which form, and what else goes
// with its type, is the field type table's: table/fieldtypes.h):
//   C, N, F, L, V  the bytes as stored
//   D              YYYYMMDD shown as YYYY/MM/DD; anything but 8 digits as stored
//   M              "[MEMO]"
//   I              4 bytes, signed little-endian; in dBASE 7 tables big-endian
//                  with the top bit flipped (so that the bytes sort as numbers)
//   +              4 bytes, as dBASE 7's I
//   B              Visual FoxPro: 8-byte little-endian IEEE double, shown with the
//                  field's decimals; elsewhere a block number: "[BINARY]"
//   O              8-byte dBASE 7 double: big-endian, a set top bit cleared, else
//                  every bit inverted; shown in its shortest exact form
//   Y              8 bytes, signed little-endian in units of 1/10,000; 4 decimals
//   T              4-byte little-endian Julian day, 4-byte little-endian
//                  milliseconds of the day: YYYY/MM/DD HH:MM:SS; day 0 is empty
//   @              dBASE 7 timestamp: 8-byte big-endian IEEE double counting
//                  milliseconds from 0001-01-01 less one day: as T
//   G, P, W        block numbers: "[GENERAL]", "[PICTURE]", "[BLOB]"
//   Q, 0           the bytes in hexadecimal
//   any other      nothing
// In dBASE 7 forms (dBASE 7's I, +, O, @) eight or four zero bytes are the blank
// value, shown empty: no number is stored that way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "table/header.h"

namespace values {

// The descriptor flag of a field that may hold .NULL. (Visual FoxPro).
constexpr uint8_t nullableFlag = 0x02;

// The unsigned number in bytes [p, p + n), n at most 8, least significant byte
// first (littleEndian) or last (bigEndian).
uint64_t littleEndian(const uint8_t* p, size_t n);
uint64_t bigEndian(const uint8_t* p, size_t n);

// Version bytes: Visual FoxPro tables (0x30, 0x31, 0x32) and dBASE 7 tables
// (0x04, 0x8C).
bool isVisualFoxPro(uint8_t version);
bool isDbase7(uint8_t version);

// The date of last update from the header's bytes YY MM DD as MM-DD-YYYY: the year
// is 2000 + YY when YY is below 80, else 1900 + YY (writers store years since 1900
// or the year modulo 100, and no table predates 1980). Month and day are written
// in two digits (three for 100 and more); the text is cut to 10 characters.
std::string lastUpdateText(uint8_t yy, uint8_t mm, uint8_t dd);

// The type word of a type letter, always 12 characters with trailing blanks:
// "Character   ", "Numeric     ", ...; an unknown letter gives "Type X" with the
// letter itself, a byte below 0x20 or above 0x7E "Type 0x1F".
std::string typeWord(uint8_t type, uint8_t version);

// True for the types whose decimals byte means something: N, F, and B in Visual
// FoxPro tables.
bool hasDecimals(uint8_t type, uint8_t version);

// One function per stored form: the bytes [p, p + n) in, the shown text out.
std::string dateText(const uint8_t* p, size_t n);                  // D
std::string integerText(const uint8_t* p, size_t n);               // I (Visual FoxPro)
std::string dbase7IntegerText(const uint8_t* p, size_t n);         // I (dBASE 7), +
std::string doubleText(const uint8_t* p, size_t n, int decimals);  // B (Visual FoxPro)
std::string dbase7DoubleText(const uint8_t* p, size_t n);          // O
std::string currencyText(const uint8_t* p, size_t n);              // Y
std::string dateTimeText(const uint8_t* p, size_t n);              // T
std::string timestampText(const uint8_t* p, size_t n);             // @
// T and @ as ISO 8601, YYYY-MM-DDTHH:MM:SS, with ".mmm" when the milliseconds are
// not zero; empty and hexadecimal where dateTimeText and timestampText give them.
std::string isoDateTimeText(const uint8_t* p, size_t n);           // T
std::string isoTimestampText(const uint8_t* p, size_t n);          // @
std::string hexText(const uint8_t* p, size_t n);                   // Q, 0: "0A1BFF"

// A field's value as the record view and the record form of printing show it.
struct FieldValue {
  bool asStored = false;  // show the field's bytes one for one (hits can be marked on them)
  std::string text;       // otherwise the text to show
};

// The value of a field of descriptor `d` in a table of `version`, from its
// stored bytes [p, p + n) (n is normally d.fieldWidth).
FieldValue decodeField(const table::FieldDesc& d, uint8_t version, const uint8_t* p, size_t n);

// The _NullFlags bit of every field of a Visual FoxPro table. Bits are given out
// in field order from bit 0 of the first byte on: a Varchar or Varbinary field
// takes one for "shorter than its width", then a nullable field one for .NULL.
// (a nullable Varchar takes both, in that order). Result[i] is field i + 1's null
// bit, -1 for a field that cannot be null; other tables get -1 for every field.
std::vector<int> nullBits(std::span<const table::FieldDesc> fields, uint8_t version);

// True when bit `bit` (0 is the low bit of the first byte) of the flag bytes
// [p, p + n) is set; false for a bit outside them or a negative bit.
bool flagBitSet(const uint8_t* p, size_t n, int bit);

}  // namespace values
