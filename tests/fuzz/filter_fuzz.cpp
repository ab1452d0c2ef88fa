// The filter target: a condition parsed against a small table of every kind of
// value and, when it parses, evaluated on each row. A bad condition must point
// inside its text; a good one must keep SQL's three values: its NOT holds
// exactly where it fails, unknown stays unknown, and it ANDed or ORed with
// itself is itself.
//
// Input: a flags byte (bit 0: exact case), then the condition.
#include "fuzz/fuzz.h"
#include "support/rowtable.h"
#include "platform/files.h"
#include "table/filter.h"
#include "table/table.h"

namespace fuzz {
namespace {

table::Truth negated(table::Truth t) {
  if (t == table::Truth::yes) return table::Truth::no;
  if (t == table::Truth::no) return table::Truth::yes;
  return t;
}

// The condition `text` on every row of `t`; false when it does not parse.
bool truths(const table::Table& t, const std::string& text, bool exact, std::vector<table::Truth>& out) {
  table::Filter f;
  table::FilterError e;
  if (!table::parseFilter(t, text, exact, table::activeTextFold(), f, e)) {
    check(!e.message.empty() && e.at <= text.size(), "a bad condition without a message or pointing past it");
    return false;
  }
  out.clear();
  const size_t length = t.info.recordLength;
  std::vector<uint8_t> record(length);
  for (int32_t r = 1; r <= t.recordLimit(); ++r) {
    const ptrdiff_t n = files::readTableAt(t.file, table::recordOffset(t, r), record.data(), length);
    check(n == static_cast<ptrdiff_t>(length), "a row of the filter table does not read");
    out.push_back(table::evaluateFilter(f, record.data(), length));
  }
  return true;
}

}  // namespace

void filterConditions(const uint8_t* data, size_t size) {
  Input in{data, size};
  const bool exact = (takeFront(in) & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);
  table::Table t;
  table::readTableHeader(t, writeTable(testrows::peopleTable()));
  table::openTable(t, 25, 80);
  std::vector<table::Truth> plain, other;
  if (!truths(t, text, exact, plain)) return;
  if (truths(t, "NOT (" + text + ")", exact, other)) {
    for (size_t i = 0; i < plain.size(); ++i) check(other[i] == negated(plain[i]), "NOT is not three-valued");
  }
  if (truths(t, "(" + text + ") AND (" + text + ")", exact, other)) {
    for (size_t i = 0; i < plain.size(); ++i) check(other[i] == plain[i], "a condition AND itself is not itself");
  }
  if (truths(t, "(" + text + ") OR (" + text + ")", exact, other)) {
    for (size_t i = 0; i < plain.size(); ++i) check(other[i] == plain[i], "a condition OR itself is not itself");
  }
}

}  // namespace fuzz
