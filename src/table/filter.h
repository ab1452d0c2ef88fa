// Filters: conditions on a table's fields that keep some of its rows.
//
//   condition  := term { (OR | .OR.) term }
//   term       := factor { (AND | .AND.) factor }
//   factor     := (NOT | .NOT. | !) factor | "(" condition ")" | test
//   test       := NAME op VALUE | NAME CONTAINS VALUE | NAME STARTS WITH VALUE
//               | NAME IS [NOT] BLANK | VALUE $ NAME
//   op         := = | == | <> | != | # | < | <= | > | >=
//
// Words in any case; NAME is a field's name in any case; VALUE is a quoted
// text ("..." or '...') or a run of bytes up to a blank, a parenthesis or an
// operator (.T. and .F. included). dBASE's dotted words may touch their
// neighbours (A=1.AND.B=2).
//
// A value is read by its field's type: numbers for N F I B Y + O, dates for D T
// and @ (YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD, in braces or not; a date compares
// with the date of a date-time, a date and time with the instant), true and
// false for L (T F Y N .T. .F. TRUE FALSE YES NO), bytes for C and V. Texts:
// = and <> compare the whole value, trailing blanks ignored, in exact case;
// < <= > >= in the sort's order (case folded, then exact); CONTAINS, STARTS
// WITH and $ case-blind unless the filter is exact-case. On other fields they
// look at the value's shown text.
//
// A test on a blank or .NULL. value is unknown, as in SQL: neither it nor its
// NOT holds, AND and OR take unknown as SQL does, and a row is kept only when
// its condition holds. IS BLANK holds for blanks and .NULL., never unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/scan.h"
#include "table/table.h"
#include "table/typed.h"

namespace table {

enum class FilterOp : uint8_t { andOp, orOp, notOp, compare, contains, startsWith, isBlank };
enum class Compare : uint8_t { eq, ne, lt, le, gt, ge };

// One node of a parsed condition.
struct FilterNode {
  FilterOp op = FilterOp::isBlank;
  int left = -1;               // first operand (andOp, orOp, notOp)
  int right = -1;              // second operand (andOp, orOp)
  bool negate = false;         // isBlank: IS NOT BLANK
  Compare compare = Compare::eq;  // compare
  FieldReader reader;          // the field tested (compare, contains, startsWith, isBlank)
  bool dayOnly = false;        // an instant compared by its day (the value had no time)
  double number = 0;           // the value, by the field's kind
  int64_t instant = 0;
  bool truth = false;
  std::string text;            // a text value as typed, trailing blanks cut
  std::string folded;          // its fold (texts ordered, and case-blind CONTAINS)
};

// A parsed condition, ready to evaluate on any thread.
struct Filter {
  std::vector<FilterNode> nodes;  // the nodes; `root` is the whole condition
  int root = -1;
  bool exactCase = false;         // CONTAINS and STARTS WITH in exact case
  TextFold fold;                  // the table's fold
  uint8_t version = 0;            // the table's version byte (for shown texts)
  std::vector<FieldDesc> fields;  // the table's fields (for shown texts)
  std::string text;               // the condition as given
};

// Why a condition does not parse: the message and the byte it points at.
struct FilterError {
  std::string message;  // names the field, or says what was expected and where ("at column 12")
  size_t at = 0;        // 0-based byte of the text the message points at
};

// Parses `text` (bytes in the table's code page) against the fields of `t`.
// False with the error for an empty condition, a field that does not exist or
// has no values, a value that does not read as the field's type, an empty text
// value (IS BLANK tests blanks), an unclosed quote or parenthesis, or anything
// left over.
bool parseFilter(const Table& t, std::string_view text, bool exactCase, const TextFold& fold, Filter& filter,
                 FilterError& error);

enum class Truth : uint8_t { no, yes, unknown };

// The condition on one record (`size` bytes from its flag on).
Truth evaluateFilter(const Filter& filter, const uint8_t* record, size_t size);

// What a filter kept.
struct SelectOutcome {
  JobResult job;
  std::vector<uint32_t> records;  // the rows whose condition holds, in row order (when done)
};

// The rows of `rows` whose condition holds, deleted records left out when
// skipDeleted, on the workers; the same for any number of workers.
// REQUIRES: t's file open.
SelectOutcome selectRecords(const Table& t, const Filter& filter, const RowSet& rows, bool skipDeleted,
                            const Workers& workers, Progress* progress);

}  // namespace table
