#include "table/values.h"

#include <gtest/gtest.h>

namespace {

// Bytes from hexadecimal digits: "0A1B" is {0x0A, 0x1B}.
std::vector<uint8_t> hex(const std::string& digits) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> text(const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); }

TEST(Values, LastUpdateYearIsRecentBelow80) {
  struct Case {
    int yy, mm, dd;
    const char* text;
  } cases[] = {
      {95, 7, 4, "07-04-1995"},  {124, 7, 4, "07-04-2024"}, {5, 7, 4, "07-04-2005"},
      {255, 12, 31, "12-31-2155"}, {0, 1, 1, "01-01-2000"},  {79, 1, 1, "01-01-2079"},
      {80, 1, 1, "01-01-1980"},  {116, 10, 26, "10-26-2016"}, {3, 4, 4, "04-04-2003"},
      {99, 100, 1, "100-01-199"},  // a month of 100 takes three characters; cut to 10
  };
  for (const Case& c : cases)
    EXPECT_EQ(values::lastUpdateText(static_cast<uint8_t>(c.yy), static_cast<uint8_t>(c.mm),
                                     static_cast<uint8_t>(c.dd)),
              c.text)
        << c.yy;
}

TEST(Values, TypeWordsAreTwelveCharacters) {
  struct Case {
    uint8_t type, version;
    const char* word;
  } cases[] = {
      {'C', 3, "Character   "}, {'N', 3, "Numeric     "}, {'F', 3, "Float       "},
      {'D', 3, "Date        "}, {'L', 3, "Logical     "}, {'M', 3, "Memo        "},
      {'I', 0x30, "Integer     "}, {'B', 0x30, "Double      "}, {'B', 0x31, "Double      "},
      {'B', 0x32, "Double      "}, {'B', 0x03, "Binary      "}, {'B', 0x8C, "Binary      "},
      {'Y', 0x30, "Currency    "}, {'T', 0x30, "DateTime    "}, {'@', 0x8C, "Timestamp   "},
      {'+', 0x8C, "AutoInc     "}, {'O', 0x8C, "Double      "}, {'G', 0x30, "General     "},
      {'P', 0xF5, "Picture     "}, {'V', 0x32, "Varchar     "}, {'Q', 0x32, "Varbinary   "},
      {'W', 0x30, "Blob        "}, {'0', 0x30, "NullFlags   "}, {'X', 3, "Type X      "},
      {'c', 3, "Type c      "}, {0x1F, 3, "Type 0x1F   "}, {0x7F, 3, "Type 0x7F   "},
      {0x00, 3, "Type 0x00   "}, {0xB3, 3, "Type 0xB3   "}, {' ', 3, "Type        "},
  };
  for (const Case& c : cases) EXPECT_EQ(values::typeWord(c.type, c.version), c.word) << c.type;
  EXPECT_TRUE(values::hasDecimals('N', 3));
  EXPECT_TRUE(values::hasDecimals('F', 3));
  EXPECT_TRUE(values::hasDecimals('B', 0x30));
  EXPECT_FALSE(values::hasDecimals('B', 0x03));
  EXPECT_FALSE(values::hasDecimals('C', 0x30));
  EXPECT_FALSE(values::hasDecimals('Y', 0x30));
}

