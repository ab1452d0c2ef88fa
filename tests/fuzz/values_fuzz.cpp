// The values target: one field's bytes through every decoder of stored values.
// Every decoded text must be printable ASCII (a value that is not one of its
// form shows in hexadecimal), type words 12 characters, hexadecimal two digits
// a byte, and the .NULL. bits distinct.
//
// Input: the type letter, the version byte, the decimals, the descriptor flags,
// then the field's bytes. The whole input, 4 bytes a descriptor (type, width,
// flags, decimals), also makes the fields whose .NULL. bits are given out.
#include <set>

#include "fuzz/fuzz.h"
#include "table/values.h"

namespace fuzz {
namespace {

bool printable(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

}  // namespace

void valueDecoding(const uint8_t* data, size_t size) {
  Input in{data, size};
  table::FieldDesc d;
  d.fieldType = takeFront(in);
  const uint8_t version = takeFront(in);
  d.fieldDecimals = takeFront(in);
  d.fieldFlags = takeFront(in);
  const uint8_t* p = in.data;
  const size_t n = in.size;
  d.fieldWidth = static_cast<uint8_t>(std::min<size_t>(n, 255));

  check(values::typeWord(d.fieldType, version).size() == 12, "a type word not 12 characters");
  (void)values::hasDecimals(d.fieldType, version);
  check(values::lastUpdateText(d.fieldType, version, d.fieldDecimals).size() <= 10,
        "a date of last update longer than 10 characters");
  const std::string hex = values::hexText(p, n);
  check(hex.size() == 2 * n && hex.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos,
        "hexadecimal not two digits a byte");
  const std::string texts[] = {values::integerText(p, n),        values::dbase7IntegerText(p, n),
                               values::doubleText(p, n, d.fieldDecimals), values::dbase7DoubleText(p, n),
                               values::currencyText(p, n),       values::dateTimeText(p, n),
                               values::timestampText(p, n)};
  for (const std::string& t : texts) check(printable(t), "a decoded value holds other than printable ASCII");
  (void)values::dateText(p, n);
  const values::FieldValue v = values::decodeField(d, version, p, n);
  check(v.asStored || d.fieldType == 'D' || printable(v.text), "a decoded field holds other than printable ASCII");

  std::vector<table::FieldDesc> fields;
  for (size_t i = 0; i + 4 <= size && fields.size() < table::maxFields; i += 4)
    fields.push_back(table::FieldDesc{"F", data[i], data[i + 1], data[i + 3], data[i + 2]});
  const std::vector<int> bits = values::nullBits(fields, version);
  check(bits.size() == fields.size(), "not one .NULL. bit for each field");
  std::set<int> given;
  for (int b : bits) check(b == -1 || (b >= 0 && given.insert(b).second), "a .NULL. bit given out twice");
  for (int b : {-1, 0, static_cast<int>(d.fieldDecimals), static_cast<int>(8 * n), static_cast<int>(8 * n) - 1})
    (void)values::flagBitSet(p, n, b);
}

}  // namespace fuzz
