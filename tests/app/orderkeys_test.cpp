// The order keys of the viewer: o lists the orders (natural order and every tag
// of the index files beside the table) and puts the one chosen in force, k seeks
// a key in an index order.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/keyloop.h"
#include "platform/console.h"
#include "support/dbf.h"
#include "support/indexfile.h"
#include "support/viewer.h"
#include "tui/grid.h"
#include "tui/popup.h"
#include "view/viewstate.h"

namespace {

using ix::Format;

table::Table& tb = testviewer::table();

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// cust.dbf (NAME, AMOUNT) with cust.cdx (BYNAME: UPPER(NAME), and a descending
// tag BIGFIRST on AMOUNT) and amount.ndx (AMOUNT, a numeric key), in a folder
// of their own.
std::string makeTableWithIndexes() {
  const std::string dir = testdbf::tempDir() + "/orderkeys/";
  std::filesystem::create_directories(dir);
  put(dir + "cust.dbf", testdbf::makeTable({{"NAME", 'C', 10}, {"AMOUNT", 'N', 7, 2}},
                                           {"smith     0012.50", "adams     0003.00", "baker     0100.00",
                                            "cole      0007.00", "adams     0001.00"}));
  testix::TagSpec byName;
  byName.name = "BYNAME";
  byName.expression = "UPPER(NAME)";
  for (const auto& [k, r] : std::vector<std::pair<std::string, uint32_t>>{
           {"ADAMS", 2}, {"ADAMS", 5}, {"BAKER", 3}, {"COLE", 4}, {"SMITH", 1}})
    byName.keys.push_back({testix::storedKey(Format::cdx, 'C', 10, 0, k), r});
  testix::TagSpec bigFirst;
  bigFirst.name = "BIGFIRST";
  bigFirst.expression = "AMOUNT";
  bigFirst.type = 'N';
  bigFirst.keyLength = 8;
  bigFirst.descending = true;
  for (const auto& [k, r] : std::vector<std::pair<std::string, uint32_t>>{
           {"100", 3}, {"12.5", 1}, {"7", 4}, {"3", 2}, {"1", 5}})
    bigFirst.keys.push_back({testix::storedKey(Format::cdx, 'N', 8, 0, k), r});
  put(dir + "cust.cdx", testix::writeIndex(Format::cdx, {byName, bigFirst}, 2));
  testix::TagSpec amount;
  amount.expression = "AMOUNT";
  amount.type = 'N';
  amount.keyLength = 8;
  for (const auto& [k, r] : std::vector<std::pair<std::string, uint32_t>>{
           {"1", 5}, {"3", 2}, {"7", 4}, {"12.5", 1}, {"100", 3}})
    amount.keys.push_back({testix::storedKey(Format::ndx, 'N', 8, 0, k), r});
  put(dir + "amount.ndx", testix::writeIndex(Format::ndx, {amount}, 2));
  return dir + "cust.dbf";
}

class OrderKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { testviewer::openFile(makeTableWithIndexes()); }
  void TearDown() override {
    testviewer::close();
    view::viewState().order = table::Order{};
    EXPECT_EQ(console::keyUnderruns(), 0);
    EXPECT_EQ(tui::popupCount(), 0);
  }
};

// The names of the rows shown on the page, from the top.
std::vector<std::string> namesShown(int rows) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) out.push_back(console::rowText(3 + r).substr(0, 5));
  return out;
}

// The loop on `keys`, then Esc.
void run(std::initializer_list<int> keys, const std::string& typed = "") {
  console::pushKeys(keys);
  if (!typed.empty()) {
    console::pushText(typed);
    console::pushKey(console::keyEnter);
  }
  console::pushKey(console::keyEsc);
  keyloop::runKeyLoop(tb);
}

