#include "search/driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "state/state.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pool.h"
#include "platform/terminal.h"
#include "search/scanner.h"
#include "search/workers.h"
#include "support/dbf.h"
#include "support/searchref.h"
#include "support/viewer.h"
#include "table/header.h"
#include "table/table.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace {

table::Table& tb = testviewer::table();  // the table the viewer has open

using searchref::current;
using searchref::Outcome;
using searchref::recordsIn;
using searchref::reference;

// ---- Tables ------------------------------------------------------------------------

// Opens the file `bytes` as the table being viewed, with the header values given
// (the header bytes themselves are not read) and the records the file holds.
void openTable(const std::string& name, const std::string& bytes, uint16_t headerLength,
               uint16_t recordLength, uint32_t recordCount) {
  table::closeTable(tb);
  table::TableInfo info;
  info.recordCount = recordCount;
  info.headerLength = headerLength;
  info.recordLength = recordLength;
  info.fileRecords = recordsIn(bytes, headerLength, recordLength);
  table::FieldDesc f{"F", 'C', 1, 0};
  table::setHeader(tb, info, &f, 1);
  const std::string path = testdbf::writeFile(name, bytes);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  table::computeSearchBlockSize(tb);
}

// Opens the file at `path` as the table being viewed: a header of
// `headerLength` bytes (not read) and `records` records of `recordLength` bytes
// with one field.
void openSparseTable(const std::string& path, int64_t headerLength, int64_t recordLength, int64_t records) {
  table::closeTable(tb);
  table::TableInfo info;
  info.recordCount = static_cast<uint32_t>(records);
  info.headerLength = static_cast<uint16_t>(headerLength);
  info.recordLength = static_cast<uint16_t>(recordLength);
  table::FieldDesc f{"F", 'C', static_cast<uint8_t>(std::min<int64_t>(recordLength - 1, 255)), 0};
  table::setHeader(tb, info, &f, 1);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  table::computeSearchBlockSize(tb);
}

// Sets the texts as the dialogs leave them, under the case mode of `ignoreCase`.
void setTexts(const std::string& text1, const std::string& text2, bool ignoreCase) {
  view::SearchSettings& s = view::searchSettings();
  s.ignoreCase = ignoreCase;
  s.text1 = codepage::upperText(text1, view::searchSettings().ignoreCase);
  s.pattern1 = codepage::foldText(s.text1, view::searchSettings().ignoreCase);
  s.text2 = codepage::upperText(text2, view::searchSettings().ignoreCase);
  s.pattern2 = codepage::foldText(s.text2, view::searchSettings().ignoreCase);
}

// The reference's hit sequence from the search state as it is, `most` outcomes
// at most, ending with the first failure; the state is left at its last hit.
std::vector<Outcome> referenceSequence(const std::string& file, int64_t headerLength, int64_t recordLength,
                                       size_t most) {
  view::SearchSettings& s = view::searchSettings();
  std::vector<Outcome> expected;
  for (bool continueSearch = false; expected.size() < most; continueSearch = true) {
    const Outcome o = reference(file, headerLength, recordLength, continueSearch);
    expected.push_back(o);
    if (!o.found) break;
    view::viewState().currentRecord = o.currentRecord;
    s.hit1Offset = o.hit1Offset;
    s.hit2Offset = o.hit2Offset;
  }
  return expected;
}

// The search's own hit sequence from the state as it is: F7, then F8 until it
// fails or `most` outcomes are in.
std::vector<Outcome> searchSequence(size_t most) {
  std::vector<Outcome> seen;
  for (bool continueSearch = false; seen.size() < most; continueSearch = true) {
    searchref::run(tb, continueSearch);
    seen.push_back(current());
    if (!view::viewState().foundFlag) break;
  }
  return seen;
}

// The ways blocks can be read and examined; every result must be the same.
struct Reading {
  const char* what;
  size_t readBlocks;   // blocks the walk reads itself first
  size_t windowBytes;  // the single walk's mapped windows
  int threads;         // 1: the walk alone; 0: the default
};
const Reading readings[] = {
    {"read", 1u << 30, 0, 1},
    {"mapped, a window a block", 0, 1, 1},
    {"mapped after one read, 200 KiB windows", 1, 200 << 10, 1},
    {"default", 2, 8 << 20, 0},
    {"2 workers from the first block", 0, 0, 2},
    {"3 workers after one block", 1, 0, 3},
    {"8 workers from the first block", 0, 1 << 20, 8},
};

void useReading(const Reading& r) {
  searchref::setBlockReading(r.readBlocks, r.windowBytes);
  search::setSearchThreads(r.threads);
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view::resetAll();
    console::startHeadless(80, 25);
    search::setWorkerPool(&workers);
  }
  void TearDown() override {
    table::closeTable(tb);
    searchref::resetBlockReading();
    search::setSearchThreads(0);
    search::setLateWait(-1);
    search::setWorkerPool(nullptr);
    EXPECT_EQ(console::keyUnderruns(), 0);
  }

  pool::Pool workers{pool::maxThreads};  // the searches' worker pool
};

// ---- Random tables against the reference --------------------------------------------

