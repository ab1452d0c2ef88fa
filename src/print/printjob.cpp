#include "print/printjob.h"

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "table/fieldtypes.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/table.h"
#include "tui/msgbox.h"

namespace print {
namespace {

// Where records are printed and the job a print-all run keeps open.
struct Printing {
  std::string destination = "|lp";  // a path, or "|COMMAND ARGS"
  printdest::Job run;                  // the print-all run's job; inactive outside a run
};

Printing P;

constexpr size_t nameWidth = 10;         // the record form's name column
constexpr size_t memoIndent = 11;        // blanks before each memo line
constexpr size_t pendingLimit = 65536;   // bytes an Output gathers before handing them on
constexpr size_t memoPiece = 65536;      // bytes of memo text read at a time

void reportFailure() { tui::messageBox(" Print error", "Error"); }

// Bytes of the output's text as UTF-8 glyphs of its code page.
std::string glyphsOf(const Output& out, std::string_view bytes) {
  return out.page != nullptr ? codepage::toUtf8(*out.page, bytes) : codepage::toUtf8(bytes);
}

// Gathers bytes and hands them on by whole lines once there are pendingLimit of
// them, so that a character of several bytes reaches a terminal whole (only a
// line longer than the limit goes on in pieces).
void put(Output& out, std::string_view bytes) {
  out.pending += bytes;
  if (out.pending.size() < pendingLimit) return;
  const size_t lineEnd = out.pending.rfind('\n');
  if (lineEnd == std::string::npos || lineEnd + 1 == out.pending.size()) {
    flushOutput(out);
    return;
  }
  std::string rest = out.pending.substr(lineEnd + 1);
  out.pending.resize(lineEnd + 1);
  flushOutput(out);
  out.pending = std::move(rest);
}

// Appends a line end: with glyphs the line before it is turned into glyphs and
// the line end itself stays a line end.
void putLineEnd(Output& out, std::string_view lineEnd) {
  if (!out.glyphs) {
    put(out, lineEnd);
    return;
  }
  out.shown += glyphsOf(out, out.pending);
  out.shown += lineEnd;
  out.pending.clear();
  if (out.shown.size() >= pendingLimit) flushOutput(out);
}

// The memo's lines, each indented, then the cut notice when it was cut. The text
// is read in pieces; a CR or 0x8D that ends a full piece may begin a line end, so
// it is read again at the start of the next piece.
void writeMemoLines(Output& out, const memo::Memo& m, std::string_view lineEnd) {
  const std::string indent(memoIndent, ' ');
  std::vector<unsigned char> piece(memoPiece);
  bool lineStart = true;
  int64_t pos = 0;
  for (;;) {
    const size_t n = memo::readMemo(m, pos, piece.data(), piece.size());
    const bool more = n == piece.size();
    const size_t usable = more && (piece[n - 1] == '\r' || piece[n - 1] == 0x8D) ? n - 1 : n;
    size_t i = 0;
    while (i < usable) {
      if (lineStart) put(out, indent);
      const int end = memo::lineEndLength(&piece[i], n - i);
      if (end > 0) {
        putLineEnd(out, lineEnd);
        lineStart = true;
        i += static_cast<size_t>(end);
        continue;
      }
      size_t j = i + 1;
      while (j < usable && memo::lineEndLength(&piece[j], n - j) == 0) ++j;
      put(out, std::string_view(reinterpret_cast<const char*>(&piece[i]), j - i));
      lineStart = false;
      i = j;
    }
    pos += static_cast<int64_t>(i);
    if (!more) break;
  }
  if (!lineStart) putLineEnd(out, lineEnd);
  if (memo::memoCut(m, pos)) {  // pos is the text's length
    put(out, indent);
    put(out, memo::cutNotice);
    putLineEnd(out, lineEnd);
  }
}

}  // namespace

bool flushOutput(Output& out) {
  if (!out.pending.empty() || !out.shown.empty()) {
    if (out.job) {
      printdest::writeJob(*out.job, out.pending);
    } else if (out.text) {
      *out.text += out.pending;
    } else if ((out.stream || out.sink) && !out.failed) {
      const std::string bytes = out.glyphs ? out.shown + glyphsOf(out, out.pending) : out.pending;
      if (!(out.sink ? out.sink(bytes, out.error) : files::writeOutput(out.stream, bytes, out.error))) out.failed = true;
    }
    out.pending.clear();
    out.shown.clear();
  }
  return !out.failed;
}

void setDestination(const std::string& destination) { P.destination = destination; }
const std::string& destination() { return P.destination; }

void writeRecord(const table::Table& tb, Output& out, int32_t n, Form form, std::string_view lineEnd) {
  const table::TableInfo& t = tb.tableInfo();
  const unsigned char* buf = tb.recordBuffer();
  const size_t size = buf ? tb.recordBufferSize() : 0;
  const bool browseForm = form == Form::browse;

  // A deleted record: its grid line starts with '*', its heading says so.
  const bool deleted = size > 0 && table::isDeleted(buf[0]);
  std::string line;
  if (browseForm && deleted) line += static_cast<char>(table::deletedFlag);
  if (!browseForm) {
    line += std::to_string(n);
    line += " of ";
    line += std::to_string(tb.recordsHeld());
    if (deleted) line += " DELETED";
    put(out, line);
    line.clear();
    putLineEnd(out, lineEnd);
    putLineEnd(out, lineEnd);
  }
  for (int f = 1; f <= t.fieldCount; ++f) {
    const table::FieldDesc& d = tb.field(f);
    if (browseForm) {
      // The browse form: the bytes of C, N, F and L fields, dates and "[MEMO]".
      if (fieldtypes::typeOf(d.fieldType, t.version).inBrowseForm) {
        const std::string bytes = table::fieldBytes(tb, f);  // blanks past the record
        const values::FieldValue v =
            values::decodeField(d, t.version, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        line += v.asStored ? bytes : v.text;
      }
      line += ' ';
      continue;
    }
    if (form == Form::memos && !memo::isMemoField(d.fieldType, t.version)) continue;
    if (d.fieldName.size() < nameWidth) line.append(nameWidth - d.fieldName.size(), ' ');
    line += d.fieldName;
    line += ' ';
    memo::Memo m;
    if (d.fieldType == 'M' || form == Form::memos) {
      // A memo's text follows its line; the memos form gives the size of the others.
      m = table::memoOfField(tb, f);
      if (d.fieldType != 'M' || m.status != memo::Status::ok) line += memo::shownValue(m, d.fieldType, 0);
    } else {
      // The record form: every other value as the record view decodes it.
      const values::FieldValue v = table::recordValue(tb, f);
      line += v.asStored ? table::fieldBytes(tb, f) : v.text;
    }
    put(out, line);
    line.clear();
    putLineEnd(out, lineEnd);
    if (d.fieldType == 'M' && m.status == memo::Status::ok) writeMemoLines(out, m, lineEnd);
  }
  put(out, line);
  putLineEnd(out, lineEnd);
}

std::string formatRecord(const table::Table& tb, int32_t n, bool browseForm, std::string_view lineEnd) {
  std::string text;
  Output out;
  out.text = &text;
  writeRecord(tb, out, n, browseForm ? Form::browse : Form::record, lineEnd);
  flushOutput(out);
  return text;
}

namespace {

// Writes record n in `form` into an open job, with the printer's line ends.
void writeToJob(const table::Table& tb, printdest::Job& job, int32_t n, Form form) {
  Output out;
  out.job = &job;
  writeRecord(tb, out, n, form, printerLineEnd);
  flushOutput(out);
}

// A job of its own for record n in `form`; a run job still open is ended first.
// False when it failed (reported).
bool printAlone(const table::Table& tb, int32_t n, Form form) {
  endRun();
  printdest::Job job;
  printdest::openJob(job, P.destination);
  writeToJob(tb, job, n, form);
  if (printdest::closeJob(job)) return true;
  reportFailure();
  return false;
}

Form formOf(bool browseForm) { return browseForm ? Form::browse : Form::record; }

}  // namespace

bool printRecord(const table::Table& tb, int32_t n, bool browseForm) { return printAlone(tb, n, formOf(browseForm)); }

bool printIntoRun(const table::Table& tb, int32_t n, bool browseForm) {
  if (!P.run.active) printdest::openJob(P.run, P.destination);
  writeToJob(tb, P.run, n, formOf(browseForm));
  if (!P.run.failed) return true;
  printdest::closeJob(P.run);
  reportFailure();
  return false;
}

void printMemos(const table::Table& tb, int32_t n) { printAlone(tb, n, Form::memos); }

bool endRun() {
  if (!P.run.active || printdest::closeJob(P.run)) return true;
  reportFailure();
  return false;
}

bool runOpen() { return P.run.active; }

}  // namespace print
