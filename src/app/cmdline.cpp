/*
 * Turns the argument list into one Options value in a single pass, then checks the finished value
 * for combinations that make no sense. An argument led by a dash is tried first as an option with
 * a value and then as a plain switch; a few slash forms are rewritten to their dash form, and the
 * rest are collected as positionals. The action is settled step by step by precedence, so the
 * checks that depend on it wait until the loop has ended. A failure returns false with one line in
 * `error`, and the options may by then be partly filled.
 */
#include "app/cmdline.h"

#include "search/workers.h"

#include <cstdint>

namespace cmdline {
namespace {

// rfind with position 0 can match at the start alone, so the rest of the string is not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Applies one option; false with a reason when it is not one.
bool applyOption(const std::string& arg, Options& o, std::string& error) {
  int mode = 0;
  if (arg == "-e" || arg == "-E" || arg == "--exact-case") {
    o.exactCase = true;
  } else if (arg == "-n" || arg == "-N" || arg == "--record-view") {
    o.recordView = true;
  } else if (arg == "--no-mouse") {
    o.noMouse = true;
  } else if (arg == "--skip-deleted") {
    o.skipDeleted = true;
  } else if (arg == "--memo") {
    o.memo = true;
  } else if (arg == "--bytes") {
    o.storedBytes = true;
  } else if (arg == "-P" || arg == "--regex") {
    o.regex = true;
  } else if (arg == "-h" || arg == "--help") {
    // Set without a test, while the other options leave help in place once it is set, so help wins
    // wherever it stands among the options.
    o.action = Action::help;
  } else if (arg == "--structure") {
    // Taken only from the default action, so the first of --structure and --find decides: "--find
    // X --structure" stays a find.
    if (o.action == Action::view) o.action = Action::structure;
  } else if (arg == "--strict") {
    o.strict = true;
  } else if (arg == "--replace") {
    o.replace = true;
  } else if (arg == "--quiet") {
    o.quiet = true;
  } else if (arg == "-r" || arg == "--recursive") {
    o.recursive = true;
  } else if (arg == "-H" || arg == "--with-filename") {
    o.withFilename = 1;
  } else if (arg == "--no-filename") {
    o.withFilename = 0;
  } else if (arg == "-l" || arg == "--files-with-matches") {
    o.listFiles = true;
  } else if (arg == "-c" || arg == "--count") {
    o.countOnly = true;
  } else if (arg == "--json") {
    o.json = true;
  } else if (arg == "--crlf") {
    o.crlf = true;
  } else if (arg == "--deleted") {
    o.deleted = true;
  } else if (arg == "--version") {
    if (o.action != Action::help) o.action = Action::version;
  } else if (startsWith(arg, "--mode=")) {
    // The 7 is the length of "--mode="; the 11 and 10 below are likewise the lengths of their
    // prefixes.
    if (!convertNumber(arg.substr(7), mode)) {
      error = "bad text mode in '" + arg + "'";
      return false;
    }
    o.modes.push_back(mode);
  } else if (startsWith(arg, "--codepage=")) {
    o.codepage = arg.substr(11);
  } else if (startsWith(arg, "--printer=")) {
    o.printer = arg.substr(10);
    // A lone "|" or one followed by nothing but blanks names no command and is refused; "|lp"
    // passes because a character other than a blank follows the bar.
    if (o.printer.empty() ||
        (o.printer[0] == '|' && o.printer.find_first_not_of(" \t", 1) == std::string::npos)) {
      error = "no printer destination in '" + arg + "'";
      return false;
    }
  } else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && convertNumber(arg.substr(1), mode)) {
    // Tried after the named switches. "-259" converts "259" and stores 259, since the dash marks
    // the option and is not a sign. The test on the second character keeps "--5" from being read
    // as a number.
    o.modes.push_back(mode);
  } else {
    error = "unknown option '" + arg + "'";
    return false;
  }
  return true;
}

// Options that take a value, as "--name VALUE" or "--name=VALUE".
const char* const valueOptions[] = {"--find",   "--and",    "--first", "--last",  "--export",
                                    "--threads", "--order", "--sort",  "--where", "--summary",
                                    "--field",   "--output", "-o",     "--table", "--dialect"};

// `name` must be an entry of valueOptions. Names with no branch of their own fall through to the
// record number code at the end, where anything but --first is stored as --last, so a new entry
// needs its branch before that point.
bool applyValueOption(const std::string& name, const std::string& value, Options& o,
                      std::string& error) {
  if (name == "--find") {
    // An export already chosen is kept and the text then selects its records; --export in turn
    // replaces find, so both orders of the two options end as an export.
    if (o.action == Action::view) o.action = Action::find;
    o.findText = value;
    return true;
  }
  if (name == "--field") {
    o.field = value;
    return true;
  }
  if (name == "--output" || name == "-o") {
    // An empty `output` stands for standard output, so accepting "--output=" would silently send
    // the result there.
    if (value.empty()) {
      error = "no path for " + name;
      return false;
    }
    o.output = value;
    return true;
  }
  if (name == "--table") {
    // parse takes an empty tableName to mean that the option was not given, so an empty value
    // cannot be stored.
    if (value.empty()) {
      error = "no name for --table";
      return false;
    }
    o.tableName = value;
    return true;
  }
  if (name == "--dialect") {
    if (value == "sqlite") {
      o.dialect = Dialect::sqlite;
    } else if (value == "postgres" || value == "postgresql") {
      o.dialect = Dialect::postgres;
    } else {
      error = "unknown SQL dialect '" + value + "' (sqlite or postgres)";
      return false;
    }
    return true;
  }
  if (name == "--export") {
    // Reset first so that the last --export wins: after "--export=sqlite --export=csv" the target
    // is text again. The two SQL targets leave exportFormat as it was.
    o.exportTarget = ExportTarget::text;
    if (value == "sqlite") {
      o.exportTarget = ExportTarget::sqlite;
    } else if (value == "sql") {
      o.exportTarget = ExportTarget::sql;
    } else if (!exporter::parseFormat(value, o.exportFormat)) {
      error = "unknown export format '" + value + "' (csv, tsv, jsonl, sqlite or sql)";
      return false;
    }
    // Recorded apart from the action, because with --summary the action stays summary and parse
    // still has to know that a format was asked for.
    o.haveExport = true;
    if (o.action == Action::view || o.action == Action::find) o.action = Action::exportData;
    return true;
  }
  if (name == "--sort" || name == "--where") {
    // An empty value fails here too, as the search then finds nothing and gives npos.
    if (value.find_first_not_of(" \t") == std::string::npos) {
      error = name == "--sort" ? "--sort needs a field name" : "--where needs a condition";
      return false;
    }
    (name == "--sort" ? o.haveSort : o.haveWhere) = true;
    (name == "--sort" ? o.sort : o.where) = value;
    return true;
  }
  if (name == "--summary") {
    if (value.find_first_not_of(" \t") == std::string::npos) {
      error = "--summary needs a field name";
      return false;
    }
    // Overrides view, structure, find and export whatever the order, and gives way to help and
    // version alone.
    if (o.action != Action::help && o.action != Action::version) o.action = Action::summary;
    o.summaryField = value;
    return true;
  }
  if (name == "--threads") return parseThreads(value, name, o.threads, error);
  if (name == "--order") {
    o.haveOrder = true;
    o.order = value;
    return true;
  }
  if (name == "--and") {
    o.haveAnd = true;
    o.andText = value;
    return true;
  }
  // Just --first and --last get this far. Zero and negative numbers are accepted here; the plain
  // table export clamps them to the table's records, so --first 0 starts at record 1.
  int number = 0;
  if (!convertNumber(value, number)) {
    error = "bad record number '" + value + "' for " + name;
    return false;
  }
  if (name == "--first") {
    o.haveFirst = true;
    o.firstRecord = number;
  } else {
    o.haveLast = true;
    o.lastRecord = number;
  }
  return true;
}

// "/E", "/e", "/N", "/n" and "/" with a number, for users who type options that way.
bool slashOption(const std::string& arg) {
  // Whole-argument matches keep absolute paths usable: "/exports" and "/25/a.dbf" do not convert
  // and stay positional, while "/25" is a mode number. A lone "/" is positional too.
  if (arg == "/E" || arg == "/e" || arg == "/N" || arg == "/n") return true;
  int mode;
  return arg.size() > 1 && arg[0] == '/' && convertNumber(arg.substr(1), mode);
}

}  // namespace

