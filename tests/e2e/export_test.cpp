// Data out: --export writes CSV, TSV and JSON Lines that real parsers read back
// (Python's csv and json modules here), the statuses, a full disk and a reader
// that goes away.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/dbf.h"

namespace {

using testdbf::FieldSpec;

// Values with every kind of awkward byte: separators, quotes, line ends, a tab,
// a backslash, control bytes, code page 437 letters; a deleted record.
std::string fixture() {
  const std::vector<FieldSpec> fields = {
      {"NAME", 'C', 24}, {"NAME", 'C', 6}, {"QTY", 'N', 8, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}};
  const std::vector<std::string> records = {
      std::string("Smith, \"Jr.\"") + std::string(12, ' ') + "a\tb\\c" + " " + "   12.50" + "20240229" + "T",
      std::string("two\r\nlines\x01\x1b\x7f") + std::string(11, ' ') + "M\x81ller" + "        " + "        " + "?",
      std::string("gone") + std::string(20, ' ') + "      " + "      -1" + "19991231" + "F",
      std::string("  lead") + std::string(18, ' ') + "x     " + "  *****" + " " + "NotADate" + "n",
  };
  return testdbf::writeFile("export-fixture.dbf", testdbf::makeTable(fields, records, {false, false, true, false}));
}

// Reads CSV files with Python's csv module and JSON Lines files with its json
// module (numbers kept as written) and checks that they hold the same rows; each
// CSV file also against the first. Prints the rows of the first file as JSON.
const char* const checker = R"(
import csv, json, sys
def read_csv(path):
    with open(path, newline='', encoding='utf-8') as f:
        return list(csv.reader(f))
def read_jsonl(path):
    rows = []
    with open(path, encoding='utf-8', newline='') as f:
        for line in f:
            assert line.endswith('\n'), 'line end'
            rows.append(json.loads(line, parse_float=str, parse_int=str))
    return rows
def text(v):
    return '' if v is None else 'true' if v is True else 'false' if v is False else v
csvs = [read_csv(p) for p in sys.argv[1:] if p.endswith('.csv')]
objects = read_jsonl([p for p in sys.argv[1:] if p.endswith('.jsonl')][0])
for other in csvs[1:]:
    assert other == csvs[0], 'csv files differ'
header, rows = csvs[0][0], csvs[0][1:]
assert [list(o.keys()) for o in objects] == [header] * len(rows), 'keys'
assert [[text(v) for v in o.values()] for o in objects] == rows, 'values'
print(json.dumps(csvs[0]))
)";

TEST(Export, CsvAndJsonLinesParseBackWithTheSameValues) {
  const std::string table = fixture();
  const struct {
    std::vector<std::string> args;
    std::string file;
  } runs[] = {
      {{"--export=csv"}, "out.csv"},
      {{"--export", "csv", "--crlf"}, "crlf.csv"},
      {{"--export=jsonl"}, "out.jsonl"},
  };
  std::vector<std::string> check = {"python3", "-c", checker};
  for (const auto& run : runs) {
    std::vector<std::string> args = run.args;
    args.push_back(table);
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, 0) << run.file;
    EXPECT_EQ(r.err, "") << run.file;
    check.push_back(testdbf::writeFile(run.file, r.out));
  }
  const e2e::RunResult parsed = e2e::runCommand(check);
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "[[\"NAME\", \"NAME_2\", \"QTY\", \"DAY\", \"OK\"], "
            "[\"Smith, \\\"Jr.\\\"\", \"a\\tb\\\\c\", \"12.50\", \"2024-02-29\", \"true\"], "
            "[\"two\\r\\nlines\\u0001\\u001b\\u007f\", \"M\\u00fcller\", \"\", \"\", \"\"], "
            "[\"  lead\", \"x\", \"\", \"NotADate\", \"false\"]]\n");

  const e2e::RunResult tsv = e2e::runProgram({"--export=tsv", "--deleted", "--find", "gone", table});
  EXPECT_EQ(tsv.status, 0);
  EXPECT_EQ(tsv.out, "_deleted\tNAME\tNAME_2\tQTY\tDAY\tOK\ntrue\tgone\t\t-1\t1999-12-31\tfalse\n");
}

// Text is decoded from the table's own code page: here the one its .cpg file
// names, and the one --codepage names instead.
TEST(Export, TextFromTheTablesCodePage) {
  const std::string table = testdbf::writeFile(
      "export-1252.dbf", testdbf::makeTable({{"CITY", 'C', 10}}, {"T\xE5rneby", "Lom\xE9"}));
  testdbf::writeFile("export-1252.cpg", "ANSI 1252\r\n");
  const e2e::RunResult own = e2e::runProgram({"--export=csv", table});
  EXPECT_EQ(own.status, 0);
  EXPECT_EQ(own.out, "CITY\nT\xC3\xA5rneby\nLom\xC3\xA9\n");
  const e2e::RunResult chosen = e2e::runProgram({"--export=tsv", "--codepage=437", table});
  EXPECT_EQ(chosen.out, "CITY\nT\xCF\x83rneby\nLom\xCE\x98\n");
}

