#include "app/batch.h"

#include <algorithm>
#include <cstdio>

#include "state/state.h"
#include "print/printjob.h"
#include "search/driver.h"
#include "table/pages.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "table/header.h"
#include "view/help.h"

namespace batch {

int printStructure(const std::string& path) {
  files::setFatalStatus(2);
  table::readTableHeader(path);
  const bool terminal = files::stdoutIsTerminal();
  const std::string shownPath = terminal ? codepage::nameToScreen(path) : path;
  std::string out;
  for (const std::string& line : view::structureLines(shownPath)) {
    out += terminal ? codepage::toUtf8(line) : line;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
}

int findRecords(const FindRequest& r) {
  files::setFatalStatus(2);
  state::SearchSpec& s = state::search();
  state::ViewState& v = state::view();
  s.ignoreCase = !r.exactCase;
  s.skipDeleted = r.skipDeleted;
  state::setSearchText1(r.text1);
  state::setSearchText2(r.text2);
  state::moveLoneText2();
  state::tablePath() = r.path;
  table::readTableHeader(r.path);
  if (!table::hasRecords()) return 1;

  const int32_t count = table::recordLimit();
  s.firstRecord = std::clamp<int32_t>(r.haveFirst ? r.firstRecord : 1, 1, count);
  s.lastRecord = std::clamp<int32_t>(r.haveLast ? r.lastRecord : count, s.firstRecord, count);
  table::computeSearchBlockSize();
  table::openTable(r.path);
  print::Output out;
  out.stream = stdout;
  out.glyphs = files::stdoutIsTerminal();
  bool written = false;
  bool ok = true;
  v.currentRecord = 1;
  v.foundFlag = true;
  search::runSearch(false);
  while (v.foundFlag && ok) {
    table::readPage(v.currentRecord, 1);
    print::writeRecord(out, v.currentRecord, r.recordForm ? print::Form::record : print::Form::browse,
                       "\n");
    ok = print::flushOutput(out);
    written = true;
    search::runSearch(true);
  }
  table::closeTable();
  if (std::fflush(stdout) != 0 || !ok) return 2;
  return written ? 0 : 1;
}

}  // namespace batch
