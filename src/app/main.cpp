// VIRELO: a read-only viewer for dBASE tables.
//
// The command line is read and checked before the terminal is touched; a bad one
// is one line and the usage on stderr and status 2.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/batch.h"
#include "app/batchrun.h"
#include "app/cmdline.h"
#include "app/startup.h"
#include "app/tablelist.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pool.h"
#include "platform/terminal.h"
#include "print/printjob.h"
#include "search/workers.h"
#include "state/state.h"
#include "table/codepage_choice.h"

namespace {

int commandLineError(const std::string& message) {
  std::fprintf(stderr, "virelo: %s\n%s", files::messageText(message).c_str(), cmdline::usageText());
  return 2;
}

// Everything after the command line and the thread count: the batch modes or
// the viewer, with `workers` the program's worker pool.
int runProgram(const cmdline::Options& options, pool::Pool& workers);

}  // namespace

int main(int argc, char** argv) {
  cmdline::Options options;
  std::string error;
  if (!cmdline::parse(argc, argv, options, error)) return commandLineError(error);
  if (options.action == cmdline::Action::help || options.action == cmdline::Action::version) {
    int err = 0;
    files::writeOutput(stdout, options.action == cmdline::Action::help ? cmdline::usageText() : "virelo 1.0b\n", err);
    return files::outputStatus(0, err);
  }
  int threads = 0;
  if (!cmdline::searchThreads(options, std::getenv("VIRELO_THREADS"), threads, error))
    return commandLineError(error);
  search::setSearchThreads(threads);
  // The program's one worker pool. Its threads start when a long search or an
  // export first needs them; it joins them when it ends, on every return from
  // main. The fatal errors and signals end the process without running any
  // destructor, so no thread of it runs into state that is being destroyed.
  pool::Pool workers(search::searchThreads());
  search::setWorkerPool(&workers);
  const int status = runProgram(options, workers);
  search::setWorkerPool(nullptr);
  return status;
}

namespace {

int runProgram(const cmdline::Options& options, pool::Pool& workers) {
  std::string error;
  // --codepage is checked here; each table puts its own page in force when it opens.
  if (!options.codepage.empty()) {
    if (!codepage::select(options.codepage, error)) return commandLineError(error);
    table::setCommandLinePage(codepage::activeName());
  }
  table::usePage(table::PageChoice{"437", table::PageSource::byDefault, 0});
  print::setDestination(options.printer);
  // Also the batch modes: a table that shrinks under the search's mapping is a
  // read error there too, not a crash.
  terminal::installSignalHandlers();
  // The program never writes to a table: an output that is one of them is refused.
  if (!options.output.empty()) {
    for (const std::string& table : tablelist::expand(options.files, options.recursive)) {
      if (!files::sameFile(options.output, table)) continue;
      std::fprintf(stderr, "virelo: %s: is a table to be read; not written to\n",
                   files::messageText(options.output).c_str());
      return 2;
    }
  }
  if (!options.output.empty() && options.exportTarget != cmdline::ExportTarget::sqlite) {
    const int err = files::sendOutputTo(options.output);
    if (err != 0) {
      std::fprintf(stderr, "virelo: %s: %s (error %d)\n", files::messageText(options.output).c_str(),
                   std::strerror(err), err);
      return 2;
    }
  }
  if (options.action == cmdline::Action::summary) {
    batch::FindRequest request = batchrun::requestFor(options, options.file, false);
    return batch::summarizeField(request, options.summaryField, options.haveExport, &workers);
  }
  if (options.action == cmdline::Action::structure || options.action == cmdline::Action::find ||
      options.action == cmdline::Action::exportData)
    return batchrun::run(options, &workers);
  if (options.haveOrder && !batch::checkOrder(options.file, options.order)) return 2;
  if (!startup::checkArrangement(options)) return 2;
  const std::string searchText = options.haveSearch ? options.search : std::string();
  console::setMouseWanted(!options.noMouse);
  if (!console::startTerminal(error)) {
    std::fprintf(stderr, "virelo: %s\n", files::messageText(error).c_str());
    return 2;
  }
  startup::initScreen(options);
  startup::applyOptions(options, searchText);
  const int status = startup::runFileLoop();
  console::stop();
  return status;
}

}  // namespace