// o lists every tag with its expression and flags under "Natural order"; the
// tag chosen orders the rows and names itself on the status line; o again with
// Natural order chosen goes back.
TEST_F(OrderKeysTest, TheListChoosesAnIndexOrderAndNaturalOrderGoesBack) {
  console::recordKeyReads(true);
  run({'o', console::keyDown, console::keyDown, console::keyEnter});
  console::recordKeyReads(false);
  // The list as it stood when Enter was read: Natural order, then the tags
  // (a compound file holds its tags by name).
  const auto& list = console::keyReadViews().at(3).grid;
  std::vector<std::string> lines;
  for (int row = 4; row <= 7; ++row) lines.push_back(tuitest::chars(row, 5, 40, list));
  EXPECT_EQ(lines[0].substr(0, 14), "Natural order ");
  EXPECT_EQ(lines[1].substr(0, 34), "cust.cdx BIGFIRST: AMOUNT (descend");
  EXPECT_EQ(lines[2].substr(0, 29), "cust.cdx BYNAME: UPPER(NAME) ");
  EXPECT_EQ(lines[3].substr(0, 19), "amount.ndx: AMOUNT ");
  EXPECT_EQ(namesShown(5), (std::vector<std::string>{"adams", "adams", "baker", "cole ", "smith"}));
  EXPECT_NE(console::rowText(1).find("of       5      +  1  record 2  cust.cdx BYNAME "), std::string::npos) << console::rowText(1);
  EXPECT_EQ(view::viewState().currentRecord, 1);

  // The list opens on the order in force: Up twice to the natural order.
  run({'o', console::keyUp, console::keyUp, console::keyEnter});
  EXPECT_TRUE(view::viewState().order.natural());
  EXPECT_EQ(namesShown(5), (std::vector<std::string>{"smith", "adams", "baker", "cole ", "adams"}));
  EXPECT_EQ(console::rowText(1).find("cust.cdx"), std::string::npos);

  // Esc leaves the list and the order as they were.
  run({'o', console::keyEnd, console::keyEsc});
  EXPECT_TRUE(view::viewState().order.natural());
}

