// The table header and its field descriptors, read once per table from the start
// of the file through a byte stream.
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
};

struct FieldDesc {
  std::string fieldName;     // the name as stored, cut before its first NUL (at most 10)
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

// Reads the header of `path` into the table's TableInfo and field table. A file
// that cannot be opened or read is a fatal error; a short file reads as 26s.
// The descriptor loop runs while 35 + 32 * (n - 1) < headerLength and stops early
// at a descriptor whose first byte is the terminator 13, or after maxFields.
// fileRecords is measured from the file's size as it is now: the bytes after the
// header, less a final 0x1A, divided by recordLength (0 when that is 0).
void readTableHeader(const std::string& path);

// The last header read.
const TableInfo& tableInfo();

// Field k, 1 <= k <= fieldCount.
const FieldDesc& field(int k);

// E(k): the record byte position of field k's last byte, the sum of the widths of
// fields 1 to k (E(0) = 0). 0 <= k <= fieldCount.
int32_t fieldEnd(int k);

// The records the table holds: recordCount capped at fileRecords (when measured).
// Records after them are left out everywhere (views, search, printing), and this
// is the count the status lines and the printer show.
int64_t recordsHeld();

// recordsHeld() as a record number: at most maxRecordNumber. Moving, the goto
// dialog, the search range and printing never go past it.
int32_t recordLimit();

// True when the header's record count and the records the file holds differ
// (fileRecords measured, recordLength above 0).
bool countsDisagree();

// True when the table has records the viewer can show: a record length above 0
// and recordsHeld() above 0.
bool hasRecords();

// For tests: replaces the table's header as if it had been read (fileRecords as
// `info` gives it).
void setHeaderForTest(const TableInfo& info, const FieldDesc* fields, int count);

}  // namespace table