TEST_F(SearchTest, RandomTablesFindWhatTheSlowWalkFinds) {
  const uint16_t recordLengths[] = {1, 2, 3, 5, 8, 31, 199, 1000, 4096, 21845, 32768, 65534, 65535};
  const uint16_t headerLengths[] = {1, 33, 65, 97, 263, 4000, 65535};
  const size_t patternLengths[] = {1, 2, 3, 4, 5, 38};
  const std::string alphabet = std::string("aAbB .\x01\xE1\xC1", 9);
  std::mt19937 rng(1995);
  int hits = 0, failures = 0, searches = 0;
  for (int table = 0; table < 300; ++table) {
    const int64_t recordLength = recordLengths[rng() % std::size(recordLengths)];
    const int64_t headerLength = headerLengths[rng() % std::size(headerLengths)];
    const int64_t blockSize = recordLength > 65534 ? recordLength : recordLength * (65534 / recordLength);
    const int64_t maxBytes = table % 10 == 0 ? 400000 : 150000;
    const int64_t records = 1 + static_cast<int64_t>(rng() % static_cast<uint32_t>(std::max<int64_t>(1, maxBytes / recordLength)));
    const uint32_t headerCount = static_cast<uint32_t>(std::max<int64_t>(1, records + static_cast<int>(rng() % 5) - 2));

    std::string body(static_cast<size_t>(records * recordLength), ' ');
    const size_t letters = 2 + rng() % (alphabet.size() - 1);
    for (char& c : body) c = alphabet[rng() % letters];
    // The texts, planted where they are hard to find: across records, at block
    // ends, in the last record, text 2 before and after text 1.
    const size_t n1 = patternLengths[rng() % std::size(patternLengths)];
    const size_t n2 = patternLengths[rng() % std::size(patternLengths)];
    std::string text1(n1, ' '), text2(n2, ' ');
    for (char& c : text1) c = "kKeEyY"[rng() % 6];
    for (char& c : text2) c = "tTwWoO"[rng() % 6];
    const auto plant = [&](const std::string& t, int64_t at) {
      for (size_t k = 0; k < t.size() && at + static_cast<int64_t>(k) < static_cast<int64_t>(body.size()); ++k)
        if (at + static_cast<int64_t>(k) >= 0) body[static_cast<size_t>(at) + k] = t[k];
    };
    const int plants = static_cast<int>(rng() % 12);
    for (int i = 0; i < plants; ++i) {
      const int64_t record = static_cast<int64_t>(rng() % static_cast<uint32_t>(records));
      int64_t at;
      switch (rng() % 5) {
        case 0: at = (record + 1) * recordLength - static_cast<int64_t>(rng() % (n1 + 1)); break;  // across records
        case 1: at = (record / (blockSize / recordLength) + 1) * blockSize - static_cast<int64_t>(rng() % (n1 + 2)); break;
        case 2: at = static_cast<int64_t>(body.size()) - static_cast<int64_t>(rng() % (n1 + recordLength)); break;
        default: at = record * recordLength + static_cast<int64_t>(rng() % static_cast<uint32_t>(recordLength)); break;
      }
      plant(text1, at);
      if (rng() % 2) plant(text2, at + static_cast<int64_t>(rng() % (2 * recordLength + 1)) - recordLength);
    }
    // Deleted records, and flags that are neither blank nor '*'.
    const int marks = static_cast<int>(rng() % 8);
    for (int i = 0; i < marks; ++i)
      body[static_cast<size_t>(rng() % static_cast<uint32_t>(records) * recordLength)] = i % 4 == 3 ? '\x0A' : '*';
    std::string file(static_cast<size_t>(headerLength), '\x03');
    file += body;
    if (rng() % 2) file += '\x1A';
    if (rng() % 4 == 0) file += std::string(rng() % static_cast<uint32_t>(recordLength), 'k');  // a torn last record
    openTable("random.dbf", file, static_cast<uint16_t>(headerLength), static_cast<uint16_t>(recordLength), headerCount);
    const int32_t count = static_cast<int32_t>(headerCount);

    for (int chain = 0; chain < 4; ++chain) {
      view::SearchSettings& s = view::searchSettings();
      // The case mode the texts were entered in, and the one searched with.
      const bool enteredBlind = rng() % 4 != 0;
      const int shape = static_cast<int>(rng() % 10);
      setTexts(shape == 0 ? "" : text1, shape < 6 ? "" : text2, enteredBlind);
      if (shape == 5) s.pattern1 = s.text1 = "";
      if (rng() % 6 == 0) s.ignoreCase = !s.ignoreCase;
      if (s.pattern1.empty()) s.pattern2 = s.text2 = "";
      s.firstRecord = rng() % 3 == 0 ? 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count)) : 1;
      s.lastRecord = rng() % 3 == 0 ? s.firstRecord + static_cast<int32_t>(rng() % static_cast<uint32_t>(count - s.firstRecord + 1)) : count;
      s.hit1Offset = static_cast<int64_t>(rng() % 1000);
      s.skipDeleted = rng() % 3 == 0;
      view::viewState().currentRecord = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));

      bool continueSearch = false;
      for (int step = 0; step < 4; ++step) {
        if (continueSearch && rng() % 4 == 0)  // the user moved
          view::viewState().currentRecord = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
        const view::SearchSettings before = s;
        const view::ViewState viewBefore = view::viewState();
        const Outcome expected = reference(file, headerLength, recordLength, continueSearch);
        for (const Reading& r : readings) {
          s = before;
          view::viewState() = viewBefore;
          useReading(r);
          searchref::run(tb, continueSearch);
          ASSERT_EQ(current(), expected) << "table " << table << " chain " << chain << " step " << step << " ("
                                         << r.what << ") R " << recordLength << " H " << headerLength
                                         << " records " << records << " first " << before.firstRecord << " last "
                                         << before.lastRecord << " continue " << continueSearch << " from "
                                         << viewBefore.currentRecord;
          ASSERT_EQ(view::viewState().lastKey, viewBefore.lastKey);
        }
        ++searches;
        if (!expected.found) {
          ++failures;
          break;
        }
        ++hits;
        continueSearch = true;
      }
    }
  }
  // The tables are made so that both outcomes are common.
  EXPECT_GT(hits, searches / 5);
  EXPECT_GT(failures, searches / 10);
}

// ---- Edge cases ---------------------------------------------------------------------------

// A table of `records` records of `recordLength` bytes filled with '.', deletion
// flags blank, one field; texts planted at record-area offsets.
struct Plant {
  int32_t record;  // from 1
  int at;          // byte of the record (0: the deletion flag); may run into the next
  std::string text;
};

std::string tableWith(int recordLength, int records, const std::vector<Plant>& plants, bool endMark = true) {
  std::vector<std::string> rows(static_cast<size_t>(records), std::string(static_cast<size_t>(recordLength - 1), '.'));
  std::string image = testdbf::makeTable({{"F", 'C', recordLength - 1}}, rows);
  if (!endMark) image.pop_back();
  for (const Plant& p : plants)
    image.replace(65 + static_cast<size_t>((p.record - 1) * recordLength + p.at), p.text.size(), p.text);
  return image;
}