// Bytes in, shown text out. The Visual FoxPro rows (I, B, Y, T) are values that
// python3-dbfread 2.0.7 decodes from the same bytes; the dBASE 7 rows (I, +, O, @)
// are values that tables written by dBASE 7 hold.
TEST(Values, EachStoredFormDecodes) {
  struct Case {
    uint8_t type, version, decimals;
    const char* bytes;  // hexadecimal
    const char* shown;
  } cases[] = {
      // I, Visual FoxPro: signed little-endian.
      {'I', 0x30, 0, "00000000", "0"},
      {'I', 0x30, 0, "FFFFFFFF", "-1"},
      {'I', 0x30, 0, "00000080", "-2147483648"},
      {'I', 0x30, 0, "FFFFFF7F", "2147483647"},
      {'I', 0x30, 0, "39300000", "12345"},
      {'I', 0x03, 0, "39300000", "12345"},  // any table but dBASE 7
      // I and + in dBASE 7: big-endian, top bit flipped; all zero is blank.
      {'I', 0x04, 0, "80000001", "1"},
      {'I', 0x8C, 0, "7FFFFFFF", "-1"},
      {'I', 0x8C, 0, "80000000", "0"},
      {'I', 0x8C, 0, "804C4B40", "5000000"},
      {'I', 0x8C, 0, "7FB3B4C0", "-5000000"},
      {'I', 0x8C, 0, "FFFFFFFF", "2147483647"},
      {'I', 0x8C, 0, "00000001", "-2147483647"},
      {'I', 0x8C, 0, "00000000", ""},
      {'+', 0x8C, 0, "80000002", "2"},
      {'+', 0x30, 0, "80000002", "2"},  // + is dBASE 7's wherever it stands
      // B, Visual FoxPro: little-endian double with the field's decimals.
      {'B', 0x30, 2, "000000000000F83F", "1.50"},
      {'B', 0x31, 3, "9A9999999999B9BF", "-0.100"},
      {'B', 0x32, 0, "408CB5781DAF1544", "100000000000000000000"},
      {'B', 0x30, 2, "14AE47E17A14F03F", "1.00"},  // 1.005 is stored just below it
      {'B', 0x30, 1, "000000000000F87F", "nan"},
      {'B', 0x30, 0, "000000000000F0FF", "-inf"},
      {'B', 0x03, 0, "000000000000F83F", "[BINARY]"},
      // O, dBASE 7 double: set top bit cleared, else all bits inverted.
      {'O', 0x8C, 0, "C022000000000000", "9"},
      {'O', 0x8C, 0, "3F97033333333332", "-199.9"},
      {'O', 0x8C, 0, "3FAD5FFFFFFFFFFF", "-74.5"},
      {'O', 0x8C, 0, "8000000000000000", "0"},
      {'O', 0x8C, 0, "C0538CCCCCCCCCCD", "78.2"},
      {'O', 0x8C, 0, "0000000000000000", ""},
      // Y: 1/10,000 units, little-endian, four decimals.
      {'Y', 0x30, 0, "1027000000000000", "1.0000"},
      {'Y', 0x30, 0, "FFFFFFFFFFFFFFFF", "-0.0001"},
      {'Y', 0x30, 0, "0000000000000080", "-922337203685477.5808"},
      {'Y', 0x30, 0, "15CD5B0700000000", "12345.6789"},
      {'Y', 0x30, 0, "0000000000000000", "0.0000"},
      // T: Julian day and milliseconds of the day, little-endian.
      {'T', 0x30, 0, "8C3D250000000000", "1970/01/01 00:00:00"},
      {'T', 0x30, 0, "588025008029B302", "2016/10/26 12:34:56"},
      {'T', 0x30, 0, "0000000000000000", ""},
      {'T', 0x30, 0, "0000000005000000", ""},  // day 0: no date, whatever the time
      {'T', 0x30, 0, "5968250000000000", "2000/01/01 00:00:00"},
      {'T', 0x30, 0, "59682500FF5B2605", "2000/01/01 23:59:59"},  // 999 ms are no second
      {'T', 0x30, 0, "59682500005C2605", "2000/01/02 00:00:00"},  // a whole day of milliseconds
      {'T', 0x30, 0, "52441A0000000000", "0001/01/01 00:00:00"},
      {'T', 0x30, 0, "2CFE5100FF5B2605", "9999/12/31 23:59:59"},
      {'T', 0x30, 0, "2DFE510000000000", "2DFE510000000000"},  // year 10000: no date
      {'T', 0x30, 0, "51441A0000000000", "51441A0000000000"},  // before the year 1
      // @: dBASE 7 timestamp, big-endian double of milliseconds.
      {'@', 0x8C, 0, "42CC418BA99A0000", "1970/01/01 00:00:00"},
      {'@', 0x8C, 0, "42CCF9BDCAA9D000", "2020/02/20 20:20:20"},
      {'@', 0x8C, 0, "42C9D1045F8E6400", "1800/01/01 01:01:01"},
      {'@', 0x8C, 0, "42C6F5F34E660000", "1601/01/01 00:00:00"},
      {'@', 0x8C, 0, "0000000000000000", ""},
      {'@', 0x8C, 0, "C2CC418BA99A0000", "C2CC418BA99A0000"},  // negative: no date
      // Placeholders and hexadecimal.
      {'G', 0x30, 0, "01000000", "[GENERAL]"},
      {'P', 0xF5, 0, "31202020", "[PICTURE]"},
      {'W', 0x30, 0, "01000000", "[BLOB]"},
      {'M', 0x83, 0, "2020202031", "[MEMO]"},
      {'Q', 0x32, 0, "00FF1B0A", "00FF1B0A"},
      {'0', 0x30, 0, "05", "05"},
      {'X', 0x03, 0, "41", ""},
  };
  for (const Case& c : cases) {
    table::FieldDesc d;
    d.fieldType = c.type;
    d.fieldDecimals = c.decimals;
    const std::vector<uint8_t> b = hex(c.bytes);
    d.fieldWidth = static_cast<uint8_t>(b.size());
    const values::FieldValue v = values::decodeField(d, c.version, b.data(), b.size());
    EXPECT_FALSE(v.asStored) << c.type << " " << c.bytes;
    EXPECT_EQ(v.text, c.shown) << c.type << " version " << int(c.version) << " bytes " << c.bytes;
  }
}