TEST(Export, StatusesAndErrors) {
  const std::string table = fixture();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // the start of stderr
  } cases[] = {
      {{"--export=csv", "--find", "lines", "--and", "ller", table}, 0,
       "NAME,NAME_2,QTY,DAY,OK\n\"two\r\nlines\x01\x1b\x7f\",M\xC3\xBCller,,,\n", ""},
      {{"--export=csv", "--find", "nobody", table}, 1, "NAME,NAME_2,QTY,DAY,OK\n", ""},
      {{"--export=jsonl", "--find", "gone", table}, 1, "", ""},  // only a deleted record holds it
      {{"--export=jsonl", "--first", "4", table}, 0,
       "{\"NAME\":\"  lead\",\"NAME_2\":\"x\",\"QTY\":null,\"DAY\":\"NotADate\",\"OK\":false}\n", ""},
      {{"--export=xml", table}, 2, "", "virelo: unknown export format 'xml'"},
      {{"--export=csv", "/no/such/table.dbf"}, 2, "", "virelo: /no/such/table.dbf: No such file"},
      // A table that does not open among others: one line, the others go on, status 2.
      {{"--export=csv", "--last", "1", table, "smith"}, 2,
       "NAME,NAME_2,QTY,DAY,OK\n\"Smith, \"\"Jr.\"\"\",a\tb\\c,12.50,2024-02-29,true\n",
       "virelo: smith: No such file or directory (error 2)\n"},
      {{"--crlf", table}, 2, "", "virelo: --crlf and --deleted go with --export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const e2e::RunResult r = e2e::runProgram(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
  }
}

// Column k (from 0) of each line of `text`, the columns split at `separator`
// (blanks and the deleted mark "*" before the first column dropped).
std::vector<std::string> column(const std::string& text, size_t k, char separator) {
  std::vector<std::string> values;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    line.erase(0, line.find_first_not_of(" *"));
    size_t from = 0;
    for (size_t i = 0; i < k && from != std::string::npos; ++i) {
      from = line.find(separator, from);
      if (from != std::string::npos) ++from;
    }
    values.push_back(from == std::string::npos ? "" : line.substr(from, line.find(separator, from) - from));
    at = end + 1;
  }
  return values;
}

// The records an export writes are the ones --find finds, in the same order.
TEST(Export, ChoosesTheRecordsFindFinds) {
  const std::string table = e2e::sourcePath("examples/customers.dbf");
  const std::vector<std::vector<std::string>> searches = {
      {"--find", "smith"},
      {"--find", "Smith", "-e"},
      {"--find", "london", "--and", "19", "--first", "30", "--last", "400"},
      {"--find", "", "--first", "100", "--last", "140"},
      {"--find", "", "--skip-deleted"},
  };
  for (const auto& search : searches) {
    SCOPED_TRACE(search[1]);
    std::vector<std::string> args = search;
    args.push_back(table);
    const e2e::RunResult found = e2e::runProgram(args);
    args.insert(args.begin(), {"--export=tsv", "--deleted"});
    const e2e::RunResult exported = e2e::runProgram(args);
    ASSERT_EQ(exported.status, 0);
    std::vector<std::string> ids = column(exported.out, 1, '\t');  // after _deleted
    ASSERT_GT(ids.size(), 1u);
    EXPECT_EQ(ids[0], "ID");
    ids.erase(ids.begin());
    EXPECT_EQ(ids, column(found.out, 0, ' '));
  }
}

// A table large enough that its export fills any pipe: to a full disk it is an
// error, to a reader that stops early it ends at once without a word, whether
// SIGPIPE is at its default or ignored.
TEST(Export, FullDiskAndBrokenPipe) {
  std::vector<std::string> records(200000, "some text that fills the pipe   12345");
  const std::string table = testdbf::writeFile(
      "export-big.dbf", testdbf::makeTable({{"T", 'C', 32}, {"N", 'N', 5}}, records));
  const std::string program = e2e::programPath();

  const e2e::RunResult full =
      e2e::runCommand({"sh", "-c", "\"$0\" --export=csv \"$1\" >/dev/full", program, table});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "virelo: standard output: No space left on device (error 28)\n");

  for (const std::string trap : {"", "trap '' PIPE; "}) {
    SCOPED_TRACE(trap);
    const e2e::RunResult cut = e2e::runCommand(
        {"sh", "-c", trap + "{ \"$0\" --export=jsonl \"$1\"; echo \"status $?\" >&2; } | head -c 100 >/dev/null",
         program, table});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "status 141\n");
  }
}

}  // namespace
