#include "table/tablecheck.h"

#include <algorithm>
#include <cstdio>

namespace table {
namespace {

constexpr size_t headerBytes = 32;      // the fixed part of the header
constexpr size_t descriptorBytes = 32;  // one field descriptor
constexpr size_t nameBytes = 11;        // a descriptor's name, NUL-padded
constexpr size_t typeAt = 11;           // a descriptor's type byte
constexpr size_t widthAt = 16;          // a descriptor's width byte
constexpr unsigned char terminator = 0x0D;
constexpr size_t memoHeaderBytes = 512;  // block 0 of a memo file

bool printableType(unsigned char b) { return b > 0x20 && b < 0x7F; }

std::string hexByte(unsigned b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b & 0xFFu);
  return text;
}

// The descriptors of a header whose version byte no writer uses: each must
// look like one and the list must end as a table's does.
bool descriptorsFit(const unsigned char* bytes, size_t n) {
  const size_t headerLength = bytes[8] | static_cast<size_t>(bytes[9]) << 8;
  const size_t recordLength = bytes[10] | static_cast<size_t>(bytes[11]) << 8;
  const size_t end = std::min(n, headerLength);
  size_t widths = 1;  // the deletion flag
  size_t count = 0;
  size_t at = headerBytes;
  for (; at + descriptorBytes <= end; at += descriptorBytes, ++count) {
    const unsigned char* d = bytes + at;
    if (d[0] == terminator) break;
    if (!printableType(d[typeAt])) return false;
    if (std::find(d, d + nameBytes, 0) == d + nameBytes) return false;
    widths += d[widthAt];
  }
  const bool terminated = at < n && bytes[at] == terminator;
  // The header length of exactly these descriptors (and Visual FoxPro's
  // 263-byte backlink after them) counts as their end too.
  const size_t ownLength = headerBytes + descriptorBytes * count + 1;
  const bool sized = headerLength == ownLength || headerLength == ownLength + 263;
  return count > 0 && (terminated || sized || widths == recordLength);
}

}  // namespace

bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x02:  // FoxBASE
    case 0x03:  // dBASE III, IV, 5, FoxPro without memo
    case 0x04:  // dBASE 7
    case 0x05:  // dBASE 5
    case 0x07:  // dBASE III with a VISUAL OBJECTS memo
    case 0x30: case 0x31: case 0x32:  // Visual FoxPro
    case 0x43: case 0x63:  // dBASE IV SQL
    case 0x7B:  // dBASE IV with memo
    case 0x83:  // dBASE III with memo
    case 0x87:  // dBASE III with a VISUAL OBJECTS memo
    case 0x8B:  // dBASE IV with memo
    case 0x8C:  // dBASE 7 with memo
    case 0x8E:  // dBASE IV with SQL table
    case 0xB3: case 0xCB:  // dBASE IV SQL with memo
    case 0xE5:  // Clipper SIX with memo
    case 0xF5:  // FoxPro 2 with memo
    case 0xFB:  // FoxBASE with memo
      return true;
    default:
      return false;
  }
}

std::string notATableReason(const unsigned char* bytes, size_t n, int64_t fileSize) {
  if (fileSize <= 0 || n == 0) return "empty file";
  if (n < headerBytes) return "only " + std::to_string(fileSize) + (fileSize == 1 ? " byte" : " bytes");
  if (!knownVersion(bytes[0])) return descriptorsFit(bytes, n) ? std::string() : "first byte " + hexByte(bytes[0]);
  // A known version byte: one of the first descriptors (within the first 512
  // bytes, where a memo file's header block holds zeros) with a printable name
  // or type byte, or a terminator where a descriptor would start, is enough.
  for (size_t at = headerBytes; at + descriptorBytes <= std::min<size_t>(n, memoHeaderBytes); at += descriptorBytes) {
    if (bytes[at] == terminator || printableType(bytes[at]) || printableType(bytes[at + typeAt])) return {};
  }
  if (n > headerBytes && n < headerBytes + descriptorBytes && bytes[headerBytes] == terminator) return {};
  return "no field descriptors";
}

std::string notATableLine(const std::string& reason) { return "not a dBASE table (" + reason + ")"; }

}  // namespace table