TEST(Values, WidthsTheFormDoesNotHaveShowHexadecimal) {
  struct Case {
    uint8_t type, version;
    const char* bytes;
  } cases[] = {
      {'I', 0x30, "010203"}, {'I', 0x8C, "0102030405"}, {'+', 0x8C, "01"},
      {'B', 0x30, "01020304"}, {'O', 0x8C, "0102"}, {'Y', 0x30, "010203040506070809"},
      {'T', 0x30, "01020304"}, {'@', 0x8C, ""},
  };
  for (const Case& c : cases) {
    table::FieldDesc d;
    d.fieldType = c.type;
    const std::vector<uint8_t> b = hex(c.bytes);
    EXPECT_EQ(values::decodeField(d, c.version, b.data(), b.size()).text, c.bytes) << c.type;
  }
}

TEST(Values, TextFieldsAndNonDatesStayAsStored) {
  struct Case {
    uint8_t type;
    const char* bytes;
    bool asStored;
    const char* shown;  // when not as stored
  } cases[] = {
      {'C', "Smith", true, ""},         {'N', "  12.50", true, ""},
      {'F', " -1.5e3", true, ""},       {'L', "T", true, ""},
      {'V', "abc", true, ""},           {'D', "20161026", false, "2016/10/26"},
      {'D', "00000000", false, "0000/00/00"},  // digits are shown whatever they hold
      {'D', "NotAYear", true, ""},      {'D', "        ", true, ""},
      {'D', "2016102", true, ""},       {'D', "201610260", true, ""},
  };
  for (const Case& c : cases) {
    table::FieldDesc d;
    d.fieldType = c.type;
    const std::vector<uint8_t> b = text(c.bytes);
    const values::FieldValue v = values::decodeField(d, 0x03, b.data(), b.size());
    EXPECT_EQ(v.asStored, c.asStored) << c.bytes;
    if (!c.asStored) {
      EXPECT_EQ(v.text, c.shown) << c.bytes;
    }
  }
}

TEST(Values, NullBitsFollowFieldOrder) {
  auto field = [](uint8_t type, uint8_t flags) {
    table::FieldDesc d;
    d.fieldType = type;
    d.fieldFlags = flags;
    return d;
  };
  const uint8_t nullable = values::nullableFlag;
  // A nullable Varchar takes a length bit and then its null bit; a plain Varbinary
  // only its length bit; the flags field itself none.
  const std::vector<table::FieldDesc> fields = {
      field('C', 0), field('V', nullable), field('I', nullable), field('Q', 0),
      field('Q', nullable), field('N', nullable), field('0', 0x05)};
  EXPECT_EQ(values::nullBits(fields, 0x30), (std::vector<int>{-1, 1, 2, -1, 5, 6, -1}));
  EXPECT_EQ(values::nullBits(fields, 0x03), (std::vector<int>(7, -1)));

  const std::vector<uint8_t> flags = hex("4180");  // bits 0, 6 and 15
  struct Case {
    int bit;
    bool set;
  } cases[] = {{0, true}, {1, false}, {6, true}, {7, false}, {15, true}, {16, false}, {-1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(values::flagBitSet(flags.data(), flags.size(), c.bit), c.set) << c.bit;
}

}  // namespace
