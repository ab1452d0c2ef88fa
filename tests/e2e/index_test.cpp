// Index files beside a table, through the real program: --structure lists them,
// --order puts the rows of --find and --export in an index's order, and in the
// viewer o chooses an index order and k seeks a key in it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/dbf.h"
#include "support/indexfile.h"

namespace {

using e2e::Session;
using ix::Format;

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// cust.dbf in a folder of its own, with cust.cdx (BYNAME: UPPER(NAME); BIG: the
// rows with AMOUNT > 10, a FOR tag) and a damaged cust.ndx. Returns the folder.
std::string makeIndexedTable() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir = testdbf::tempDir() + "/indexed/";
  std::filesystem::create_directories(dir);
  put(dir + "cust.dbf", testdbf::makeTable({{"NAME", 'C', 10}, {"AMOUNT", 'N', 7, 2}},
                                           {"smith     0012.50", "adams     0003.00", "baker     0100.00",
                                            "cole      0007.00", "adams     0001.00"}));
  auto tag = [](Format f, const char* name, const char* forCondition,
                const std::vector<std::pair<std::string, uint32_t>>& keys) {
    testix::TagSpec t;
    t.name = name;
    t.expression = "UPPER(NAME)";
    t.forCondition = forCondition;
    for (const auto& [k, r] : keys) t.keys.push_back({testix::storedKey(f, 'C', 10, 0, k), r});
    return t;
  };
  put(dir + "cust.cdx",
      testix::writeIndex(Format::cdx,
                         {tag(Format::cdx, "BYNAME", "", {{"ADAMS", 2}, {"ADAMS", 5}, {"BAKER", 3}, {"COLE", 4}, {"SMITH", 1}}),
                          tag(Format::cdx, "BIG", "AMOUNT > 10", {{"BAKER", 3}, {"SMITH", 1}})},
                         2));
  std::string ndx = testix::writeIndex(Format::ndx, {tag(Format::ndx, "", "", {{"ADAMS", 2}, {"BAKER", 3}})}, 2);
  std::fill(ndx.begin() + 512, ndx.end(), '\xFF');
  put(dir + "cust.ndx", ndx);
  return dir;
}

std::string table() { return makeIndexedTable() + "cust.dbf"; }

// The names in the order they appear in `text`.
std::vector<std::string> namesIn(const std::string& text) {
  std::vector<std::pair<size_t, std::string>> at;
  for (const char* n : {"smith", "adams", "baker", "cole"})
    for (size_t p = text.find(n); p != std::string::npos; p = text.find(n, p + 1)) at.push_back({p, n});
  std::sort(at.begin(), at.end());
  std::vector<std::string> out;
  for (const auto& a : at) out.push_back(a.second);
  return out;
}

// --structure lists every index file and tag, the damaged one named, and ends
// with 0; --order orders --find and --export (a FOR tag only its rows), and
// --where filters within it; an
// order that is not there, or damaged, is one line and status 2, for the
// viewer too, before it takes the terminal.
TEST(IndexFiles, StructureListsThemAndOrderOrdersTheBatchModes) {
  const e2e::RunResult s = e2e::runProgram({"--structure", table()});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
  EXPECT_NE(s.out.find("\n Index cust.cdx\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("   BYNAME: UPPER(NAME), character key of 10 bytes\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("   BIG: UPPER(NAME) FOR AMOUNT > 10"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("cust.ndx"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("damaged"), std::string::npos) << s.out;

  const e2e::RunResult find = e2e::runProgram({"--find", "", "--order", "byname", table()});
  EXPECT_EQ(find.status, 0) << find.err;
  EXPECT_EQ(namesIn(find.out), (std::vector<std::string>{"adams", "adams", "baker", "cole", "smith"}));
  const e2e::RunResult hits = e2e::runProgram({"--find", "a", "--order", "cust.cdx:byname", table()});
  EXPECT_EQ(hits.status, 0) << hits.err;
  EXPECT_EQ(namesIn(hits.out), (std::vector<std::string>{"adams", "adams", "baker"}));
  const e2e::RunResult csv = e2e::runProgram({"--export=csv", "--order", "BIG", table()});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(namesIn(csv.out), (std::vector<std::string>{"baker", "smith"}));
  // --where filters within the index order.
  const e2e::RunResult within = e2e::runProgram({"--find", "", "--order", "byname", "--where", "AMOUNT > 5", table()});
  EXPECT_EQ(within.status, 0) << within.err;
  EXPECT_EQ(namesIn(within.out), (std::vector<std::string>{"baker", "cole", "smith"}));
  const e2e::RunResult big = e2e::runProgram({"--export=csv", "--order", "big", "--where", "NAME contains 'S'", table()});
  EXPECT_EQ(big.status, 0) << big.err;
  EXPECT_EQ(namesIn(big.out), (std::vector<std::string>{"smith"}));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--find", "", "--order", "nosuch", table()},
        std::vector<std::string>{"--export=csv", "--order", "cust.ndx", table()},
        std::vector<std::string>{"--order", "nosuch", table()}}) {
    const e2e::RunResult r = e2e::runProgram(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// In the viewer: --order opens the table in an index order, named on the status
// line; o goes back to the natural order and chooses another; k seeks a key.
TEST(IndexFiles, TheViewerChoosesAnOrderAndSeeksAKey) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {table(), "--order", "big"}));
  ASSERT_TRUE(e2e::waitForText(s, "cust.cdx BIG"));
  EXPECT_EQ(e2e::screenRow(s, 1).substr(0, 22), "        1   of       2");
  EXPECT_EQ(e2e::screenRow(s, 3).substr(0, 5), "baker");

  e2e::sendKeys(s, {"o"});
  ASSERT_TRUE(e2e::waitForText(s, "Order by"));
  EXPECT_NE(e2e::screenText(s).find("cust.cdx BYNAME: UPPER(NAME)"), std::string::npos);
  e2e::sendKeys(s, {"Home", "Enter"});
  ASSERT_TRUE(e2e::waitForTextGone(s, "cust.cdx BIG"));
  EXPECT_EQ(e2e::screenRow(s, 3).substr(0, 5), "smith");

  e2e::sendKeys(s, {"o"});
  ASSERT_TRUE(e2e::waitForText(s, "Order by"));
  e2e::sendKeys(s, {"Home", "Down", "Down", "Enter"});  // BYNAME, the last tag of cust.cdx
  ASSERT_TRUE(e2e::waitForText(s, "cust.cdx BYNAME"));
  EXPECT_EQ(e2e::screenRow(s, 1).substr(0, 22), "        1   of       5");
  EXPECT_EQ(e2e::screenRow(s, 3).substr(0, 5), "adams");

  ASSERT_TRUE(e2e::answerDialog(s, "k", "Seek (text)", "CO"));
  ASSERT_TRUE(e2e::waitForText(s, "        4   of       5"));
  EXPECT_EQ(e2e::screenRow(s, 3).substr(0, 5), "cole ");
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

}  // namespace
