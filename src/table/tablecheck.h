// Whether a file can be a dBASE table at all, judged from its first bytes: a
// text file, a picture or a memo file opened by mistake is refused with a
// reason instead of being shown as hundreds of nonsense fields.
//
// The judgement is lenient on purpose: a table whose record count, header
// length, record length or terminator is wrong still passes, as does one with
// a version byte of its own, as long as its field descriptors look like
// descriptors. Only what no table writer produces is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace table {

// True when `version` is a version byte that dBASE (II to 7), FoxBASE, FoxPro
// or Visual FoxPro writes.
bool knownVersion(uint8_t version);

// Why a file whose first `n` bytes are `bytes` (its header and descriptors as
// read, and at least 64 bytes when the file has them) and whose size is
// `fileSize` cannot be a dBASE table,
// or "" when it can be one. Reasons: "empty file"; "only N bytes" (shorter
// than the 32-byte header); "first byte 0xNN" (a version byte no writer uses
// and descriptors that do not look like any); "no field descriptors" (a known
// version byte, yet none of the descriptors within the first 512 bytes has a
// printable first name byte or type byte or starts with the terminator 0x0D). For an unknown version byte every descriptor read (up to the
// terminator or the header length) must have a printable ASCII type byte and a
// NUL in its 11 name bytes, and the descriptors must end in a terminator, fill
// the header length (with Visual FoxPro's backlink) or have widths that add up
// to the record length.
std::string notATableReason(const unsigned char* bytes, size_t n, int64_t fileSize);

// "not a dBASE table (REASON)", the line a refused file gets after its name.
std::string notATableLine(const std::string& reason);

}  // namespace table
