// Record printing: the current record on the printer, in record form (a heading
// and one line per field, name beside value) or browse form (every value on one
// line), and the print job that a "Print all found" run keeps open from its first
// hit to its end.
//
// The record printed is the one whose bytes stand at the start of the record
// buffer, as the last draw left them: the record of the record view, the top
// record of the browse page. The table file is never read here; memo text comes
// from the memo file a piece at a time. Bytes are printed as stored; a byte a
// field would take from outside its record (a damaged header) prints as a blank.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/printdest.h"
#include "table/table.h"

namespace print {

// Line end of the printer's lines.
constexpr std::string_view printerLineEnd = "\r\n";

// Where jobs go from now on: a path (appended to) or "|COMMAND ARGS" (started
// without a shell), as platform/printdest describes. The default is "|lp".
void setDestination(const std::string& destination);
const std::string& destination();

// Where formatted records go, a piece at a time, so that a long memo is never
// held whole: exactly one of job, stream, sink and text is set.
struct Output {
  printdest::Job* job = nullptr;  // a print job, or
  std::FILE* stream = nullptr;    // a stream (standard output of the batch modes), or
  std::function<bool(std::string_view bytes, int& err)> sink;  // what takes a stream's bytes
                                  // (false, with the reason in err, when they cannot go on), or
  std::string* text = nullptr;    // a text that collects everything
  bool glyphs = false;            // to a stream or sink: the text's bytes as UTF-8 glyphs of the
                                  // code page, the line ends written as they are
  const codepage::CodePage* page = nullptr;  // the page of those glyphs; null: the active one
  bool failed = false;            // a write to the stream (or sink) failed
  int error = 0;                  // why it failed (an errno)
  std::string pending;            // bytes not yet handed on
  std::string shown;              // with glyphs: whole lines already turned into glyphs,
                                  // handed on before pending
};

// Hands on the bytes still pending. Returns false once a write to the stream
// has failed (a job keeps its own failure).
bool flushOutput(Output& out);

// The forms of a printed record.
enum class Form : uint8_t {
  browse,  // every value on one line
  record,  // a heading and one line per field, memo text below its field
  memos,   // the record form's heading and its memo fields only
};

// Writes record n in one of the forms, each line ended by `lineEnd`.
//   record form: "N of COUNT", an empty line, for each field its name
//     right-aligned in 10, a blank and its value, then one more empty line;
//     after the line of an M field whose memo can be read, the memo's lines
//     (split at CR LF, LF and 0x8D LF, bytes as stored), each indented by 11
//     blanks, and for a memo cut at memo::maxMemoText the cut notice;
//   memos form: the same for the memo fields (table/memo) alone;
//   browse form: every field's value followed by one blank, then the line end.
// A deleted record (flag '*') has " DELETED" after "N of COUNT", and its browse
// form line starts with '*'; other flags print nothing.
// Values: the browse form C, N, F and L fields their bytes as stored, D fields
// YYYY/MM/DD from the stored YYYYMMDD (as stored when that is not 8 digits), M
// fields "[MEMO]", other types nothing; the record form M fields nothing when
// their text follows and else what the record view shows ("[MEMO]" without a
// memo file, "[MEMO?]"), every other field its value as table::recordValue gives
// it (binary values decoded, ".NULL."); G, P and B memo fields in the memos form
// their label and size. Field 1 starts at buffer byte 1 (byte 0 is the deletion
// flag). The memo text is read a piece at a time.
// REQUIRES: a table header has been read; the buffer holds record n from byte 0
// (no buffer at all prints every value byte as a blank).
void writeRecord(const table::Table& tb, Output& out, int32_t n, Form form, std::string_view lineEnd);

// writeRecord into a text, in the browse or the record form.
std::string formatRecord(const table::Table& tb, int32_t n, bool browseForm, std::string_view lineEnd);

// Prints record n (formatRecord with CR LF line ends) as a job of its own,
// opened, written and closed here (a run job still open is ended first). A
// failed job shows the box " Print error" titled "Error" once, which waits for a
// key; then the result is false.
// REQUIRES: as formatRecord; the console and toolkit have started.
bool printRecord(const table::Table& tb, int32_t n, bool browseForm);

// Prints record n as printRecord does, but into the print-all run's job, which
// the first call opens and endRun closes. A failure is reported at once, with
// the box printRecord shows, and ends the job; then the result is false.
// REQUIRES: as printRecord.
bool printIntoRun(const table::Table& tb, int32_t n, bool browseForm);

// Prints the memos of record n (the memos form) as a job of its own, as
// printRecord does (a run job still open is ended first).
// REQUIRES: as printRecord.
void printMemos(const table::Table& tb, int32_t n);

// Ends the print-all run's job, if one is open: closes it and, when any step of
// it failed, shows " Print error" as printRecord does; then the result is false.
// Does nothing (true) when no run job is open.
bool endRun();

// True while a print-all run's job is open.
bool runOpen();

}  // namespace print
