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
  const std::string path = testdbf::writeFile(name, image);
  openFile(path, columns, rows);
  return path;
}

void openFile(const std::string& path, int columns, int rows) {
  table::closeTable();
  state::resetAll();
  console::startHeadless(columns, rows);
  startup::initScreen(cmdline::Options{});
  state::tablePath() = path;
  table::readTableHeader(path);
  startup::useTablePage(path);
  startup::beginView(path);
}

void close() { table::closeTable(); }

}  // namespace testviewer
