// The table header and its field descriptors as stored: read once per table from
// the start of the file through a byte stream (table/table's readTableHeader).
//
// Layout read (little-endian): byte 0 version, 1-3 YY MM DD of the last update,
// 4-7 record count, 8-9 header length, 10-11 record length (with the deletion
// flag), then 32-byte descriptors from offset 32: name in bytes 0-9, type at 11,
// width at 16, decimals at 17, flags at 18. A file shorter than its header claims
// reads as byte 26 where bytes are missing; no value is tested for plausibility.
#pragma once

#include <cstdint>
#include <string>

namespace table {

// All the descriptors a 65,535-byte header can hold.
constexpr int maxFields = 2047;

// The largest record number the viewer and the search move to.
constexpr int32_t maxRecordNumber = 2147483647;

struct TableInfo {
  uint8_t version = 0;       // the version byte (0x83 dBASE III with memo, 0x30 Visual FoxPro, ...)
  std::string lastUpdate;    // "MM-DD-YYYY", cut to 10 characters (values::lastUpdateText)
  uint32_t recordCount = 0;  // number of records, as stored
  uint16_t headerLength = 0; // bytes before the first record
  uint16_t recordLength = 0; // bytes per record, the deletion flag included
  int fieldCount = 0;        // descriptors read, 0..maxFields
  int nullFlagsField = 0;    // the _NullFlags field (type "0") of a Visual FoxPro table, 0 if none
  int64_t fileRecords = -1;  // whole records the file holds after the header (a final
                             // 0x1A not counted); -1 when not measured (no cap)
  std::string notTable;      // why the file cannot be a table (notATableReason); "" when it can
};

struct FieldDesc {
  std::string fieldName;     // the name as stored, cut before its first NUL (at most 11 bytes)
  uint8_t fieldType = 0;     // the type letter as stored
  uint8_t fieldWidth = 0;    // bytes of the value in the record
  uint8_t fieldDecimals = 0; // decimals; kept for N, F and Visual FoxPro's B only, else 0
  uint8_t fieldFlags = 0;    // descriptor flags (0x02: may be .NULL. in Visual FoxPro)
  int nullBit = -1;          // its .NULL. bit in the _NullFlags field, -1 if none
};

// The deletion flag of a deleted record; a blank marks a live one, and any other
// byte is shown and searched as a live record's.
constexpr unsigned char deletedFlag = '*';

// True when a record's first byte (its deletion flag) marks it deleted.
inline bool isDeleted(unsigned char flag) { return flag == deletedFlag; }

}  // namespace table
