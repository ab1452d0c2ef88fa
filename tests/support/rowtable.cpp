/*
 * Assembles the fixed six-row table by joining each record's fields as raw bytes, then patches the
 * header for what makeTable is not told.
 */
#include "support/rowtable.h"

#include "support/dbf.h"

namespace testrows {
namespace {

// Gives four bytes, lowest first; -3 cast to unsigned becomes FD FF FF FF.
std::string le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::string peopleTable() {
  // The length is explicit because a plain literal of NULs would make an empty string; the closing
  // '\0' of a row is a char for the same reason.
  const std::string noMemo(4, '\0');
  std::string image = testdbf::makeTable(
      {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}, {"PAID", 'L', 1}, {"COUNT", 'I', 4},
       {"NOTES", 'M', 4}, {"_NullFlags", '0', 1}},
      {
          std::string("Smith     ") + "  100.00" + "19850315" + "T" + le32(5) + le32(7) + '\0',
          std::string("smith jr  ") + "   50.50" + "19900101" + "F" + le32(0) + noMemo + '\x01',
          std::string("          ") + "        " + "        " + " " + le32(0) + noMemo + '\0',
          std::string("Adams     ") + "  250.00" + "19951231" + "T" + le32(static_cast<uint32_t>(-3)) + noMemo + '\0',
          std::string("SMITH     ") + "   100.0" + "19891231" + "?" + le32(7) + noMemo + '\0',
          std::string("O'Brien   ") + "   -1.00" + "20000229" + "F" + le32(1) + noMemo + '\0',
      });
  image[0] = 0x30;
  // Byte 18 of the fifth 32-byte field descriptor, after the 32-byte file header, holds the
  // field's flags.
  image[32 + 4 * 32 + 18] = 0x02;  // COUNT may be .NULL.
  return image;
}

}  // namespace testrows
