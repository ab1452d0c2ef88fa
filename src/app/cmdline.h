// The command line: options, the table to open and the search text.
//
// An argument that starts with "-" is an option; "--" ends the options. An
// argument that is exactly "/E", "/e", "/N", "/n" or "/" and a number is taken as
// the same option as its "-" form. Every other argument is positional: the first
// is FILE, the second SEARCHSTRING.
#pragma once

#include <string>
#include <vector>

#include "print/export.h"

namespace cmdline {

enum class Action {
  view,     // run the viewer
  help,     // print the usage and end with 0
  version,  // print the version and end with 0
  structure,  // print the structure of FILE and end
  find,       // print the records of FILE that hold the search texts and end
  exportData, // write the records of FILE as CSV, TSV or JSON Lines and end
  summary,    // print the summary of a field of FILE and end
};

// Where an export goes: text lines (CSV, TSV, JSON Lines), an SQLite database,
// or SQL statements.
enum class ExportTarget { text, sqlite, sql };

// The SQL dialect of --export=sql.
enum class Dialect { sqlite, postgres };

struct Options {
  Action action = Action::view;   // what the run does
  std::vector<int> modes;         // text modes asked for, in the order given
  bool exactCase = false;         // -e: search with exact case
  bool recordView = false;        // -n: start in record view
  bool skipDeleted = false;       // --skip-deleted: deleted records are never hits
  bool memo = false;              // --memo: the texts may lie in memo text too
  bool noMouse = false;           // --no-mouse: the terminal's mouse is left to the terminal
  bool storedBytes = false;       // --bytes: --find writes the bytes as stored, not UTF-8
  bool regex = false;             // -P, --regex: the search texts are regular expressions
  std::string field;              // --field NAME: the field a hit must lie in ("" for any)
  std::string codepage;           // --codepage: the tables' code page ("" for each table's own)
  std::string printer = "|lp";    // where printed records go
  bool haveFile = false;          // a FILE argument was given
  std::string file;               // the FILE argument, as given
  bool haveSearch = false;        // a SEARCHSTRING argument was given
  std::string search;             // the SEARCHSTRING argument, UTF-8 as given
  std::string findText;           // --find TEXT, UTF-8 as given
  bool haveAnd = false;           // --and was given
  std::string andText;            // --and TEXT2, UTF-8 as given
  bool haveFirst = false;         // --first was given
  int firstRecord = 1;            // --first N
  bool haveLast = false;          // --last was given
  int lastRecord = 0;             // --last N
  exporter::Format exportFormat = exporter::Format::csv;  // --export=FORMAT
  bool crlf = false;              // --crlf: CR LF line ends in the export
  bool deleted = false;           // --deleted: export deleted records, with a _deleted column
  int threads = 0;                // --threads=N: threads a search uses; 0: not given
  bool haveOrder = false;         // --order was given
  std::string order;              // --order NAME|TAG: the index file or tag whose order the rows take
  bool haveSort = false;          // --sort was given
  std::string sort;               // --sort FIELD[:desc][,FIELD2[:desc]...], as given
  bool haveWhere = false;         // --where was given
  std::string where;              // --where CONDITION, UTF-8 as given
  std::string summaryField;       // --summary FIELD
  bool haveExport = false;        // --export was given (with --summary: jsonl writes JSON)
  ExportTarget exportTarget = ExportTarget::text;  // --export=sqlite or sql, else text
  Dialect dialect = Dialect::sqlite;  // --dialect=sqlite|postgres
  std::vector<std::string> files; // every positional argument, in order (the batch modes' FILEs)
  std::string output;             // -o, --output=PATH ("" for standard output)
  std::string tableName;          // --table NAME: the SQL table of the one FILE
  bool replace = false;           // --replace: an SQL table of that name is replaced
  bool strict = false;            // --strict: a memo that cannot be read ends with 2
  bool quiet = false;             // --quiet: no progress line
  bool recursive = false;         // -r: directories and masks into their subdirectories
  int withFilename = -1;          // -H/--with-filename 1, --no-filename 0, -1: by table count
  bool listFiles = false;         // -l: the tables with a hit
  bool countOnly = false;         // -c: NAME:COUNT per table
  bool json = false;              // --json: --structure as JSON, one object per table
};

// Parses argv[1..argc-1]. Returns false with a one-line reason in `error` for an
// unknown option, a bad option value or a third positional argument.
bool parse(int argc, const char* const* argv, Options& options, std::string& error);

// Reads a search thread count as --threads and VIRELO_THREADS take it: a number
// from 1 to 16 (as convertNumber reads it). False with a one-line reason naming
// `what` and the text in `error` otherwise.
bool parseThreads(const std::string& text, const std::string& what, int& threads, std::string& error);

// The search thread count in force: --threads when given, else the value of
// VIRELO_THREADS (`variable`, null or empty when it is not set), else 0 (the
// default). False with the reason in `error` when the variable is used and bad.
bool searchThreads(const Options& options, const char* variable, int& threads, std::string& error);

// Converts a number as the goto line and the mode options do: leading blanks
// skipped, an optional "+" or "-", then decimal digits or "$" and hexadecimal
// digits, nothing after; it must fit a signed 32-bit integer. Returns false when
// the text does not convert.
bool convertNumber(const std::string& text, int& value);

// The usage lines printed by --help and after a command-line error.
const char* usageText();

}  // namespace cmdline
