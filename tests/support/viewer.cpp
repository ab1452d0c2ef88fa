/*
 * Holds the one table the viewer tests share and takes it through the start-up steps.
 */
#include "support/viewer.h"

#include "app/startup.h"
#include "state/state.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "table/table.h"
#include "tui/toolkit.h"
#include "view/viewstate.h"

namespace testviewer {

table::Table& table() {
  static table::Table t;
  return t;
}

std::string open(const std::string& image, int columns, int rows, const std::string& name) {
  const std::string path = testdbf::writeFile(name, image);
  openFile(path, columns, rows);
  return path;
}

void openFile(const std::string& path, int columns, int rows) {
  table::Table& tb = table();
  // The previous table is closed before the state is reset, so tests may open one after another.
  // The header is read before useTablePage and beginView, which work on the table it fills.
  table::closeTable(tb);
  view::resetAll();
  console::startHeadless(columns, rows);
  startup::initScreen(cmdline::Options{});
  table::readTableHeader(tb, path);
  startup::useTablePage(tb);
  startup::beginView(tb);
}

void close() { table::closeTable(table()); }

}  // namespace testviewer