// `value` is written only on success, so a caller's earlier value survives a text that does not
// convert.
bool convertNumber(const std::string& text, int& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The increment consumes either sign, but only "-" sets the flag. The sign comes before the base
  // mark, so "-$1F" gives -31.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Refuses an empty text, a sign alone and a "$" alone, none of which has a digit.
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // For "$1F" v goes 1, then 1 * 16 + 15 = 31.
    v = v * base + d;
    // Checked after each digit, so v is at most 2^31 before the next multiplication and a long run
    // of digits cannot overflow 64 bits. The bound itself passes because it is the magnitude of
    // INT32_MIN.
    if (v > 0x80000000LL) return false;
  }
  if (negative) v = -v;
  // Applied after the sign: 2147483648 is refused here and -2147483648 is accepted.
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

bool parseThreads(const std::string& text, const std::string& what, int& threads, std::string& error) {
  int n = 0;
  // Zero must be refused, since a count of 0 in Options means that none was given.
  if (!convertNumber(text, n) || n < 1 || n > search::maxSearchThreads) {
    error = "bad thread count '" + text + "' for " + what + " (1 to " + std::to_string(search::maxSearchThreads) + ")";
    return false;
  }
  threads = n;
  return true;
}

bool searchThreads(const Options& options, const char* variable, int& threads, std::string& error) {
  // Copied before the variable is looked at, so a count from the command line hides even a bad
  // variable, and a bad variable that is used leaves `threads` at 0.
  threads = options.threads;
  if (threads != 0 || variable == nullptr || *variable == '\0') return true;
  return parseThreads(variable, "VIRELO_THREADS", threads, error);
}

