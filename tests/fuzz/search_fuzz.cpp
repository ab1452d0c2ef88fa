// The search target: the search driver over any table, with any texts, case
// modes and record range the dialogs allow, read every way the driver reads
// blocks, by the walk alone and with workers; every result must be the slow
// walk's, and the same every way.
//
// Input: a flags byte (bit 0 texts entered case-blind, bit 1 searched
// case-blind, bit 2 a continued search, bit 3 deleted records skipped, bit 4 the
// bytes after the header repeated until the file has blocks enough for the
// workers, and the record count made the largest), the lengths of text 1 and text 2 (0 ... 38 each) and their bytes,
// first record, last record and current record (32 bits each, taken modulo the
// table's records), then the table file.
#include "fuzz/fuzz.h"
#include "platform/console.h"
#include "platform/pool.h"
#include "search/driver.h"
#include "search/workers.h"
#include "state/state.h"
#include "support/searchref.h"
#include "table/header.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace fuzz {
namespace {

table::Table tb;  // the table under test

// The ways the driver can read its blocks and who examines them.
struct Reading {
  size_t readBlocks;   // blocks the walk reads into the record buffer first
  size_t windowBytes;  // bytes mapped at a time by the walk alone, 0: never map
  int threads;         // 1: the walk alone; more: workers scan ahead
};
// The size a file of repeated records is made up to: several blocks.
constexpr size_t manyBlocks = 300000;

constexpr Reading readings[] = {{size_t{1} << 30, 0, 1}, {0, 1, 1}, {1, 200 << 10, 1}, {2, 8 << 20, 1}, {0, 0, 3}};

}  // namespace

void searchDriver(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t flags = takeFront(in);
  const size_t length1 = takeFront(in) % 39;
  const size_t length2 = takeFront(in) % 39;
  const std::string text1 = takeText(in, length1);
  const std::string text2 = takeText(in, length2);
  const uint32_t first = takeFront32(in);
  const uint32_t last = takeFront32(in);
  const uint32_t from = takeFront32(in);
  std::string file = takeText(in, in.size);
  const size_t headerBytes = file.size() < 10 ? 0 : static_cast<uint8_t>(file[8]) | static_cast<uint8_t>(file[9]) << 8;
  if ((flags & 16) && file.size() > headerBytes) {
    const std::string records = file.substr(headerBytes);
    while (file.size() < manyBlocks) file += records;
    file.replace(4, 4, 4, '\xFF');  // a record count the file's records cap
  }

  view::resetAll();
  console::startHeadless(80, 25);
  const std::string path = writeTable(file);
  table::readTableHeader(tb, path);
  if (!tb.hasRecords()) return;
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  table::computeSearchBlockSize(tb);

  view::SearchSettings& s = view::searchSettings();
  const uint32_t limit = static_cast<uint32_t>(tb.recordLimit());
  s.ignoreCase = flags & 1;
  view::setSearchText1(text1);
  view::setSearchText2(text2);
  view::moveLoneText2();
  s.ignoreCase = flags & 2;
  s.skipDeleted = flags & 8;
  s.firstRecord = static_cast<int32_t>(1 + first % limit);
  s.lastRecord = s.firstRecord + static_cast<int32_t>(last % (limit - static_cast<uint32_t>(s.firstRecord) + 1));
  view::viewState().currentRecord = static_cast<int32_t>(1 + from % limit);
  const bool continueSearch = flags & 4;

  const table::TableInfo& t = tb.tableInfo();
  const searchref::Outcome expected = searchref::reference(file, t.headerLength, t.recordLength, continueSearch);
  const view::SearchSettings before = s;
  const view::ViewState viewBefore = view::viewState();
  static pool::Pool workers(pool::maxThreads);  // the target's pool, for every input
  search::setWorkerPool(&workers);
  for (const Reading& r : readings) {
    s = before;
    view::viewState() = viewBefore;
    searchref::setBlockReading(r.readBlocks, r.windowBytes);
    search::setSearchThreads(r.threads);
    searchref::run(tb, continueSearch);
    check(searchref::current() == expected, "the search differs from the slow walk");
  }
  searchref::resetBlockReading();
  search::setSearchThreads(0);
  search::setWorkerPool(nullptr);
  table::closeTable(tb);
  view::resetAll();
}

}  // namespace fuzz
