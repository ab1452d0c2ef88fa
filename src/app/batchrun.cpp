#include "app/batchrun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batchstructure.h"
#include "app/batchtables.h"
#include "app/sqlexport.h"
#include "app/tablelist.h"
#include "platform/files.h"
#include "platform/progress.h"

namespace batchrun {
namespace {

// This module keeps no state: the run is made from the options it is given.

// One line on stderr for a table that does not open.
void reportUnopened(const std::string& path, int err) {
  std::fprintf(stderr, "virelo: %s: %s (error %d)\n", files::messageText(path).c_str(), std::strerror(err), err);
}

// The statuses of the tables together: 2 when any is 2, else 0 when any is 0,
// else 1.
struct Outcome {
  bool failed = false;  // a table failed
  bool any = false;     // a table wrote or found something
  void add(int status) {
    if (status == 0) any = true;
    else if (status != 1) failed = true;
  }
  int status() const { return failed ? 2 : any ? 0 : 1; }
};

// The export settings of the options for the table at `path`.
exporter::Settings settingsFor(const cmdline::Options& o, const std::string& path, bool prefix) {
  exporter::Settings settings;
  settings.format = o.exportFormat;
  settings.crlf = o.crlf;
  settings.withDeleted = o.deleted;
  if (prefix) settings.fileKey = path;
  return settings;
}

// The work of a table of --find, or of a text export through the search (a
// search text, --sort, --where, --order), as a job of a run at once.
batchtables::TableWork searchWork(const cmdline::Options& o, bool prefix) {
  return [&o, prefix](const std::string& path, const exporter::Sink& out, std::string& errors) {
    const batch::FindRequest r = requestFor(o, path, prefix);
    if (o.action == cmdline::Action::find) return batch::findRecordsInto(r, out, errors);
    return batch::exportRecordsInto(r, settingsFor(o, path, prefix), out, errors);
  };
}


}  // namespace

batch::FindRequest requestFor(const cmdline::Options& o, const std::string& path, bool prefix) {
  batch::FindRequest r;
  r.path = path;
  r.name = path;
  r.text1 = o.findText;
  r.text2 = o.andText;
  r.exactCase = o.exactCase;
  r.skipDeleted = o.skipDeleted;
  r.memo = o.memo;
  r.recordForm = o.recordView;
  r.storedBytes = o.storedBytes;
  r.regex = o.regex;
  r.field = o.field;
  r.haveFirst = o.haveFirst;
  r.firstRecord = o.firstRecord;
  r.haveLast = o.haveLast;
  r.lastRecord = o.lastRecord;
  r.order = o.order;
  r.haveSort = o.haveSort;
  r.sort = o.sort;
  r.haveWhere = o.haveWhere;
  r.where = o.where;
  r.strict = o.strict;
  r.prefix = prefix;
  r.listOnly = o.listFiles;
  r.countOnly = o.countOnly;
  return r;
}

int run(const cmdline::Options& o, pool::Pool* workers) {
  const std::vector<std::string> tables = tablelist::expand(o.files, o.recursive);
  if (tables.empty()) {
    std::fprintf(stderr, "virelo: no table in %s\n", files::messageText(o.files.front()).c_str());
    return 2;
  }
  progress::start(static_cast<int>(tables.size()), !o.quiet && progress::wanted());
  if (o.action == cmdline::Action::exportData && o.exportTarget != cmdline::ExportTarget::text) {
    const int status = sqlexport::run(o, tables, workers);
    progress::finish();
    return status;
  }
  if (o.action == cmdline::Action::structure) {
    const int status = batchstructure::printStructures(tables, o.json, workers);
    progress::finish();
    return status;
  }
  const bool prefix = o.withFilename == 1 || (o.withFilename == -1 && tables.size() > 1);
  Outcome outcome;
  // --find and the text exports work on their small tables at once.
  const bool together = tables.size() > 1 && workers != nullptr;
  const bool plain = batchtables::parallelExport(o);
  const batchtables::TableWork work = plain ? batchtables::plainExport(o, prefix) : searchWork(o, prefix);
  for (size_t i = 0; i < tables.size(); ++i) {
    const std::string& path = tables[i];
    if (together && batchtables::smallTable(path)) {
      // A run of small tables: worked on at once, each a job of the pool.
      size_t end = i + 1;
      while (end < tables.size() && batchtables::smallTable(tables[end])) ++end;
      // A table that cannot be read in a job ends the run as a read error
      // once the search has begun does.
      if (!plain) files::setFatalStatus(5);
      std::vector<int> statuses;
      const int writeStatus = batchtables::runTables(tables, i, end, work, workers, statuses);
      for (const int status : statuses) outcome.add(status);
      if (writeStatus != 0) {
        progress::finish();
        return writeStatus;
      }
      i = end - 1;
      continue;
    }
    const int err = files::openError(path);
    if (err != 0) {
      std::fflush(stdout);
      reportUnopened(path, err);
      outcome.failed = true;
      progress::tableDone();
      continue;
    }
    const batch::FindRequest r = requestFor(o, path, prefix);
    if (o.action == cmdline::Action::find) {
      outcome.add(batch::findRecords(r, workers));
      progress::tableDone();
      continue;
    }
    outcome.add(batch::exportRecords(r, settingsFor(o, path, prefix), workers));
    progress::tableDone();
  }
  progress::finish();
  return outcome.status();
}

}  // namespace batchrun