// Expects a freshly made Options: modes and files are appended to, and the positional count starts
// at zero alongside them.
bool parse(int argc, const char* const* argv, Options& o, std::string& error) {
  bool optionsEnded = false;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first "--" is dropped; a second one is a positional, as is a later name such as
    // "-x.dbf".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" fails the size test and ends up as a positional.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      bool taken = false;
      for (const char* name : valueOptions) {
        const std::string n = name;
        if (arg == n) {
          if (i + 1 >= argc) {
            error = n + " needs a value";
            return false;
          }
          // The next argument is taken as it stands, even when it starts with a dash: "--find -x"
          // searches for "-x". Advancing i keeps the loop from reading it again.
          if (!applyValueOption(n, argv[++i], o, error)) return false;
          taken = true;
        } else if (arg.rfind(n + "=", 0) == 0) {
          // The "=" is part of the match, so a longer name that merely begins with n is not taken.
          // For "--first=10" n has 7 characters and the value starts at index 8. The value may be
          // empty.
          if (!applyValueOption(n, arg.substr(n.size() + 1), o, error)) return false;
          taken = true;
        }
        if (taken) break;
      }
      if (!taken && !applyOption(arg, o, error)) return false;
      continue;
    }
    if (!optionsEnded && slashOption(arg)) {
      // "/259" becomes "-259", so both spellings share one branch of applyOption.
      if (!applyOption("-" + arg.substr(1), o, error)) return false;
      continue;
    }
    ++positional;
    // Kept in both shapes, because whether the second positional is a search text or another table
    // is not known until the action is final.
    o.files.push_back(arg);
    if (positional == 1) {
      o.haveFile = true;
      o.file = arg;
    } else if (positional == 2) {
      o.haveSearch = true;
      o.search = arg;
    }
  }
  // An action option may follow the names, as in "a.dbf b.dbf --find X", so this cannot be decided
  // inside the loop.
  const bool batch = o.action == Action::structure || o.action == Action::find || o.action == Action::exportData;
  if (batch) {
    // Takes back the loop's reading of the second positional as a search text; in these modes it
    // is one more table and remains in `files`.
    o.haveSearch = false;
    o.search.clear();
  } else if (positional > 2) {
    error = "too many arguments: '" + o.files[2] + "'";
    return false;
  }
  // Summary is not among the batch actions, so a second positional still shows as haveSearch and
  // is refused here.
  if (o.action == Action::summary && (!o.haveFile || o.haveSearch)) {
    error = "--summary FIELD takes one FILE";
    return false;
  }
  // haveExport has to be tested as well: exportFormat starts as csv, and a plain --summary would
  // otherwise fail.
  if (o.action == Action::summary && o.haveExport && o.exportFormat != exporter::Format::jsonl) {
    error = "--summary writes text, or one JSON object with --export=jsonl";
    return false;
  }
  if (o.action == Action::structure && (o.haveSort || o.haveWhere)) {
    error = "--sort and --where go with the viewer, --find, --export or --summary";
    return false;
  }
  if (o.action == Action::structure && !o.haveFile) {
    error = "--structure takes a FILE";
    return false;
  }
  if (o.action == Action::find && !o.haveFile) {
    error = "--find TEXT takes a FILE";
    return false;
  }
  if (o.action == Action::exportData && !o.haveFile) {
    error = "--export takes a FILE (--find TEXT chooses the records)";
    return false;
  }
  if (o.action == Action::exportData && o.exportTarget == ExportTarget::sqlite && o.output.empty()) {
    error = "--export=sqlite needs -o OUT.db";
    return false;
  }
  if (!o.tableName.empty() && (o.action != Action::exportData || o.exportTarget == ExportTarget::text)) {
    error = "--table goes with --export=sqlite or --export=sql";
    return false;
  }
  // Help is let through here and in the checks below that name it, so that the usage can still be
  // printed when stray options stand beside it.
  if (!batch && o.action != Action::help && !o.output.empty()) {
    error = "-o goes with --structure, --find or --export";
    return false;
  }
  if (o.action != Action::find && o.action != Action::exportData && o.action != Action::summary &&
      o.action != Action::help && (o.haveAnd || o.haveFirst || o.haveLast)) {
    error = "--and, --first and --last go with --find, --export or --summary";
    return false;
  }
  if (o.haveOrder && o.haveSort) {
    error = "--order and --sort cannot go together: the rows take one order";
    return false;
  }
  if (o.haveOrder && o.action == Action::structure) {
    error = "--order goes with --find, --export or the viewer";
    return false;
  }
  if (o.action != Action::exportData && o.action != Action::help && (o.crlf || o.deleted)) {
    error = "--crlf and --deleted go with --export";
    return false;
  }
  return true;
}

