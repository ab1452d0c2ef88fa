// Small dBASE tables made in memory for tests, and temporary files to hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testdbf {

struct FieldSpec {
  std::string name;  // up to 11 bytes; padded with NULs
  char type;         // type letter
  int width;         // field width
  int decimals = 0;  // decimals byte
};

// A dBASE III table: header with the given fields and the 0x0D terminator, then
// the records (each given without its deletion flag, padded or cut to the
// fields' total width; a leading '*' in `deleted` marks it deleted), then 0x1A.
// The header's record count is records.size(), the date is 95-07-04.
std::string makeTable(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                      const std::vector<bool>& deleted = {});

// A table of one record with one field of each type whose value is decoded
// (not a memo), and what the record view and the record form of printing show
// for each field, in field order: `version` 0x30 gives the Visual FoxPro set
// (C N F D L I B Y T V Q W, a nullable I whose _NullFlags bit is set, the
// _NullFlags field, an unknown type), 0x8C the dBASE 7 set (I + O @).
struct TypedTable {
  std::string image;                                        // the table's bytes
  std::vector<std::pair<std::string, std::string>> shown;  // field name, value shown
};
TypedTable everyTypeTable(uint8_t version);

// Writes little-endian numbers into a byte image at an offset.
void putU16(std::string& image, size_t offset, uint16_t v);
void putU32(std::string& image, size_t offset, uint32_t v);

// A fresh directory under the system's temporary directory, removed with its
// contents when the test program ends.
const std::string& tempDir();

// Writes bytes to tempDir()/name and returns the path.
std::string writeFile(const std::string& name, const std::string& bytes);

// A path in tempDir() that no other call has given, named after `stem`.
std::string freshPath(const std::string& stem);

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);

}  // namespace testdbf
