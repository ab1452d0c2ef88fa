// Export of records as CSV, TSV or JSON Lines: the header line of field names
// and one line per record, values decoded by their field's type.
//
// Values: C and V text from the table's code page into UTF-8, trailing blanks
// and NULs cut; N and F as numbers in a plain form ("  +012.50" is 12.50, "-.5"
// is -0.5), blank or all "*" empty (JSON null), anything else as text; D as
// YYYY-MM-DD, blank or 00000000 empty (null), a date that is no date as text; L
// true/false (T t Y y / F f N n), "?" or blank empty (null), anything else as
// text; B (Visual FoxPro) and O in the shortest form that reads back as the same
// double; T and @ as ISO 8601 (milliseconds when not zero); a memo that cannot
// be read empty (null). A CSV line of one empty value is written "".
//
// Formats: CSV after RFC 4180 (comma, a value in double quotes when it holds a
// comma, a quote, CR or LF, quotes doubled); TSV (tab; tab, CR, LF and backslash
// in a value written \t, \r, \n, \\); JSON Lines (one object a line, keys the
// field names, values typed; control characters, DEL and quotes escaped). Line
// ends LF, or CR LF.
//
// Names: each field's name through the code page; an empty name becomes FIELDn
// (n its field number), a name that an earlier one already has (case-blind)
// gets the first free suffix _2, _3, ...; "_deleted" is taken by the deleted
// column when there is one.
//
// For a terminal, every control character of a name or value (other than those
// the format escapes) is written as the screen's glyph for it, so nothing from
// the table can act on the terminal; for a file or a pipe values stay exact.
//
// Speed: each record is copied once into a blank-padded scratch record, so that
// every value is read and written 16 bytes at a time without bounds checks: a
// 16-byte compare finds the trailing blanks and the bytes that need care (a
// control byte, DEL, a byte from 0x80 up, the format's two special bytes); runs
// of other bytes are stored as they are. Worst case, a value made only of bytes
// that need care costs one table look-up per byte (one character decode in a
// multi-byte code page). Output goes out in blocks of about 256 KiB and memo text
// is read in pieces of 64 KiB, so the memory held does not grow with the table;
// a range without a search is formatted on threads of the worker pool (writeRange).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "table/table.h"

namespace pool {
struct Pool;
}

namespace exporter {

enum class Format { csv, tsv, jsonl };

struct Settings {
  Format format = Format::csv;  // what is written
  bool crlf = false;            // CR LF line ends instead of LF
  bool withDeleted = false;     // a first column _deleted (true/false)
  bool forTerminal = false;     // control characters shown as glyphs
  std::string fileKey;          // JSON Lines: a first key "_file" with this value ("" for none)
};

// "csv", "tsv" or "jsonl" as a format; false for anything else.
bool parseFormat(std::string_view name, Format& format);

// A text as a JSON string, quotes included: its bytes as they are, quotes,
// backslashes, control bytes and DEL escaped (\u00XX). REQUIRES: UTF-8 text (or
// a caller that accepts its bytes as they are).
std::string jsonString(std::string_view text);

namespace detail {
struct JobState;
}

// One export: its format, columns, output and walk. Every call below takes
// the job it works on, so that exports of different tables may be made at once
// (each job by one thread at a time; its walk's workers are its own). Not copied.
struct Job {
  Job();
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  std::unique_ptr<detail::JobState> state;  // what the job holds (export.cpp)
};

// Prepares `job` for the export of records of `tb` (its header read; it
// outlives the job's use): columns, names and the per-byte tables of the format
// and the code page `page` (nullptr: the active one). Output is collected (see
// recordLine) until startOutput names a stream.
void prepare(Job& job, const table::Table& tb, const Settings& settings, codepage::Page page = nullptr);

// The header line, line end included: the column names for CSV and TSV, empty
// for JSON Lines. REQUIRES: prepare.
std::string headerLine(const Job& job);

// The line of one record, line end included, from its bytes (`size` bytes from
// the deletion flag on; a field byte past `size` reads as a blank). Never reads
// outside record[0 .. size). REQUIRES: prepare, and no stream started.
std::string recordLine(Job& job, const unsigned char* record, size_t size);

// From now on lines go to `out` in blocks. REQUIRES: prepare.
void startOutput(Job& job, std::FILE* out);

// Where lines go instead of a stream: each call gets the next piece of the
// output (about 256 KiB, or less); false for a failed write, with its errno in
// `err` (EIO when it sets none). Called on the thread that writes the job's
// output (the caller of writeRange, writeRecord, finishOutput).
using Sink = std::function<bool(std::string_view bytes, int& err)>;

// From now on lines go to `sink` in blocks. REQUIRES: prepare.
void startOutput(Job& job, Sink sink);

// Writes the header line and one record's line. False once a write has failed
// (then nothing more is written; writeError tells why).
bool writeHeader(Job& job);
bool writeRecord(Job& job, const unsigned char* record, size_t size);

// Writes the records first..last of the job's table (open: table::openTable) as
// writeRecord does, read in blocks of whole records straight from the file;
// deleted records only when keepDeleted. With a pool, workers above 1 and a
// range of more than two blocks, up to that many threads of the pool read and
// format blocks ahead (memo text too) while this one writes them in order, and
// formats a block itself when no thread has taken it yet, or when its lines
// would pass a worker's bound of 4 MiB (long memos): that block is made again
// here and streamed (memory: four blocks' lines per worker, each at most 4 MiB). No thread of the pool is at work on it once
// it returns. `written` counts the records written. A read that delivers less
// than the range holds (the file shrank since its header was read) is the fatal
// read error EIO. False once a write has failed.
// REQUIRES: startOutput; 1 <= first, last <= tb.recordLimit().
bool writeRange(Job& job, int32_t first, int32_t last, bool keepDeleted, pool::Pool* pool, int workers,
                int64_t& written);

// Writes the `count` records listed in `records` (record numbers, each from 1
// to tb.recordLimit()) of the open table, in the list's order, as writeRange
// writes a range: read in blocks of the list (each record copied from one
// read-only mapping of the whole file, or read on its own where the file cannot
// be mapped) and formatted on up to `workers` threads of `pool`. A file that
// shrinks under the walk is the fatal read error EIO. The list stays as it is
// until this returns. REQUIRES: startOutput.
bool writeRows(Job& job, const uint32_t* records, int64_t count, bool keepDeleted, pool::Pool* pool, int workers,
               int64_t& written);

// Writes what is still held and flushes the stream. False when any write failed.
bool finishOutput(Job& job);

// The errno of the first failed write, 0 when none failed.
int writeError(const Job& job);

// Memo values written empty since prepare because they could not be read: the
// table's memo file is missing or does not open, or a field points to no memo
// the file holds.
int64_t memosUnread(const Job& job);

}  // namespace exporter
