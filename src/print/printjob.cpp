#include "print/printjob.h"

#include "state/state.h"
#include "platform/printdest.h"
#include "table/header.h"
#include "table/pages.h"
#include "tui/msgbox.h"

namespace print {
namespace {

// Where records are printed and the job a print-all run keeps open.
struct Printing {
  std::string destination = "|lp";  // a path, or "|COMMAND ARGS"
  printdest::Job run;                  // the print-all run's job; inactive outside a run
};

Printing P;

constexpr size_t nameWidth = 10;  // the record form's name column

void reportFailure() {
  tui::messageBox(" Print error", "Error");
  state::view().lastKey = 0;
}

}  // namespace

void setDestination(const std::string& destination) { P.destination = destination; }
const std::string& destination() { return P.destination; }

std::string formatRecord(int32_t n, bool browseForm, std::string_view lineEnd) {
  const table::TableInfo& t = table::tableInfo();
  const unsigned char* buf = table::recordBuffer();
  const size_t size = buf ? table::recordBufferSize() : 0;
  auto byteAt = [&](size_t k) { return k < size ? static_cast<char>(buf[k]) : ' '; };

  std::string out;
  if (!browseForm) {
    out += std::to_string(n);
    out += " of ";
    out += std::to_string(table::recordsHeld());
    out += lineEnd;
    out += lineEnd;
  }
  size_t pos = 1;
  for (int f = 1; f <= t.fieldCount; ++f) {
    const table::FieldDesc& d = table::field(f);
    if (!browseForm) {
      if (d.fieldName.size() < nameWidth) out.append(nameWidth - d.fieldName.size(), ' ');
      out += d.fieldName;
      out += ' ';
    }
    switch (d.fieldType) {
      case 'C':
      case 'N':
      case 'L':
        for (size_t k = pos; k < pos + d.fieldWidth; ++k) out += byteAt(k);
        break;
      case 'D':
        for (size_t k = pos; k < pos + 8; ++k) {
          if (k == pos + 4 || k == pos + 6) out += '/';
          out += byteAt(k);
        }
        break;
      case 'M':
        out += "[MEMO]";
        break;
      default:
        break;
    }
    pos += d.fieldWidth;
    if (browseForm)
      out += ' ';
    else
      out += lineEnd;
  }
  out += lineEnd;
  return out;
}

void printRecord(int32_t n, bool browseForm) {
  const std::string bytes = formatRecord(n, browseForm, printerLineEnd);
  if (state::view().lastKey == state::printNextKey) {
    if (!P.run.active) printdest::openJob(P.run, P.destination);
    printdest::writeJob(P.run, bytes);
    if (P.run.failed) {
      printdest::closeJob(P.run);
      reportFailure();
    }
    return;
  }
  endRun();
  printdest::Job job;
  printdest::openJob(job, P.destination);
  printdest::writeJob(job, bytes);
  if (!printdest::closeJob(job)) reportFailure();
}

void endRun() {
  if (!P.run.active) return;
  if (!printdest::closeJob(P.run)) reportFailure();
}

bool runOpen() { return P.run.active; }

}  // namespace print