TEST_F(SearchTest, EdgeCases) {
  struct Case {
    const char* what;
    int recordLength, records;
    std::vector<Plant> plants;
    std::string text1, text2;
    bool ignoreCase;
    int32_t first, last;        // last 0: the last record
    bool continueSearch;
    int32_t from;               // currentRecord before
    int64_t priorHit1;          // hit1Offset before
    bool endMark;               // the file ends with the end-of-file byte
    Outcome expected;           // hit2Offset -1: as it was (not written)
  };
  constexpr int64_t R = 21;  // the short records: 20 bytes of field
  const Case cases[] = {
      {"a new search starts at firstRecord", 21, 20, {{4, 3, "KEY"}, {8, 5, "KEY"}}, "key", "", true, 5, 0, false, 1, 0, true,
       {true, 8, 7 * R + 5, -1, false}},
      {"text 2 decides the record", 21, 20, {{7, 3, "KEY"}, {9, 9, "KEY"}, {9, 1, "TWO"}}, "key", "two", true, 1, 0, false, 1, 0, true,
       {true, 9, 8 * R + 9, 8 * R + 1, false}},
      {"text 1 only where text 2 is not: fails at the last occurrence", 21, 20, {{3, 3, "KEY"}, {6, 3, "KEY"}}, "key", "two", true, 1, 0, false, 1, 0, true,
       {false, 6, 5 * R + 3, -1, true}},
      {"only in lastRecord + 1: fails", 21, 20, {{11, 16, "KEY"}}, "key", "", true, 1, 10, false, 1, 0, true,
       {false, 11, 10 * R + 16, -1, true}},
      {"a continued search starts after currentRecord", 21, 20, {{12, 1, "KEY"}, {12, 10, "KEY"}, {15, 2, "KEY"}}, "key", "", true, 1, 0, true, 12, 0, true,
       {true, 15, 14 * R + 2, -1, false}},
      {"a text across two records is not found", 21, 20, {{5, 19, "KE"}, {6, 1, "Y"}}, "ke y", "", true, 1, 0, false, 1, 0, true,
       {false, 5, 4 * R + 19, -1, true}},
      {"case-blind: lower case found by any case", 21, 20, {{4, 2, "kEy"}}, "KeY", "", true, 1, 0, false, 1, 0, true,
       {true, 4, 3 * R + 2, -1, false}},
      {"exact case: only the exact bytes", 21, 20, {{4, 2, "kEy"}, {6, 2, "KeY"}}, "KeY", "", false, 1, 0, false, 1, 0, true,
       {true, 6, 5 * R + 2, -1, false}},
      {"both texts empty, new search from 3", 21, 20, {}, "", "", true, 3, 0, false, 1, 0, true,
       {true, 3, 2 * R + 1, -1, true}},
      {"both texts empty, continued from 7", 21, 20, {}, "", "", true, 1, 0, true, 7, 0, true,
       {true, 8, 7 * R + 1, -1, true}},
      {"text 2 before text 1", 21, 20, {{5, 12, "KEY"}, {5, 2, "TWO"}}, "key", "two", true, 1, 0, false, 1, 0, true,
       {true, 5, 4 * R + 12, 4 * R + 2, false}},
      {"text 2 may not run on into the next record", 21, 20, {{5, 2, "KEY"}, {5, 19, "TW"}, {6, 0, "O"}}, "key", "two", true, 1, 0, false, 1, 0, true,
       {false, 5, 4 * R + 2, -1, true}},
      {"text 2 must begin inside the record", 21, 20, {{5, 2, "KEY"}, {6, 0, "TWO"}}, "key", "two", true, 1, 0, false, 1, 0, true,
       {false, 5, 4 * R + 2, -1, true}},
      // endOffset = 65 + 9 * 21 = 254 lies in record 13: occurrences up to there
      // do not stop the walk although they are past lastRecord 10.
      {"past lastRecord, before endOffset: the walk goes on", 21, 20, {{11, 1, "KEY"}, {12, 1, "KEY"}, {17, 1, "KEY"}}, "key", "", true, 1, 10, false, 1, 0, true,
       {false, 17, 16 * R + 1, -1, true}},
      {"a new search without occurrences ends on record 1", 21, 20, {}, "key", "", true, 4, 9, false, 14, 500, true,
       {false, 1, 0, -1, true}},
      {"a continued search without occurrences keeps its record", 21, 20, {}, "key", "", true, 1, 0, true, 14, 77, true,
       {false, 14, 77, -1, true}},
      // 1000-byte records: blocks of 65 records.
      {"an earlier hit1Offset past endOffset ends at the first empty block", 1000, 200, {{100, 5, "KEY"}}, "key", "", true, 1, 0, true, 1, 10'000'000, true,
       {false, 1, 10'000'000, -1, true}},
      {"the same with an earlier hit1Offset inside", 1000, 200, {{100, 5, "KEY"}}, "key", "", true, 1, 0, true, 1, 0, true,
       {true, 100, 99'005, -1, false}},
      {"a text across two blocks is not found", 1000, 200, {{65, 998, "KEY"}}, "key", "", true, 1, 0, false, 1, 0, true,
       {false, 1, 0, -1, true}},
      {"the same text inside one block is", 1000, 200, {{64, 997, "KEY"}}, "key", "", true, 1, 0, false, 1, 0, true,
       {true, 64, 63'997, -1, false}},
      {"a text in the last record", 1000, 200, {{200, 997, "KEY"}}, "key", "", true, 1, 0, false, 1, 0, true,
       {true, 200, 199'997, -1, false}},
      // 140 records: a last block of 10 records; record 76 (block 2, index 10000
      // of the buffer) has a blank deletion flag. The last block's "KE" at its
      // last bytes must not be completed by that stale blank.
      {"bytes the last read did not deliver never match", 1000, 140, {{140, 998, "KE"}}, "KE ", "", false, 1, 0, false, 1, 0, false,
       {false, 1, 0, -1, true}},
      {"a pattern up to the last delivered byte is found", 1000, 140, {{140, 997, "KEY"}}, "KEY", "", false, 1, 0, false, 1, 0, false,
       {true, 140, 139'997, -1, false}},
      {"... and found case-blind", 1000, 140, {{140, 997, "KEY"}}, "key", "", true, 1, 0, false, 1, 0, false,
       {true, 140, 139'997, -1, false}},
  };
  for (const Case& c : cases) {
    const std::string image = tableWith(c.recordLength, c.records, c.plants, c.endMark);
    for (const Reading& r : readings) {
      openTable("edge.dbf", image, 65, static_cast<uint16_t>(c.recordLength), static_cast<uint32_t>(c.records));
      useReading(r);
      setTexts(c.text1, c.text2, c.ignoreCase);
      view::SearchSettings& s = view::searchSettings();
      s.firstRecord = c.first;
      s.lastRecord = c.last == 0 ? c.records : c.last;
      s.hit1Offset = c.priorHit1;
      s.hit2Offset = -1;
      view::viewState().currentRecord = c.from;
      view::viewState().foundFlag = true;
      const Outcome referenceOutcome = reference(image, 65, c.recordLength, c.continueSearch);
      searchref::run(tb, c.continueSearch);
      EXPECT_EQ(current(), c.expected) << c.what << " (" << r.what << ")";
      EXPECT_EQ(s.text1, codepage::upperText(c.text1, view::searchSettings().ignoreCase)) << c.what;
      EXPECT_EQ(referenceOutcome, c.expected) << "reference: " << c.what;
    }
  }
}

// A hit lies inside one record: neither text runs on into the next one.
TEST_F(SearchTest, AHitLiesInsideOneRecord) {
  const std::string image = tableWith(7, 3, {{1, 1, "qqqqXX"}, {2, 1, "Zqqqqq"}, {3, 1, "XXqqXZ"}});
  const struct Case {
    const char* text1;
    const char* text2;
    int32_t record;  // the first hit; 0: none
  } cases[] = {
      {"xx z", "", 0},  // through record 2's flag
      {"xx", "z", 3},   // text 2 from record 2 does not count for record 1
      {"qqxx", "", 1},  // inside a record, whatever fields it spans
      {"xz", "q", 3},
  };
  for (const Case& c : cases) {
    for (const Reading& r : readings) {
      openTable("inside.dbf", image, 65, 7, 3);
      useReading(r);
      setTexts(c.text1, c.text2, true);
      view::searchSettings().lastRecord = 3;
      const bool referenceFound = reference(image, 65, 7, false).found;
      searchref::run(tb, false);
      EXPECT_EQ(view::viewState().foundFlag ? view::viewState().currentRecord : 0, c.record)
          << c.text1 << " / " << c.text2 << " (" << r.what << ")";
      EXPECT_EQ(referenceFound, c.record != 0) << "reference: " << c.text1;
    }
  }
}

// Deleted records (flag '*') are no hits while skipDeleted is on; every other
// flag, 0x0A included (the fold of '*'), is a live record's.
TEST_F(SearchTest, SkipDeletedRecords) {
  struct Case {
    const char* what;
    std::vector<Plant> plants;
    std::string text1, text2;
    bool ignoreCase, skipDeleted;
    int32_t first;
    bool continueSearch;
    int32_t from;
    int32_t expected;  // the hit's record, 0: the search fails
  };
  // 20 records of 21 bytes; 3, 4 and 7 deleted, 9 with the flag 0x0A.
  const std::vector<Plant> flags = {{3, 0, "*"}, {4, 0, "*"}, {7, 0, "*"}, {9, 0, "\x0A"}};
  const auto with = [&](std::vector<Plant> more) {
    more.insert(more.begin(), flags.begin(), flags.end());
    return more;
  };
  const Case cases[] = {
      {"deleted records are searched by default", with({{3, 4, "KEY"}, {5, 4, "KEY"}}), "key", "", true, false, 1, false, 1, 3},
      {"skipped, the next live one is the hit", with({{3, 4, "KEY"}, {5, 4, "KEY"}}), "key", "", true, true, 1, false, 1, 5},
      {"... with exact case too", with({{3, 4, "KEY"}, {5, 4, "KEY"}}), "KEY", "", false, true, 1, false, 1, 5},
      {"only in deleted records: fails", with({{3, 4, "KEY"}, {7, 4, "KEY"}}), "key", "", true, true, 1, false, 1, 0},
      {"a flag of 0x0A is live, case-blind", with({{9, 4, "KEY"}}), "key", "", true, true, 1, false, 1, 9},
      {"text 2 in a deleted record does not count", with({{4, 2, "KEY"}, {4, 9, "TWO"}, {6, 2, "KEY"}, {6, 9, "TWO"}}), "key", "two", true, true, 1, false, 1, 6},
      {"a text that starts on the deleted flag", with({{3, 1, "KEY"}, {11, 1, "KEY"}}), "*key", "", true, true, 1, false, 1, 0},
      {"... is found when deleted records count", with({{3, 1, "KEY"}}), "*key", "", true, false, 1, false, 1, 3},
      {"empty texts pass over deleted records", flags, "", "", true, true, 3, false, 1, 5},
      {"... continued from 6", flags, "", "", true, true, 1, true, 6, 8},
      {"... and stop at the 0x0A one", flags, "", "", true, true, 1, true, 8, 9},
      {"... but not when deleted records count", flags, "", "", true, false, 3, false, 1, 3},
  };
  for (const Case& c : cases) {
    const std::string image = tableWith(21, 20, c.plants);
    for (const Reading& r : readings) {
      openTable("deleted.dbf", image, 65, 21, 20);
      useReading(r);
      setTexts(c.text1, c.text2, c.ignoreCase);
      view::SearchSettings& s = view::searchSettings();
      s.skipDeleted = c.skipDeleted;
      s.firstRecord = c.first;
      s.lastRecord = 20;
      view::viewState().currentRecord = c.from;
      const Outcome expected = reference(image, 65, 21, c.continueSearch);
      searchref::run(tb, c.continueSearch);
      EXPECT_EQ(current(), expected) << c.what << " (" << r.what << ")";
      EXPECT_EQ(view::viewState().foundFlag, c.expected != 0) << c.what << " (" << r.what << ")";
      if (c.expected != 0) {
        EXPECT_EQ(view::viewState().currentRecord, c.expected) << c.what << " (" << r.what << ")";
      }
    }
  }
}

// An empty text stops once at every record the table holds, in order, for every
// record length: records after the header's count, and bytes after the last
// whole record (a torn record, the end mark), are never hits.
TEST_F(SearchTest, EmptyTextStopsOnceAtEveryRecordHeld) {
  struct Shape {
    const char* what;
    int extraCount;    // the header's count less the records written
    bool endMark;      // the file ends with 0x1A
    int tornBytes;     // bytes of a record cut short after the last whole one (none for 1-byte records)
  };
  const Shape shapes[] = {
      {"count as written", 0, true, 0},
      {"no end mark", 0, false, 0},
      {"a count of thousands more", 4950, true, 0},
      {"a torn last record", 1, false, 1},
      {"a torn record and the end mark", 1, true, 1},
      {"a count below the records written", -2, true, 0},
  };
  const int lengths[] = {1, 2, 3, 65535};
  for (const int length : lengths) {
    const int records = length == 65535 ? 4 : 71;
    for (const Shape& shape : shapes) {
      std::string image = tableWith(length, records, {}, false);
      image += std::string(static_cast<size_t>(std::min(shape.tornBytes, length - 1)), 'x');
      if (shape.endMark) image += '\x1A';
      const int32_t count = records + shape.extraCount;
      const int32_t held = std::min(records, count);
      for (const Reading& r : readings) {
        openTable("every.dbf", image, 65, static_cast<uint16_t>(length), static_cast<uint32_t>(count));
        useReading(r);
        setTexts("", "", true);
        view::SearchSettings& s = view::searchSettings();
        s.firstRecord = 1;
        s.lastRecord = count;
        std::vector<int32_t> seen;
        searchref::run(tb, false);
        while (view::viewState().foundFlag && seen.size() < 200) {
          seen.push_back(view::viewState().currentRecord);
          EXPECT_EQ(s.hit1Offset, (view::viewState().currentRecord - 1) * static_cast<int64_t>(length) + (length > 1 ? 1 : 0));
          searchref::run(tb, true);
        }
        std::vector<int32_t> all(static_cast<size_t>(held));
        for (int32_t i = 0; i < held; ++i) all[static_cast<size_t>(i)] = i + 1;
        EXPECT_EQ(seen, all) << "length " << length << ", " << shape.what << " (" << r.what << ")";
      }
    }
  }
}

// ---- Many blocks, many workers ---------------------------------------------------------

// Larger tables, so that the workers share many blocks: every hit sequence (a new
// search, then continued searches to the end, as F7, F8 ... and print-all runs
// make them) is the reference's, whatever the number of workers.
TEST_F(SearchTest, HitSequencesOverManyBlocksAreTheSameForEveryNumberOfWorkers) {
  struct Way {
    const char* what;
    size_t readBlocks;
    size_t windowBytes;  // the walk's own blocks mapped in windows this large; 0: read
    int threads;
    bool lateAtOnce = false;  // the walk examines every block whose result is not in at once
  };
  const Way ways[] = {{"alone", 1u << 30, 0, 1},
                      {"2 workers", 0, 0, 2},
                      {"2 workers after two blocks, the walk's blocks in 200 KiB windows", 2, 200 << 10, 2},
                      {"3 workers after two blocks", 2, 0, 3},
                      {"8 workers, windows of 8 MiB", 0, 8 << 20, 8},
                      {"16 workers after one block", 1, 0, 16},
                      {"2 workers, the walk's blocks in 200 KiB windows, late at once", 0, 200 << 10, 2, true},
                      {"8 workers, late at once", 0, 0, 8, true}};
  const uint16_t lengths[] = {1, 7, 100, 1000, 30000};
  std::mt19937 rng(2027);
  for (int table = 0; table < 10; ++table) {
    const int64_t R = lengths[table % std::size(lengths)];
    const int64_t blockSize = R > 65534 ? R : R * (65534 / R);
    const int64_t records = (blockSize * (12 + static_cast<int64_t>(rng() % 12)) + static_cast<int64_t>(rng() % 65534)) / R;
    std::string body(static_cast<size_t>(records * R), '.');
    for (int64_t r = 0; r < records; ++r) body[static_cast<size_t>(r * R)] = rng() % 8 == 0 ? '*' : ' ';
    const auto plant = [&](const std::string& t, int64_t at) {
      for (size_t k = 0; k < t.size(); ++k)
        if (at + static_cast<int64_t>(k) >= 0 && at + static_cast<int64_t>(k) < static_cast<int64_t>(body.size()))
          body[static_cast<size_t>(at) + k] = t[k];
    };
    for (int i = 0; i < 40; ++i) {
      const int64_t at = rng() % 3 == 0 ? (static_cast<int64_t>(rng() % 30) + 1) * blockSize - static_cast<int64_t>(rng() % 6)
                                        : static_cast<int64_t>(rng() % body.size());
      plant(rng() % 2 ? "KeY" : "key", at);
      if (rng() % 2) plant("Two", at + static_cast<int64_t>(rng() % (2 * R + 1)) - R);
    }
    std::string file(65, '\x03');
    file += body;
    file += '\x1A';
    openTable("many.dbf", file, 65, static_cast<uint16_t>(R), static_cast<uint32_t>(records));

    for (int spec = 0; spec < 4; ++spec) {
      view::SearchSettings& s = view::searchSettings();
      setTexts(spec == 3 ? "" : "key", spec == 1 ? "two" : "", spec != 2);
      s.skipDeleted = rng() % 2 == 0;
      s.firstRecord = spec == 3 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(records)) + 1 : 1;
      s.lastRecord = spec == 3 ? std::min<int32_t>(s.firstRecord + 40, static_cast<int32_t>(records))
                               : static_cast<int32_t>(records - static_cast<int64_t>(rng() % 3) * (records / 4));
      s.hit1Offset = 0;
      view::viewState().currentRecord = 1;
      const view::SearchSettings start = s;

      const std::vector<Outcome> expected = referenceSequence(file, 65, R, 400);
      for (const Way& w : ways) {
        s = start;
        view::viewState().currentRecord = 1;
        searchref::setBlockReading(w.readBlocks, w.windowBytes);
        search::setSearchThreads(w.threads);
        search::setLateWait(w.lateAtOnce ? 0 : -1);
        ASSERT_EQ(searchSequence(expected.size()), expected) << "table " << table << " spec " << spec << " R " << R << " (" << w.what << ")";
        EXPECT_EQ(view::viewState().lastKey, 0);
      }
    }
  }
}

// A table that shrinks while the workers read it: the search ends where the
// file now ends, or finds what it read before; it never reports what the file
// did not hold, and no worker is left at work.
TEST_F(SearchTest, ATableThatShrinksDuringAParallelSearch) {
  const int64_t R = 100, records = 400'000;  // 40 MB, sparse but for the texts
  const std::string path = testdbf::writeFile("shrinking.dbf", "");
  for (int attempt = 0; attempt < 6; ++attempt) {
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    ASSERT_EQ(::truncate(path.c_str(), 65 + R * records), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "NEEDLE", 6, 65 + (records - 1) * R + 10), 6);
    ::close(fd);
    openSparseTable(path, 65, R, records);
    searchref::setBlockReading(0, 0);
    search::setSearchThreads(attempt % 2 ? 8 : 3);
    setTexts("needle", "", true);
    view::searchSettings().lastRecord = static_cast<int32_t>(records);
    const int64_t cut = 65 + R * (records / 2) + attempt * 997;  // not on a block's end
    std::thread shrink([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(200 * attempt));
      ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    });
    searchref::run(tb, false);
    shrink.join();
    if (view::viewState().foundFlag) {  // read before the cut
      EXPECT_EQ(view::viewState().currentRecord, records);
      EXPECT_EQ(view::searchSettings().hit1Offset, (records - 1) * R + 10);
    } else {
      EXPECT_TRUE(view::searchSettings().pattern1.empty());
    }
    setTexts("needle", "", true);
    searchref::run(tb, false);  // all of it after the cut
    EXPECT_FALSE(view::viewState().foundFlag);
  }
  ::unlink(path.c_str());
}

// ---- Keys during a search -------------------------------------------------------------

class SearchKeysTest : public SearchTest {
 protected:
  // Text 1 in records 3 and 5, text 2 only in 5: two scans, one poll after each.
  void SetUp() override {
    SearchTest::SetUp();
    openTable("keys.dbf", tableWith(21, 20, {{3, 4, "KEY"}, {5, 4, "KEY"}, {5, 10, "TWO"}}), 65, 21, 20);
    setTexts("key", "two", true);
    view::searchSettings().lastRecord = 20;
    view::viewState().foundFlag = true;
  }
};

TEST_F(SearchKeysTest, EscStopsTheSearchAtTheNextPoll) {
  console::pushKeys({'x', console::keyEsc});
  searchref::run(tb, false);
  const view::ViewState& v = view::viewState();
  EXPECT_EQ(v.lastKey, 0);
  EXPECT_TRUE(v.foundFlag);
  EXPECT_EQ(v.currentRecord, 3);  // the occurrence of the first scan; the second scan's is not taken
  EXPECT_EQ(view::searchSettings().hit1Offset, 2 * 21 + 4);
  EXPECT_EQ(view::searchSettings().pattern1, "KEY");
  EXPECT_EQ(console::queuedKeys(), 0);
}

TEST_F(SearchKeysTest, EscBeforeAnyOccurrenceLeavesTheStartValues) {
  view::viewState().currentRecord = 9;
  console::pushKey(console::keyEsc);
  searchref::run(tb, false);
  EXPECT_EQ(view::viewState().lastKey, 0);
  EXPECT_EQ(view::viewState().currentRecord, 1);
  EXPECT_EQ(view::searchSettings().hit1Offset, 0);
}

TEST_F(SearchKeysTest, AnotherKeyIsKeptAndTheSearchGoesOn) {
  console::pushKey('x');
  searchref::run(tb, false);
  EXPECT_EQ(view::viewState().lastKey, 'x');
  EXPECT_TRUE(view::viewState().foundFlag);
  EXPECT_EQ(view::viewState().currentRecord, 5);
}

TEST_F(SearchKeysTest, ANamedKeyIsKeptWhole) {
  console::pushKey(console::keyF8);
  searchref::run(tb, false);
  EXPECT_EQ(view::viewState().lastKey, console::keyF8);
  EXPECT_EQ(view::viewState().currentRecord, 5);
  EXPECT_EQ(console::queuedKeys(), 0);
}

// With workers the walk polls after every block it takes: Esc stops it with the
// values of the blocks before, a typed key is kept and the search goes on.
TEST_F(SearchTest, KeysDuringAParallelSearch) {
  // Blocks of 65 records: text 1 without text 2 in records 10 and 20 (block 1)
  // and 70 (block 2); the hit in record 1000.
  const std::string image = tableWith(1000, 1000, {{10, 5, "KEY"}, {20, 5, "KEY"}, {70, 5, "KEY"}, {1000, 5, "KEY"},
                                                   {1000, 50, "TWO"}});
  for (int threads : {2, 8}) {
    openTable("keys.dbf", image, 65, 1000, 1000);
    searchref::setBlockReading(0, 0);
    search::setSearchThreads(threads);
    setTexts("key", "two", true);
    view::searchSettings().lastRecord = 1000;
    view::viewState().foundFlag = true;
    console::pushKeys({'x', console::keyEsc});
    searchref::run(tb, false);
    EXPECT_EQ(view::viewState().lastKey, 0) << threads;
    EXPECT_TRUE(view::viewState().foundFlag);
    EXPECT_EQ(view::viewState().currentRecord, 20);
    EXPECT_EQ(view::searchSettings().hit1Offset, 19 * 1000 + 5);
    EXPECT_EQ(view::searchSettings().pattern1, "KEY");
    EXPECT_EQ(console::queuedKeys(), 0);

    console::pushKey('x');
    searchref::run(tb, false);
    EXPECT_EQ(view::viewState().lastKey, 'x');
    EXPECT_TRUE(view::viewState().foundFlag);
    EXPECT_EQ(view::viewState().currentRecord, 1000);
    EXPECT_EQ(view::searchSettings().hit2Offset, 999 * 1000 + 50);
    EXPECT_EQ(tb.bufferFill(), 1000u * 25 + 1);  // the hit's block, the last (and the end mark), is in the buffer
    EXPECT_EQ(tb.recordBuffer()[999 % 65 * 1000 + 5], 'K');
  }
}

// The number of search threads is the number of workers a long search runs
// beside the walk: 1 starts none (the walk alone), N starts N, and setting it
// again takes effect at the next search.
// The threads of this process. A joined thread may still be listed for a
// moment after the join returns, so the count is taken once it has held still
// for 20 ms (2 s at most).
int threadsNow() {
  auto count = [] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  int n = count();
  for (int turn = 0, still = 0; turn < 200 && still < 2; ++turn) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int now = count();
    still = now == n ? still + 1 : 0;
    n = now;
  }
  return n;
}

// A search that ends within the blocks the walk reads first (512 KiB) starts
// no worker, whatever the thread count; one that goes on past them does.
TEST_F(SearchTest, ASearchThatEndsInItsFirstBlocksStartsNoWorker) {
  const std::string image = tableWith(1000, 2000, {{300, 5, "KEY"}, {1990, 5, "KEY"}});  // blocks 5 and 31
  openTable("first.dbf", image, 65, 1000, 2000);
  search::setSearchThreads(2);
  setTexts("key", "", true);
  view::searchSettings().lastRecord = 2000;
  view::searchSettings().firstRecord = 301;
  searchref::run(tb, false);  // a first long run, after which a sanitizer's own thread is up
  ASSERT_EQ(view::viewState().currentRecord, 1990);
  pool::stop(workers);
  view::searchSettings().firstRecord = 1;
  const int before = threadsNow();
  search::setSearchThreads(8);
  view::viewState().currentRecord = 1;
  searchref::run(tb, false);
  ASSERT_TRUE(view::viewState().foundFlag);
  EXPECT_EQ(view::viewState().currentRecord, 300);
  EXPECT_EQ(threadsNow(), before) << "a worker started for a hit in block 5";
  searchref::run(tb, true);
  ASSERT_TRUE(view::viewState().foundFlag);
  EXPECT_EQ(view::viewState().currentRecord, 1990);
  EXPECT_EQ(threadsNow(), before + 8);
  pool::stop(workers);
}

TEST_F(SearchTest, TheThreadCountSetsTheWorkersALongSearchStarts) {
  const std::string image = tableWith(1000, 1000, {{1000, 5, "KEY"}});
  auto searchWith = [&](int threads) {
    pool::stop(workers);
    openTable("threads.dbf", image, 65, 1000, 1000);
    searchref::setBlockReading(0, 0);
    search::setSearchThreads(threads);
    setTexts("key", "", true);
    view::searchSettings().lastRecord = 1000;
    searchref::run(tb, false);
    EXPECT_TRUE(view::viewState().foundFlag) << threads;
    EXPECT_EQ(view::viewState().currentRecord, 1000) << threads;
  };
  searchWith(2);  // a first run, after which a sanitizer's own thread is up
  pool::stop(workers);
  const int before = threadsNow();
  for (const int threads : {1, 3, 1, 5}) {
    searchWith(threads);
    EXPECT_EQ(threadsNow() - before, threads == 1 ? 0 : threads) << threads << " search threads";
  }
  pool::stop(workers);
  EXPECT_EQ(threadsNow(), before);
}

// ---- Large files, the mapping ----------------------------------------------------------

TEST_F(SearchTest, AHitPast2GiBGetsItsRecord) {
  // 22,000,000 records of 100 bytes, sparse but for the texts.
  const int64_t R = 100, H = 65, records = 22'000'000;
  const std::string path = testdbf::writeFile("huge.dbf", "");
  ASSERT_EQ(::truncate(path.c_str(), H + R * records), 0);
  const auto put = [&](int64_t offset, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), H + offset), static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  put(21'474'800 * R + 50, "NEEDLE");  // record 21,474,801, just below 2 GiB
  put(21'500'000 * R + 7, "NEEDLE");   // record 21,500,001, past 2 GiB
  put(21'999'999 * R + 94, "NEEDLE");  // the last record
  for (const Reading& r : readings) {
    openSparseTable(path, H, R, records);
    useReading(r);
    setTexts("needle", "", true);
    view::SearchSettings& s = view::searchSettings();
    s.firstRecord = 21'474'000;  // the walk crosses 2 GiB
    s.lastRecord = static_cast<int32_t>(records);
    searchref::run(tb, false);
    EXPECT_TRUE(view::viewState().foundFlag) << r.what;
    EXPECT_EQ(view::viewState().currentRecord, 21'474'801) << r.what;
    EXPECT_EQ(s.hit1Offset, 21'474'800 * R + 50) << r.what;
    searchref::run(tb, true);
    EXPECT_EQ(view::viewState().currentRecord, 21'500'001) << r.what;
    EXPECT_EQ(s.hit1Offset, 21'500'000 * R + 7) << r.what;
    s.firstRecord = 21'999'000;
    searchref::run(tb, false);
    EXPECT_EQ(view::viewState().currentRecord, 22'000'000) << r.what;
    EXPECT_EQ(s.hit1Offset, 21'999'999 * R + 94) << r.what;
    searchref::run(tb, true);
    EXPECT_FALSE(view::viewState().foundFlag) << r.what;
  }
  ::unlink(path.c_str());
}

TEST_F(SearchTest, NoHitPastTheLargestRecordNumberAndEverySearchEnds) {
  // 2^31 + 1 records of 2 bytes, sparse but for "Z" in record 2,147,483,647 and
  // "Y" in record 2,147,483,648, the first record past the largest number.
  const int64_t R = 2, H = 65, records = (int64_t{1} << 31) + 1;
  const std::string path = testdbf::writeFile("capped.dbf", "");
  ASSERT_EQ(::truncate(path.c_str(), H + R * records), 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(fd, " Z Y", 4, H + (table::maxRecordNumber - 1) * R), 4);
  ::close(fd);
  struct Case {
    const char* text;
    int32_t first;
    std::vector<int32_t> hits;  // the records found, F7 then F8 until it fails
  } cases[] = {
      {"y", 2147483640, {}},
      {"z", 2147483640, {table::maxRecordNumber}},
      {"", table::maxRecordNumber, {table::maxRecordNumber}},
  };
  for (const Reading& r : readings) {
    for (const Case& c : cases) {
      table::closeTable(tb);
      table::TableInfo info;
      info.recordCount = 0xFFFFFFFFu;
      info.headerLength = static_cast<uint16_t>(H);
      info.recordLength = static_cast<uint16_t>(R);
      info.fileRecords = records;
      table::FieldDesc f{"F", 'C', 1, 0};
      table::setHeader(tb, info, &f, 1);
      tb.path = path;
      table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
      table::computeSearchBlockSize(tb);
      useReading(r);
      setTexts(c.text, "", true);
      view::SearchSettings& s = view::searchSettings();
      s.firstRecord = c.first;
      s.lastRecord = tb.recordLimit();
      std::vector<int32_t> hits;
      for (bool again = false; hits.size() <= c.hits.size(); again = true) {
        searchref::run(tb, again);
        if (!view::viewState().foundFlag) break;
        hits.push_back(view::viewState().currentRecord);
      }
      EXPECT_EQ(hits, c.hits) << r.what << ", '" << c.text << "'";
    }
  }
  ::unlink(path.c_str());
}

bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(path) != std::string::npos) return true;
  return false;
}

TEST_F(SearchTest, AMappedSearchLeavesTheBufferAloneAndNothingMapped) {
  openTable("map.dbf", tableWith(1000, 300, {{290, 5, "KEY"}}), 65, 1000, 300);
  setTexts("key", "", true);
  view::searchSettings().lastRecord = 300;
  search::setSearchThreads(1);
  searchref::setBlockReading(0, 1 << 20);
  searchref::run(tb, false);
  EXPECT_EQ(view::viewState().currentRecord, 290);
  EXPECT_EQ(tb.bufferFill(), 0u);  // no block came through the buffer
  EXPECT_FALSE(mapped(tb.path));
  searchref::setBlockReading(1u << 30, 0);
  searchref::run(tb, false);
  EXPECT_EQ(view::viewState().currentRecord, 290);
  EXPECT_GT(tb.bufferFill(), 0u);
}

// Windows of 2 MiB and more start and end on 2 MiB of the file, not at the
// block: every occurrence across their edges, and in the blocks that straddle
// them, is found all the same.
TEST_F(SearchTest, WindowsOnTheGrainFindEveryHitAcrossTheirEdges) {
  constexpr int recordLength = 1000;
  constexpr int64_t grain = int64_t{2} << 20;
  std::vector<Plant> plants;
  for (int64_t edge = grain; edge < 5 * grain; edge += grain)
    for (int64_t before : {5, 2, 1, 0}) {  // KEY's first byte this far before the edge
      const int64_t at = edge - 65 - before + 3000 * before;  // one record each, near the edge
      plants.push_back({static_cast<int32_t>(at / recordLength + 1), static_cast<int>(at % recordLength), "KEY"});
    }
  plants.push_back({11001, 997, "KEY"});  // ends with the last record's last byte
  const std::string file = tableWith(recordLength, 11001, plants);
  openTable("grain.dbf", file, 65, recordLength, 11001);
  setTexts("key", "", true);
  view::SearchSettings& s = view::searchSettings();
  s.lastRecord = 11001;
  const view::SearchSettings start = s;
  const std::vector<Outcome> expected = referenceSequence(file, 65, recordLength, 40);
  ASSERT_EQ(expected.size(), plants.size() + 1);
  for (const size_t window : {size_t{2} << 20, size_t{3} << 20, size_t{8} << 20}) {
    s = start;
    view::viewState().currentRecord = 1;
    search::setSearchThreads(1);
    searchref::setBlockReading(0, window);
    EXPECT_EQ(searchSequence(expected.size()), expected) << window;
    EXPECT_EQ(tb.bufferFill(), 0u);  // every block came from the mapping
  }
}

TEST(DriverDeathTest, ATableThatShrinksUnderItsMappingIsAReadError) {
  const std::string path = testdbf::writeFile("shrink.dbf", std::string(1 << 20, 'x'));
  EXPECT_EXIT(
      {
        terminal::installSignalHandlers();
        files::TableFile f;
        files::openTableFile(f, path);
        files::MappedTable m;
        files::openMappedTable(m, f);
        files::mapTableWindow(m, 0, 1 << 20);
        if (::truncate(path.c_str(), 0) != 0) std::_Exit(99);
        search::findInBlock(m.bytes + (1 << 19), 65535, 0, "QQ", 65535, false);
        std::_Exit(98);
      },
      ::testing::ExitedWithCode(5), "virelo: .*shrink.dbf: Input/output error \\(error 5\\)");
}

}  // namespace

namespace {

// The search reads the file the viewer opened, also through the mapping and the
// workers, even when another file has been put in its place since.
// Opens the table at `path` of `records` records of 100 bytes as its header
// measured it, cuts it to half, and searches it; ends the process with 97 or
// 98 when the search returns.
[[noreturn]] void searchTableCutShort(const std::string& path, int64_t records, const Reading& r) {
  terminal::installSignalHandlers();
  files::setFatalStatus(5);
  view::resetAll();
  console::startHeadless(80, 25);
  table::closeTable(tb);
  table::TableInfo info;
  info.recordCount = static_cast<uint32_t>(records);
  info.headerLength = 65;
  info.recordLength = 100;
  info.fileRecords = records;
  table::FieldDesc f{"F", 'C', 99, 0};
  table::setHeader(tb, info, &f, 1);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  table::computeSearchBlockSize(tb);
  pool::Pool workers(pool::maxThreads);
  search::setWorkerPool(&workers);
  useReading(r);
  setTexts("needle", "", true);
  view::searchSettings().lastRecord = static_cast<int32_t>(records);
  if (::truncate(path.c_str(), 65 + 100 * records / 2 + 7) != 0) std::_Exit(99);
  searchref::run(tb, false);
  std::_Exit(view::viewState().foundFlag ? 97 : 98);
}

// A table cut short after it was opened is a read error, status 5 and one
// line, whichever way its blocks are read.
TEST(DriverDeathTest, ATableCutShortIsAReadErrorEveryWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int64_t records = 200'000;  // 20 MB, sparse
  for (const Reading& r : readings) {
    SCOPED_TRACE(r.what);
    const std::string path = testdbf::writeFile("cut.dbf", "");
    ASSERT_EQ(::truncate(path.c_str(), 65 + 100 * records), 0);
    EXPECT_EXIT(searchTableCutShort(path, records, r), ::testing::ExitedWithCode(5),
                "^virelo: .*cut.dbf: Input/output error \\(error 5\\)\n$");
    ::unlink(path.c_str());
  }
}

TEST(DriverMapping, ReadsTheOpenFileEvenWhenReplaced) {
  pool::Pool workers(8);
  search::setWorkerPool(&workers);
  for (int threads : {1, 8}) {
    std::vector<std::string> records(100, "hay");
    records[49] = "needle";
    const std::string path = testviewer::open(testdbf::makeTable({{"T", 'C', 8}}, records));
    const std::string other = testdbf::writeFile(
        "other.dbf", testdbf::makeTable({{"T", 'C', 8}}, std::vector<std::string>(100, "hay")));
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    searchref::setBlockReading(0, 1 << 20);
    search::setSearchThreads(threads);
    view::setSearchText1("needle");
    searchref::run(tb, false);
    searchref::resetBlockReading();
    search::setSearchThreads(0);
    EXPECT_TRUE(view::viewState().foundFlag) << threads;
    EXPECT_EQ(view::viewState().currentRecord, 50) << threads;
    testviewer::close();
  }
  search::setWorkerPool(nullptr);
}

}  // namespace
