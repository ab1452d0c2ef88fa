/*
 * Turns each table into a finished value, its text or its error line, and writes those values in
 * the order of the paths. printStructures takes the paths in batches: each job fills one slot
 * through structureOf, and the calling thread writes the slots once the batch is made. Since jobs
 * return their text instead of printing it, the output order does not depend on which table is
 * done first.
 */
#include "app/batchstructure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "print/export.h"
#include "search/workers.h"
#include "table/codepage_choice.h"
#include "table/indexes.h"
#include "table/memo.h"
#include "table/table.h"
#include "table/tablecheck.h"
#include "view/help.h"

namespace batchstructure {
namespace {

// This module keeps no state: each table's structure is a value made here.

using exporter::jsonString;

// Tables made at once before their output is written: enough to keep every
// thread busy, few enough that their text stays small.
constexpr int64_t tablesAtOnce = 256;

// The why of a code page choice as one word.
const char* pageSourceWord(table::PageSource source) {
  // These words go into the JSON as code_page_source, so changing one changes what its readers
  // see.
  switch (source) {
    case table::PageSource::commandLine: return "command line";
    case table::PageSource::cpgFile: return "cpg file";
    case table::PageSource::languageDriver: return "language driver";
    case table::PageSource::detected: return "detected";
    case table::PageSource::guessed: return "guessed";
    case table::PageSource::byDefault: return "default";
    case table::PageSource::chosenWithF6: return "chosen";
  }
  return "default";
}

// The production index files beside a table (.cdx, .mdx in any case), as found.
std::vector<std::string> indexFiles(const std::string& path) {
  // With dir "data/" and name "orders" this looks for "orders.cdx" and may return
  // "data/ORDERS.CDX". The directory is joined as it is, so it must carry its own separator.
  const files::SplitPath parts = files::splitPath(path);
  std::vector<std::string> found;
  for (const char* ext : {".cdx", ".mdx"}) {
    const std::string name = files::findNameCaseBlind(parts.dir, parts.name + ext);
    if (!name.empty()) found.push_back(parts.dir + name);
  }
  return found;
}

// The Help screen's lines of `tb` (its header read), as --structure writes them.
std::string structureText(table::Table& tb, const codepage::CodePage& page, bool terminal) {
  table::openIndexes(tb);
  // Every line is decoded from the table's page below, so for a terminal the path is first put
  // into that page; a path in another encoding would come out garbled.
  const std::string shownPath = terminal ? codepage::nameToScreen(page, tb.path) : tb.path;
  std::string out;
  for (const std::string& line : view::structureLines(tb, shownPath, page)) {
    out += terminal ? codepage::toUtf8(page, line) : line;
    out += '\n';
  }
  return out;
}

// The structure of `tb` (its header read) as one JSON object and its line end.
std::string structureJson(const table::Table& tb, const codepage::CodePage& page) {
  const std::string& path = tb.path;
  const table::TableInfo& t = tb.tableInfo();
  // memo_file is null in two cases: the table has no memo fields, or it has some and no memo file
  // was found.
  const std::string memoPath = tb.hasMemoFields() ? memo::findMemoFile(path) : std::string();
  std::string out = "{\"file\":" + jsonString(path) + ",\"version\":" + std::to_string(t.version) +
                    ",\"last_update\":" + jsonString(t.lastUpdate) + ",\"records\":" +
                    std::to_string(t.recordCount) + ",\"records_held\":" + std::to_string(tb.recordsHeld()) +
                    ",\"header_length\":" + std::to_string(t.headerLength) +
                    ",\"record_length\":" + std::to_string(t.recordLength) +
                    ",\"code_page\":" + jsonString(tb.page.name) +
                    ",\"code_page_source\":" + jsonString(pageSourceWord(tb.page.source)) +
                    ",\"memo_file\":" + (memoPath.empty() ? std::string("null") : jsonString(memoPath)) +
                    ",\"index_files\":[";
  const std::vector<std::string> indexes = indexFiles(path);
  for (size_t i = 0; i < indexes.size(); ++i) out += (i ? "," : "") + jsonString(indexes[i]);
  out += "],\"fields\":[";
  for (int k = 1; k <= t.fieldCount; ++k) {
    const table::FieldDesc& d = tb.field(k);
    // The type byte is decoded like a name, so that a byte above 127 still gives valid UTF-8 in
    // the JSON.
    const std::string type(1, static_cast<char>(d.fieldType));
    out += std::string(k > 1 ? "," : "") + "{\"name\":" + jsonString(codepage::toUtf8(page, d.fieldName)) +
           ",\"type\":" + jsonString(codepage::toUtf8(page, type)) + ",\"width\":" + std::to_string(d.fieldWidth) +
           ",\"decimals\":" + std::to_string(d.fieldDecimals) + "}";
  }
  out += "]}\n";
  return out;
}

// Writes one table's structure in its turn; false when it failed.
bool writeStructure(const Structure& s) {
  // Flushing first puts the error line after the output of the tables before it when both streams
  // go to the same place.
  if (s.failed) {
    std::fflush(stdout);
    std::fputs(s.errors.c_str(), stderr);
    return false;
  }
  int err = 0;
  files::writeOutput(stdout, s.out, err);
  return files::outputStatus(0, err) == 0;
}

}  // namespace

Structure structureOf(const std::string& path, bool json, bool terminal) {
  Structure s;
  // Asked before the header is read, because a failure there ends the program, while this one
  // costs only the one table.
  const int openErr = files::openError(path);
  if (openErr != 0) {
    s.errors = "virelo: " + files::messageText(path) + ": " + std::strerror(openErr) + " (error " +
               std::to_string(openErr) + ")\n";
    s.failed = true;
    return s;
  }
  table::Table tb;
  table::readTableHeader(tb, path);
  // Only the lines refuse a file that is no table; with json its object is still written.
  if (!json && !tb.tableInfo().notTable.empty()) {
    s.errors = "virelo: " + files::messageText(path) + ": " + table::notATableLine(tb.tableInfo().notTable) + "\n";
    s.failed = true;
    return s;
  }
  const codepage::Page page = table::tablesPage(tb);
  s.out = json ? structureJson(tb, *page) : structureText(tb, *page, terminal);
  table::closeTable(tb);
  return s;
}

int printStructures(const std::vector<std::string>& paths, bool json, pool::Pool* workers) {
  files::setFatalStatus(2);
  const bool terminal = files::stdoutIsTerminal();
  const int threads = workers != nullptr ? search::searchThreads() : 1;
  bool failed = false;
  std::vector<Structure> made;
  for (size_t first = 0; first < paths.size(); first += static_cast<size_t>(tablesAtOnce)) {
    // 600 paths make batches of 256, 256 and 88.
    const int64_t count = std::min<int64_t>(tablesAtOnce, static_cast<int64_t>(paths.size() - first));
    // Sized before the jobs start, so no slot moves while they write, and emptied, so no text of
    // the last batch is left.
    made.assign(static_cast<size_t>(count), Structure{});
    const auto make = [&](int64_t i) {
      made[static_cast<size_t>(i)] = structureOf(paths[first + static_cast<size_t>(i)], json, terminal);
    };
    // Each job writes only its own slot, so no lock is needed. Without workers threads is 1, which
    // keeps the null pointer from being used.
    if (threads > 1 && count > 1)
      pool::forEach(*workers, threads, count, make);
    else
      for (int64_t i = 0; i < count; ++i) make(i);
    // A failed table does not stop the loop; it only makes the final status 2.
    for (const Structure& s : made) {
      if (!writeStructure(s)) failed = true;
      progress::tableDone();
    }
  }
  return failed ? 2 : 0;
}

}  // namespace batchstructure
