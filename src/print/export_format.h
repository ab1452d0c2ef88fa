// The export's format rules: what a byte of a value becomes in CSV, TSV or JSON
// Lines (quoting, escaping, glyphs for a terminal), the column names and the
// header line, and how a line ends. The export's three parts share this header
// and export_values.h: the format rules (export_format.cpp), the values
// (export_values.cpp: field bytes to exported text) and the walk (export.cpp:
// the public calls, the walk over a range and the output). Each keeps its own
// part of the state of an export (exporter::Job). Nothing outside src/print
// includes this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "table/table.h"
#include "print/export.h"

namespace exporter::detail {

// Byte classes: what one byte of a value needs.
constexpr uint8_t copied = 0;     // the byte is written as it is
constexpr uint8_t changed = 1;    // the byte is written as its replacement
constexpr uint8_t quoting = 2;    // in CSV the value must be quoted

// Bytes a 16-byte load or store may reach past a value: the writers read and
// store 16 bytes at a time through plain pointers without checking where a
// value ends, so every text they read has this many bytes around it and every
// output has this much room past what it holds.
constexpr size_t slack = 32;

inline char* put(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}

inline void copy16(char* o, const void* from) { std::memcpy(o, from, 16); }

// What one byte of a value becomes, when it is not copied as it is.
struct ByteOut {
  char bytes[8] = {};  // the bytes written for it (at most 7), then zeros
  uint8_t length = 0;  // bytes of them that count
};

// The format rules of one export (set by setRules).
struct Rules {
  Format format = Format::csv;       // what is written
  bool forTerminal = false;          // control characters shown as glyphs
  std::string lineEnd = "\n";        // "\n" or "\r\n"
  uint8_t byteClass[256] = {};       // copied, or changed (| quoting)
  ByteOut byteOut[256];              // what a changed byte becomes
  unsigned char special1 = 0;        // bytes below 0x80 that the format changes, beside
  unsigned char special2 = 0;        //   the control bytes (looked for 16 at a time)
  bool multiByte = false;            // the code page has characters of several bytes
  codepage::Page page;               // the code page of the table's text
  std::string fileKey;               // JSON Lines: the value of a first key "_file", or ""
};

// Takes the format, the terminal setting and the code page `page`: builds the
// per-byte tables and the line end into R. Everything below REQUIRES it.
void setRules(Rules& R, const Settings& settings, codepage::Page page);

// Writes the text from b through the byte tables: 16 bytes at a time while none
// needs care, a byte that does through its class (added to `seen`); in a
// multi-byte code page a character that starts before e may run on up to
// textEnd. Leaves b where it stopped (at e or just past it). Reads up to 16
// bytes past e; writes at most 7 bytes per byte read, plus slack.
char* translate(const Rules& R, char* o, const unsigned char*& b, const unsigned char* e, const unsigned char* textEnd,
                uint8_t& seen);

// Writes the text [b, e) as a value: a CSV value that holds a byte that needs
// quoting is put in quotes; JSON strings get their quotes. Reads up to 16 bytes
// past e; writes at most 7 bytes per byte plus 2, plus slack.
char* putText(const Rules& R, char* o, const unsigned char* b, const unsigned char* e);

// An empty value: "null" in JSON Lines, nothing otherwise.
char* putNull(const Rules& R, char* o);

// "true" or "false".
char* putBool(char* o, bool v);

// The end of a record's line: the closing brace in JSON Lines ("{}" when there
// are no columns), then the line end.
char* endLine(const Rules& R, char* o, bool noColumns);

// What is written before each column's value (the separator, or the JSON key),
// the deleted column first when withDeleted, then the fields of the table whose
// header was read last (table::tableInfo, table::field), in order; and the
// header line, line end included (empty for JSON Lines). Names are made unique:
// FIELDn for an empty one, the first free suffix _2, _3, ... for one an earlier
// column has (case-blind).
std::vector<std::string> columnPrefixes(const Rules& R, const table::Table& tb, bool withDeleted, std::string& header);

}  // namespace exporter::detail
