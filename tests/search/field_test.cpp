// A search kept to one field: every hit's texts lie wholly inside that field's
// bytes, against a reference that looks in each record's field alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/driver.h"
#include "support/dbf.h"
#include "table/table.h"

namespace {

// The records `q` finds in `tb`, each search going on from the last hit.
std::vector<int32_t> hits(table::Table& tb, search::Query q) {
  std::vector<int32_t> found;
  search::Position at;
  for (bool again = false;; again = true) {
    const search::Outcome o = search::find(tb, q, again, at);
    if (o.status != search::Status::hit) return found;
    found.push_back(o.at.record);
    at = o.at;
  }
}

TEST(FieldSearch, HitsLieInsideTheFieldAsked) {
  // NAME 8, CITY 8, CODE 4; "London", "n1825" and "on" also run over from one
  // field into the next.
  const std::vector<std::string> records = {
      "Smith   London  1825", "Londoner Paris  0000", "Ann  LonDon     9999",
      "Bob  LondLondon 1825", "Carl  Lo ndon   0018", "Eve    Rome    n1825",
  };
  const std::string path = testdbf::writeFile(
      "fields.dbf", testdbf::makeTable({{"NAME", 'C', 8}, {"CITY", 'C', 8}, {"CODE", 'C', 4}}, records));
  table::Table tb;
  table::readTableHeader(tb, path);
  table::computeSearchBlockSize(tb);
  table::openTable(tb, 25, 80);
  const auto inField = [&](const std::string& text, int field) {
    std::vector<int32_t> expected;
    for (size_t r = 0; r < records.size(); ++r) {
      const std::string bytes = records[r].substr(tb.fieldEnd(field - 1), tb.field(field).fieldWidth);
      if (bytes.find(text) != std::string::npos) expected.push_back(static_cast<int32_t>(r + 1));
    }
    return expected;
  };
  for (const std::string text : {"London", "1825", "on", "n1825", "18"}) {
    for (int field = 0; field <= 3; ++field) {
      SCOPED_TRACE(text + " in field " + std::to_string(field));
      search::Query q;
      q.pattern1 = text;
      q.ignoreCase = false;
      q.field = field;
      q.lastRecord = tb.recordLimit();
      if (field == 0) {
        std::vector<int32_t> anywhere;
        for (size_t r = 0; r < records.size(); ++r)
          if (records[r].find(text) != std::string::npos) anywhere.push_back(static_cast<int32_t>(r + 1));
        EXPECT_EQ(hits(tb, q), anywhere);
      } else {
        EXPECT_EQ(hits(tb, q), inField(text, field));
      }
    }
  }
  // Text 2 must lie in the field too.
  search::Query q;
  q.pattern1 = "Lond";
  q.pattern2 = "18";
  q.ignoreCase = false;
  q.field = 2;
  q.lastRecord = tb.recordLimit();
  EXPECT_EQ(hits(tb, q), std::vector<int32_t>{});
  q.field = 0;
  EXPECT_EQ(hits(tb, q), (std::vector<int32_t>{1, 4}));
  table::closeTable(tb);
}

}  // namespace