// Returns a string literal, which lives as long as the program and is not to be freed. The thread
// limit is spelled out in the text, whereas parseThreads takes it from search::maxSearchThreads,
// so a change to that constant must be made here by hand.
const char* usageText() {
  return "Usage:  virelo FILE [SEARCHSTRING] [OPTIONS]\n"
         "\n"
         "FILE is a table, a directory or a mask such as 'data/*.dbf'. SEARCHSTRING is\n"
         "searched for at once when the table opens. The batch modes (--structure,\n"
         "--find, --export) take any number of FILEs.\n"
         "\n"
         "Options:  -259            50 line mode (any mode number: -3, -7, -259, -263)\n"
         "          -7              screen in monochrome mode\n"
         "          -e, --exact-case  exact case on\n"
         "          -n, --record-view browse off (start in record view)\n"
         "          --mode=N        the same as -N\n"
         "          --codepage=N    code page of the tables' text: 437, 850, 1252, 8859-1,\n"
         "                          utf-8, ... (default: each table's own, else 437)\n"
         "          --printer=DEST  file or device to print to, or '|COMMAND ARGS'\n"
         "                          (default '|lp')\n"
         "          --structure [--json] FILE...  print each table's structure (as one\n"
         "                          JSON object a line with --json) and end\n"
         "          --find TEXT [--and TEXT2] [--first N] [--last N] [-e] [-n] FILE...\n"
         "                          print every record that holds TEXT and end\n"
         "          -H, --with-filename / --no-filename  NAME: before each line (the\n"
         "                          default with more than one table)\n"
         "          -l              only the names of the tables with a hit\n"
         "          -c              only the count of hits, NAME:COUNT per table\n"
         "          --skip-deleted  deleted records are never found\n"
         "          --memo          the texts are found in memo text too\n"
         "          --no-mouse  leave the mouse to the terminal (its own selection)\n"
         "          --field NAME    --find finds its texts only inside field NAME\n"
         "          -P, --regex     the search texts are regular expressions (PCRE),\n"
         "                          matched field by field\n"
         "          --bytes         --find writes the records' bytes as stored, not UTF-8\n"
         "          --export=csv|tsv|jsonl [--crlf] [--deleted] [--find TEXT ...] FILE...\n"
         "                          write the records (those --find chooses) as CSV,\n"
         "                          TSV or JSON Lines and end\n"
         "          --order NAME|TAG  rows in the order of an index file beside the\n"
         "                          table (its name, with or without extension) or\n"
         "                          of a tag of its .cdx or .mdx\n"
         "          --sort FIELD[:desc][,FIELD2[:desc]...]\n"
         "                          show or write the rows in that order\n"
         "          --where 'CONDITION'  only the rows where it holds, e.g.\n"
         "                          'CITY = \"AUSTIN\" AND AMOUNT > 100'\n"
         "          --summary FIELD [--export=jsonl] FILE\n"
         "                          print rows, blanks, distinct and top values of a field\n"
         "          --export=sqlite -o OUT.db [--table NAME] [--replace] ... FILE...\n"
         "                          one SQLite table per FILE (--table NAME for one)\n"
         "          --export=sql [--dialect=sqlite|postgres] ... FILE...\n"
         "                          CREATE TABLE and INSERTs that sqlite3 and psql load\n"
         "          --strict        a memo that cannot be read makes the status 2\n"
         "          -o, --output=PATH  write to PATH instead of standard output\n"
         "          -r              FILE directories and masks into subdirectories\n"
         "          --quiet         no progress line on stderr for a long batch run\n"
         "          --threads=N     threads a long search uses, 1 to 16 (default: one\n"
         "                          per core, at most 16; also VIRELO_THREADS=N)\n"
         "          -h, --help      this text\n"
         "          --version       the program's version\n"
         "\n"
         "E.g.   virelo /dbase3/*.DBF\n";
}

}  // namespace cmdline