// k goes to the first row whose key is at or after the typed value, typed for
// the key's type: text (in upper case for UPPER()), a number, in a descending
// tag the first row at or below it. A key past them all says so and moves nothing.
TEST_F(OrderKeysTest, SeekGoesToTheFirstRowAtOrAfterTheTypedKey) {
  struct Case {
    const char* what;
    int downs;          // the tag chosen: Down this often from Natural order
    const char* typed;  // the key typed in the seek dialog
    int32_t row;        // the row on top after it
  } cases[] = {
      {"text, case-blind", 2, "b", 3},    {"text between keys", 2, "CA", 4}, {"text equal", 2, "smith", 5},
      {"number", 3, "7", 3},              {"number between", 3, "8", 4},     {"number below all", 3, "-5", 1},
      {"descending number", 1, "10", 3},  {"descending top", 1, "500", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> keys = {'o', console::keyHome};
    for (int i = 0; i < c.downs; ++i) keys.push_back(console::keyDown);
    keys.push_back(console::keyEnter);
    for (int k : keys) console::pushKey(k);
    run({'k'}, c.typed);
    EXPECT_EQ(view::viewState().currentRecord, c.row);
  }
  // Past every key, or no value of the key's type: a box says so (closed by
  // x) and the row stays.
  console::pushKeys({'o', console::keyHome, console::keyDown, console::keyDown, console::keyEnter});
  run({'k'}, "c");
  ASSERT_EQ(view::viewState().currentRecord, 4);
  for (const char* typed : {"zz", ""}) {
    if (*typed == 0)  // amount.ndx, the last index order (the fields follow)
      console::pushKeys({'o', console::keyHome, console::keyDown, console::keyDown, console::keyDown, console::keyEnter});
    console::pushKey('k');
    console::pushText(*typed ? typed : "x1");
    console::pushKeys({console::keyEnter, 'x', console::keyEsc});
    keyloop::runKeyLoop(tb);
    EXPECT_EQ(view::viewState().currentRecord, *typed ? 4 : 1) << typed;  // a new order starts at its top
    EXPECT_EQ(console::queuedKeys(), 0);
  }
}

// A filter in an index order keeps the index's order of the rows it holds
// (choosing the order under the filter, or the filter under the order), and k
// seeks among those rows: a key whose rows are filtered out goes on to the next
// row shown.
TEST_F(OrderKeysTest, AFilterInAnIndexOrderKeepsItAndSeekFindsItsRows) {
  console::pushKeys({'w'});
  console::pushText("AMOUNT > 2");
  console::pushKey(console::keyEnter);
  run({'o', console::keyHome, console::keyDown, console::keyDown, console::keyEnter});  // BYNAME
  EXPECT_EQ(namesShown(4), (std::vector<std::string>{"adams", "baker", "cole ", "smith"}));
  EXPECT_NE(console::rowText(1).find("cust.cdx BYNAME, 4 of 5 where"), std::string::npos)
      << console::rowText(1);
  run({'k'}, "adams");
  EXPECT_EQ(view::viewState().currentRecord, 1);
  run({'k'}, "b");
  EXPECT_EQ(view::viewState().currentRecord, 2);

  // The other way round: the filter under a descending tag.
  run({'w', console::keyEnd, ' ', 'a', 'n', 'd', ' '}, "NAME <> cole");
  run({'o', console::keyHome, console::keyDown, console::keyEnter});  // BIGFIRST
  EXPECT_EQ(namesShown(3), (std::vector<std::string>{"baker", "smith", "adams"}));
  run({'k'}, "8");  // 7 is cole's, filtered out: the next row at or below it
  EXPECT_EQ(view::viewState().currentRecord, 3);
}

// k outside an index order: a box names o, nothing moves.
TEST_F(OrderKeysTest, SeekInTheNaturalOrderSaysToChooseAnIndex) {
  view::viewState().currentRecord = 4;
  console::recordKeyReads(true);
  run({'k', 'x'});
  console::recordKeyReads(false);
  const auto& views = console::keyReadViews();
  ASSERT_GE(views.size(), 2u);
  bool named = false;
  for (int row = 1; row <= 25; ++row)
    named = named || tuitest::chars(row, 1, 80, views[1].grid).find("choose one with o") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_EQ(view::viewState().currentRecord, 4);
}

// A page of the index damaged past its first leaf: the order opens and shows
// its first rows; End reads on to the damage, the message comes in a box, and
// the natural order is back on the record shown.
TEST(OrderKeysDamage, ADamagedPageMidWalkPutsTheNaturalOrderBack) {
  const std::string dir = testdbf::tempDir() + "/orderdamage/";
  std::filesystem::create_directories(dir);
  std::vector<std::string> rows;
  testix::TagSpec t;
  t.expression = "NAME";
  for (int r = 1; r <= 30; ++r) {
    char name[16];
    std::snprintf(name, sizeof name, "N%02d       ", 31 - r);  // the index's order is the reverse of the file's
    rows.push_back(name);
  }
  for (int r = 30; r >= 1; --r) t.keys.push_back({testix::storedKey(Format::ndx, 'C', 10, 0, rows[static_cast<size_t>(r - 1)]), static_cast<uint32_t>(r)});
  std::string image = testix::writeIndex(Format::ndx, {t}, 2);
  // The last leaf (child 0, holding the last key) gets a count no page holds.
  size_t leaf = 0;
  for (size_t at = 512; at + 512 <= image.size(); at += 512)
    if (image.compare(at + 4, 4, std::string(4, '\0')) == 0 && image.substr(at, 512).find("N30") != std::string::npos)
      leaf = at;
  ASSERT_GT(leaf, 512u);
  image[leaf] = '\x7F';
  put(dir + "names.dbf", testdbf::makeTable({{"NAME", 'C', 10}}, rows));
  put(dir + "names.ndx", image);
  testviewer::openFile(dir + "names.dbf");
  console::recordKeyReads(true);
  console::pushKeys({'o', console::keyDown, console::keyEnter});
  run({console::keyEnd, 'x'});
  console::recordKeyReads(false);
  const auto& views = console::keyReadViews();
  ASSERT_EQ(views.size(), 6u);  // o, Down, Enter, End, x in the box, Esc
  bool named = false;
  for (int row = 1; row <= 25; ++row)
    named = named || tuitest::chars(row, 1, 80, views[4].grid).find("names.ndx: damaged page at byte " + std::to_string(leaf)) != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_TRUE(view::viewState().order.natural());
  const std::string shown = tuitest::chars(3, 1, 5, views[4].grid);  // the top row behind the box
  EXPECT_EQ(console::rowText(3).substr(0, 5), shown);
  EXPECT_NE(shown.substr(0, 3), "N30");  // not the table's first record: the row the order was on
  testviewer::close();
  view::viewState().order = table::Order{};
  EXPECT_EQ(console::keyUnderruns(), 0);
  EXPECT_EQ(tui::popupCount(), 0);
}

}  // namespace
