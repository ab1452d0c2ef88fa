#include "app/batch.h"

#include <cstdio>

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

}  // namespace batch
