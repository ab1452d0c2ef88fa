#include "support/viewer.h"

#include "app/startup.h"
#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "table/header.h"
#include "table/pages.h"
#include "tui/toolkit.h"

namespace testviewer {

std::string open(const std::string& image, int columns, int rows, const std::string& name) {
  table::closeTable();
  state::resetAll();
  console::startHeadless(columns, rows);
  startup::initScreen(cmdline::Options{});
  const std::string path = testdbf::writeFile(name, image);
  state::tablePath() = path;
  table::readTableHeader(path);
  startup::beginView(path);
  return path;
}

void close() { table::closeTable(); }

}  // namespace testviewer
