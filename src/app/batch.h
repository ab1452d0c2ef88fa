// The batch modes: work on a table without taking the terminal, writing to
// standard output. Any error is one line on stderr and status 2; output goes by
// the rule of files::writeOutput and files::outputStatus (a write error is one
// line and 2, a reader that goes away ends the program at once with 141).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/tablesearch.h"
#include "platform/pool.h"
#include "print/export.h"
#include "table/table.h"

namespace batch {

// What --find searches for and where.
struct FindRequest {
  std::string path;        // the table
  std::string text1;       // search text 1, UTF-8 (turned into the table's code page)
  std::string text2;       // search text 2, UTF-8
  bool exactCase = false;  // -e
  bool skipDeleted = false; // --skip-deleted: deleted records are no hits
  bool memo = false;        // --memo: the texts may lie in the records' memo text too
  bool recordForm = false; // -n: print in record form instead of browse form
  bool storedBytes = false; // --bytes: write the records' bytes as stored
  bool regex = false;      // -P, --regex: the texts are regular expressions
  std::string field;       // --field: the name of the field the texts must lie in ("" for any)
  bool haveFirst = false;  // --first was given
  int32_t firstRecord = 1; // --first N
  bool haveLast = false;   // --last was given
  int32_t lastRecord = 0;  // --last N
  std::string order;       // --order NAME|TAG, empty for file order
  bool haveSort = false;   // --sort was given
  std::string sort;        // --sort FIELD[:desc],...
  bool haveWhere = false;  // --where was given
  std::string where;       // --where CONDITION, UTF-8 (turned into the table's code page)
  bool strict = false;     // --strict: memo values that cannot be read make the status 2
  bool prefix = false;     // each line of --find starts with `name` and ":" (as grep's)
  bool listOnly = false;   // -l: only `name`, once, when a record holds the texts
  bool countOnly = false;  // -c: only the count of the records found ("name:" before it with prefix)
  std::string name;        // the table's name in those lines (the path as given)
};

// After an export of `tb` in which `unread` memo values could not be read (and
// were written empty): one warning line on stderr naming the memo file, "NAME:
// missing; memo fields exported empty" (or "unreadable", or the count of memos
// that are not there). True when it wrote one (unread above 0).
bool warnUnreadMemos(const table::Table& tb, int64_t unread);

// That warning line, line end included ("" when unread is 0 or less), for a
// caller that writes it itself. Safe on any thread.
std::string unreadMemosLine(const table::Table& tb, int64_t unread);

// Runs the search of F7 and then F8 until it fails over the range (clamped as
// the conditions dialog clamps it) and writes every hit record to standard
// output in the printer's browse form (record form with recordForm), "\n" line
// ends, as UTF-8 (the code page's glyphs, as a terminal shows them) unless
// storedBytes, which writes the bytes as stored. Returns 0 when a record was
// written, 1 when none was, 2 on an output error (one line on stderr). A table
// that cannot be read is fatal with 2 before the search and with 5 once it
// has begun, as a table that shrinks under it is ("Input/output error").
// Sorting and filtering (below) run on `workers` (the calling thread alone when
// nullptr).
int findRecords(const FindRequest& request, pool::Pool* workers = nullptr);

// findRecords as a job of the worker pool: the lines through `sink` (which
// may refuse them: the find then ends), the lines for standard error into
// `errors`; the pool and the fatal status are left alone (a read error once
// the search has begun ends the program with the status the run set). Returns
// 0 when a record was found, 1 when none was, 2 for an error or a sink that
// refused. Safe on any thread, alongside others.
int findRecordsInto(const FindRequest& request, const exporter::Sink& sink, std::string& errors);

// For the viewer's start with --order: true when `path` is no table that can be
// opened (a directory, a mask: the selector comes first) or when the index or tag
// `order` of the table is there and its way down to its first entry reads (the
// viewer reads the rest as it shows it); else false with the one line written on standard
// error, for the caller to end with status 2 before it takes the terminal.
bool checkOrder(const std::string& path, const std::string& order);

// Reads the header of the request's table into s.table, chooses its code page
// (and puts it in force, for what reads the page in force), reads the order of
// --order, --sort and --where, sets the search texts and opens its memo file.
// False, with the error line written, when a search text has a character the
// page lacks, the order's index is missing or damaged, or --sort or --where
// does not read. A table that cannot be read is fatal with 2.
bool openRequest(TableSearch& s, const FindRequest& request);

// Calls `take` with every record the request chooses (as exportRecords
// chooses them: the hits of its search, or every record of its range), in the
// order of --sort or --order or the file's (only those --where keeps; sorted
// on `workers`), deleted ones only with keepDeleted; `take` returning false
// stops the walk. Returns the records taken; the table stays open
// (table::closeTable(s.table) closes it, its memo file too). A table that
// cannot be read from here on is fatal with 5.
// REQUIRES: openRequest.
int64_t walkRecords(TableSearch& s, const FindRequest& request, bool keepDeleted, pool::Pool* workers,
                    const std::function<bool(const unsigned char*, size_t)>& take);

// Runs the same search as findRecords over the same range and writes every hit
// record as a line of `settings`' format (after the header line of CSV and TSV)
// to standard output. Deleted records are left out unless settings.withDeleted.
// With no search text the records of the range are read in blocks one after
// another, formatted on as many threads of `workers` as a search uses (none
// when it is nullptr). Returns 0 when a record was written, 1 when none was, 2 after a write
// error (one line on stderr, "No space left on device" for a full disk). A
// reader that goes away ends the program at once without a message (SIGPIPE, or
// status 141 when the signal is ignored). A table that cannot be read is fatal
// with 2 before the first record and with 5 after it, as a table that shrinks
// under the walk is ("Input/output error").
// With --where and --sort, findRecords and exportRecords work on the rows of
// the range whose condition holds, in the order of the sort fields: the search
// goes through those rows in that order, and without a search text every one
// of them is written. A condition or sort field that does not read is one line
// ("virelo: --where: no field named 'X' (at column 1)") and status 2; a table
// that cannot be read while the rows are arranged, or shrinks, is fatal with 5.
int exportRecords(const FindRequest& request, exporter::Settings settings, pool::Pool* workers);

// exportRecords as a job of the worker pool, as findRecordsInto is one of
// findRecords: the lines through `sink`, the memo warning into `errors`.
int exportRecordsInto(const FindRequest& request, exporter::Settings settings, const exporter::Sink& sink,
                      std::string& errors);

// Prints the summary of field `field` (table::summarize) over the rows the
// request chooses (the range; with --where those where it holds; with a search
// text those it finds; deleted records left out with --skip-deleted), as lines
// of text, or as one JSON object when `json`. Returns 0 when a row was
// summarised, 1 when none was, 2 for an error as findRecords has them.
int summarizeField(const FindRequest& request, const std::string& field, bool json, pool::Pool* workers);

}  // namespace batch
