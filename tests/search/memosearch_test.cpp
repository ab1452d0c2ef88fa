// The search with memo text against a reference that reads every record's
// memos whole, one record at a time, and looks for the texts in them and in the
// record's bytes: the same hits, in every memo format, with one thread and with
// the worker pool, in file order and in a list order, and no hit from a memo
// that cannot be read.
#include "search/memosearch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/casefold.h"
#include "platform/codepage.h"
#include "platform/pool.h"
#include "search/driver.h"
#include "search/regex.h"
#include "search/workers.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "table/codepage_choice.h"
#include "table/memo.h"
#include "table/table.h"

namespace {

enum class Kind { dbase3, dbase4, foxpro };

// What a search found at one record.
struct Found {
  int32_t record = 0;
  bool inBytes1 = false, inBytes2 = false;  // the text lies in the record's bytes
  int memoField1 = 0, memoField2 = 0;       // else the memo field it lies in
  int64_t memoAt1 = -1, memoAt2 = -1;       // and where in its text
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << "record " << f.record << " (" << f.inBytes1 << " " << f.memoField1 << "@" << f.memoAt1 << ", "
            << f.inBytes2 << " " << f.memoField2 << "@" << f.memoAt2 << ")";
}

// The whole text of field f's memo in the record at the start of the buffer.
std::string memoText(const table::Table& tb, int f) {
  const memo::Memo m = table::memoOfField(tb, f);
  std::string text;
  unsigned char piece[4096];
  for (;;) {
    const size_t n = memo::readMemo(m, static_cast<int64_t>(text.size()), piece, sizeof piece);
    text.append(reinterpret_cast<const char*>(piece), n);
    if (n < sizeof piece) return text;
  }
}

// What the reference looks at: every record's bytes and its memos' texts,
// each memo read whole on its own (memoOfField, readMemo).
struct Snapshot {
  std::vector<std::string> records;             // records[r - 1]
  std::vector<std::vector<std::string>> memos;  // memos[r - 1][f - 1]: field f's memo text ("" for none)
};

Snapshot snapshot(table::Table& tb) {
  Snapshot s;
  const size_t length = tb.tableInfo().recordLength;
  for (int32_t r = 1; r <= tb.recordLimit(); ++r) {
    table::readPage(tb, r, 1);
    s.records.emplace_back(reinterpret_cast<const char*>(tb.recordBuffer()), length);
    std::vector<std::string> texts(static_cast<size_t>(tb.tableInfo().fieldCount));
    for (int k = 1; k <= tb.tableInfo().fieldCount; ++k)
      if (tb.field(k).fieldType == 'M') texts[static_cast<size_t>(k - 1)] = memoText(tb, k);
    s.memos.push_back(std::move(texts));
  }
  return s;
}

// Every record of `rows` (record numbers in row order) that holds q's texts,
// worked out one record at a time from its bytes and its memos' texts.
std::vector<Found> reference(const table::Table& tb, const Snapshot& snap, const search::Query& q,
                             const std::vector<int32_t>& rows) {
  std::vector<Found> out;
  for (const int32_t r : rows) {
    if (r < q.firstRecord || r > q.lastRecord) continue;
    const std::string& record = snap.records[static_cast<size_t>(r - 1)];
    if (q.skipDeleted && record[0] == '*') continue;
    const std::string bytes = codepage::foldText(record, q.ignoreCase);
    Found f;
    f.record = r;
    f.inBytes1 = q.field == 0 && bytes.find(q.pattern1) != std::string::npos;
    f.inBytes2 = !q.pattern2.empty() && q.field == 0 && bytes.find(q.pattern2) != std::string::npos;
    for (int k = 1; k <= tb.tableInfo().fieldCount; ++k) {
      if (tb.field(k).fieldType != 'M' || (q.field != 0 && q.field != k)) continue;
      const std::string text =
          codepage::foldText(snap.memos[static_cast<size_t>(r - 1)][static_cast<size_t>(k - 1)], q.ignoreCase);
      const size_t at1 = text.find(q.pattern1);
      if (!f.inBytes1 && f.memoField1 == 0 && at1 != std::string::npos) {
        f.memoField1 = k;
        f.memoAt1 = static_cast<int64_t>(at1);
      }
      const size_t at2 = q.pattern2.empty() ? std::string::npos : text.find(q.pattern2);
      if (!f.inBytes2 && f.memoField2 == 0 && at2 != std::string::npos) {
        f.memoField2 = k;
        f.memoAt2 = static_cast<int64_t>(at2);
      }
    }
    const bool has1 = f.inBytes1 || f.memoField1 != 0;
    const bool has2 = q.pattern2.empty() || f.inBytes2 || f.memoField2 != 0;
    if (has1 && has2) out.push_back(f);
  }
  return out;
}

std::vector<Found> reference(table::Table& tb, const search::Query& q, const std::vector<int32_t>& rows) {
  return reference(tb, snapshot(tb), q, rows);
}

// Every hit of q in the order `o` (natural: find), each search going on from the last.
std::vector<Found> hits(table::Table& tb, const search::Query& q, const table::Order& o = {}) {
  std::vector<Found> found;
  search::Position at;
  int64_t row = 0;
  for (bool again = false;; again = true) {
    const search::Outcome r = o.natural() ? search::find(tb, q, again, at)
                                          : search::findInOrder(tb, q, o, again, row, at);
    if (r.status != search::Status::hit) return found;
    Found f;
    f.record = r.at.record;
    f.inBytes1 = r.at.hit1Offset != search::offsetInNoRecord;
    f.inBytes2 = !q.pattern2.empty() && r.at.hit2Offset != search::offsetInNoRecord;
    f.memoField1 = r.memo1.field;
    f.memoAt1 = r.memo1.field != 0 ? r.memo1.offset : -1;
    f.memoField2 = r.memo2.field;
    f.memoAt2 = r.memo2.field != 0 ? r.memo2.offset : -1;
    if (f.inBytes1) {  // the offset is text 1's, inside the record
      const int64_t start = (int64_t{f.record} - 1) * tb.tableInfo().recordLength;
      EXPECT_GE(r.at.hit1Offset, start);
      EXPECT_LT(r.at.hit1Offset, start + tb.tableInfo().recordLength);
    }
    if (r.memo1.field != 0 && q.regex1 == nullptr) {
      EXPECT_EQ(r.memo1.length, q.pattern1.size());
    }
    if (f.inBytes1 && q.regex1 == nullptr) {
      EXPECT_EQ(r.at.hit1Length, static_cast<int32_t>(q.pattern1.size()));
    }
    found.push_back(f);
    at = r.at;
    row = r.row;
  }
}

// Random text of `n` bytes: words, blanks, line ends and now and then a byte
// that ends a memo in some format; `words` are put in at random.
std::string randomText(std::mt19937& rng, size_t n, const std::vector<std::pair<std::string, int>>& words) {
  static const char* const filler[] = {"the ", "order ", "was ", "sent ", "by ", "post ", "\r\n", "LET ", "ter "};
  std::string s;
  while (s.size() < n) {
    const int pick = static_cast<int>(rng() % 1000);
    bool put = false;
    for (const auto& [word, perMille] : words) {
      if (!put && pick < perMille) {
        s += word + " ";
        put = true;
      }
    }
    if (!put) s += rng() % 200 == 0 ? std::string(1, rng() % 2 ? '\x1A' : '\x1F') : filler[rng() % 9];
  }
  return s;
}

// A table of `count` records (NAME C 12, NOTES M, CODE C 6, EXTRA M) with
// memos in `kind`'s format: texts of random words, some memos long, some
// fields blank, pointing to another record's memo, into the header, past the
// file's end or holding no number; text after the end of some memos, and in
// FoxPro picture blocks. Returns the table's path.
std::string writeMemoTable(Kind kind, int count, uint32_t seed, const std::string& name) {
  std::mt19937 rng(seed);
  const std::vector<std::pair<std::string, int>> words = {{"letter", 6}, {"Letter", 12}, {"zebra", 13}};
  std::vector<testmemo::MemoSpec> memos;
  std::vector<std::string> names;
  for (int r = 0; r < count; ++r) {
    const size_t n = rng() % 500 == 0 ? 70000 + rng() % 200000 : rng() % 300;
    std::string text = randomText(rng, n, words);
    if (r == 2000 || r == 4500 || r == 5800) text.insert(text.size() / 2, " quagga ");  // rare: long runs of rows
    memos.push_back({text, kind == Kind::foxpro && rng() % 40 == 0 ? 0u : 1u});
    memos.push_back({randomText(rng, rng() % 100, {{"zebra", 3}, {"letter", 10}}), 1});
    names.push_back(rng() % 30 == 0 ? "Letter to" : rng() % 25 == 0 ? "zebra" : "Smith");
  }
  testmemo::MemoImage image = kind == Kind::dbase3   ? testmemo::makeDbt3(memos)
                              : kind == Kind::dbase4 ? testmemo::makeDbt4(memos, 512)
                                                     : testmemo::makeFpt(memos, 64);
  // Text after some memos' ends, in the slack of their last block.
  for (size_t i = 0; i < memos.size(); ++i) {
    const size_t end = image.offsets[i] + (kind == Kind::dbase3 ? 2 : 8) + memos[i].data.size();
    const size_t next = i + 1 < memos.size() ? image.offsets[i + 1] : image.bytes.size();
    if (rng() % 4 == 0 && end + 8 <= next) image.bytes.replace(end + 1, 6, "zebra ");
  }
  const std::string ext = kind == Kind::foxpro ? ".fpt" : ".dbt";
  testdbf::writeFile(name + ext, image.bytes);
  std::vector<std::string> records;
  std::vector<bool> deleted;
  for (int r = 0; r < count; ++r) {
    std::string pointers[2];
    for (int k = 0; k < 2; ++k) {
      const uint32_t block = image.blocks[static_cast<size_t>(2 * r + k)];
      const int odd = static_cast<int>(rng() % 60);
      pointers[k] = odd == 0   ? std::string(10, ' ')
                    : odd == 1 ? testmemo::digits(image.blocks[rng() % image.blocks.size()])
                    : odd == 2 ? testmemo::digits(1)
                    : odd == 3 ? testmemo::digits(4000000000u)
                    : odd == 4 ? std::string("  12x4    ")
                               : testmemo::digits(block);
    }
    std::string code = rng() % 40 == 0 ? "zebra " : "A1    ";
    records.push_back((names[static_cast<size_t>(r)] + std::string(12, ' ')).substr(0, 12) + pointers[0] + code +
                      pointers[1]);
    deleted.push_back(rng() % 20 == 0);
  }
  std::string table = testdbf::makeTable({{"NAME", 'C', 12}, {"NOTES", 'M', 10}, {"CODE", 'C', 6}, {"EXTRA", 'M', 10}},
                                         records, deleted);
  if (kind == Kind::dbase3) table[0] = static_cast<char>(0x83);
  return testdbf::writeFile(name + ".dbf", table);
}

void openForSearch(table::Table& tb, const std::string& path) {
  table::readTableHeader(tb, path);
  table::computeSearchBlockSize(tb);
  table::openTable(tb, 25, 80);
}

search::Query memoQuery(const table::Table& tb, const std::string& text1, const std::string& text2, bool ignoreCase) {
  search::Query q;
  q.pattern1 = codepage::foldText(text1, ignoreCase);
  q.pattern2 = codepage::foldText(text2, ignoreCase);
  q.ignoreCase = ignoreCase;
  q.memos = true;
  q.lastRecord = tb.recordLimit();
  return q;
}

std::vector<int32_t> naturalRows(const table::Table& tb) {
  std::vector<int32_t> rows(static_cast<size_t>(tb.recordLimit()));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int32_t>(i + 1);
  return rows;
}

TEST(MemoSearch, HitsAreThoseOfAReadOfEveryMemo) {
  pool::Pool workers(4);
  const Kind kinds[] = {Kind::dbase3, Kind::dbase4, Kind::foxpro};
  for (const Kind kind : kinds) {
    const std::string path = writeMemoTable(kind, 6000, 7 + static_cast<uint32_t>(kind),
                                            "memos" + std::to_string(static_cast<int>(kind)));
    table::Table tb;
    openForSearch(tb, path);
    ASSERT_EQ(tb.memo.state, memo::FileState::open);
    const std::vector<int32_t> rows = naturalRows(tb);
    const Snapshot snap = snapshot(tb);
    const struct {
      const char* text1;
      const char* text2;
      bool ignoreCase;
      int field;
      bool skipDeleted;
    } cases[] = {
        {"zebra", "", true, 0, false},      {"letter", "", false, 0, true},  {"letter", "zebra", true, 0, false},
        {"zebra", "smith", true, 0, true},  {"zebra", "", true, 4, false},   {"letter", "post", true, 2, false},
        {"Letter to", "zebra", false, 0, false}, {"QUAGGA", "", true, 0, false},
    };
    for (const auto& c : cases) {
      search::Query q = memoQuery(tb, c.text1, c.text2, c.ignoreCase);
      q.field = c.field;
      q.skipDeleted = c.skipDeleted;
      const std::vector<Found> want = reference(tb, snap, q, rows);
      if (c.field == 0 && c.text2[0] == 0) {
        EXPECT_GE(want.size(), 3u) << c.text1;
      }
      for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::string("format ") + std::to_string(static_cast<int>(kind)) + ", " + c.text1 + " & " +
                     c.text2 + ", field " + std::to_string(c.field) + ", threads " + std::to_string(threads));
        search::setWorkerPool(threads > 1 ? &workers : nullptr);
        search::setSearchThreads(threads);
        EXPECT_EQ(hits(tb, q), want);
      }
    }
    // A list order, and a range: rows from the last record back.
    std::vector<uint32_t> back;
    for (int32_t r = tb.recordLimit(); r >= 1; --r) back.push_back(static_cast<uint32_t>(r));
    const table::Order reversed = table::listOrder(back, "back");
    search::Query q = memoQuery(tb, "zebra", "letter", true);
    q.firstRecord = 100;
    q.lastRecord = 5900;
    EXPECT_EQ(hits(tb, q, reversed), reference(tb, snap, q, std::vector<int32_t>(back.begin(), back.end())));
    table::closeTable(tb);
  }
  search::setWorkerPool(nullptr);
  search::setSearchThreads(0);
  pool::stop(workers);
}

TEST(MemoSearch, EachTextInTheRecordOrInAMemo) {
  // NAME C 8, NOTES M 10, CITY C 8, EXTRA M 10.
  const testmemo::MemoImage image = testmemo::makeFpt({{"first contact by letter"}, {"a letter from Paris"},
                                                       {"nothing here"}, {"paid in Paris"}});
  testdbf::writeFile("mixed.fpt", image.bytes);
  const auto at = [&](size_t i) { return testmemo::digits(image.blocks[i]); };
  const std::string blank(10, ' ');
  const std::string path = testdbf::writeFile(
      "mixed.dbf", testdbf::makeTable({{"NAME", 'C', 8}, {"NOTES", 'M', 10}, {"CITY", 'C', 8}, {"EXTRA", 'M', 10}},
                                      {"Smith   " + at(0) + "London  " + blank,    // letter in NOTES
                                       "Jones   " + at(2) + "Paris   " + at(0),    // letter in EXTRA, Paris in CITY
                                       "Letter  " + at(2) + "Rome    " + at(3),    // letter in NAME, Paris in EXTRA
                                       "Brown   " + at(1) + "Rome    " + blank}));  // both in NOTES
  table::Table tb;
  openForSearch(tb, path);
  search::Query q = memoQuery(tb, "letter", "", true);
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{1, false, false, 2, 0, 17, -1},
                                             {2, false, false, 4, 0, 17, -1},
                                             {3, true, false, 0, 0, -1, -1},
                                             {4, false, false, 2, 0, 2, -1}}));
  q = memoQuery(tb, "letter", "paris", true);
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{2, false, true, 4, 0, 17, -1},
                                             {3, true, false, 0, 4, -1, 8},
                                             {4, false, false, 2, 2, 2, 14}}));
  // Text 2 only in a memo, text 1 only in the record.
  q = memoQuery(tb, "rome", "paris", true);
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{3, true, false, 0, 4, -1, 8}, {4, true, false, 0, 2, -1, 14}}));
  // Kept to one memo field: its text alone, not the record's bytes.
  q = memoQuery(tb, "letter", "", true);
  q.field = 4;
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{2, false, false, 4, 0, 17, -1}}));
  q.field = 1;  // a field that is no memo: its bytes alone
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{3, true, false, 0, 0, -1, -1}}));
  // Without memos: the record's bytes alone, as always.
  q.field = 0;
  q.memos = false;
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{3, true, false, 0, 0, -1, -1}}));
  table::closeTable(tb);
}

TEST(MemoSearch, LongTextsAcrossEveryPieceBoundary) {
  // One memo a record, each 'x' * 700 KiB with "needle" at one place around
  // the boundaries of the reads (the first read of a lone block takes 4 KiB,
  // the next ones 256 KiB from 5 bytes before the end of the one before) and of
  // the scanner's 64 KiB pieces in them.
  const int64_t text0 = 4096 - 8;  // text bytes in the first read
  const int64_t second = text0 - 5;  // text position of the second read
  std::vector<int64_t> places = {0,          text0 - 6,           text0 - 5,          text0 - 3,
                                 text0,      second + 65535 - 6,  second + 65535 - 3, second + 65535 + 65530 - 2};
  for (int64_t d = -7; d <= 1; d += 2) places.push_back(second + 262144 + d);  // the second read's end
  places.push_back(700 * 1024 - 6);
  std::vector<testmemo::MemoSpec> memos;
  for (const int64_t p : places) {
    std::string text(700 * 1024, 'x');
    text.replace(static_cast<size_t>(p), 6, "needle");
    memos.push_back({text});
  }
  const testmemo::MemoImage image = testmemo::makeDbt4(memos, 512);
  testdbf::writeFile("long.dbt", image.bytes);
  std::vector<std::string> records;
  for (size_t i = 0; i < memos.size(); ++i) records.push_back(testmemo::digits(image.blocks[i]));
  const std::string path = testdbf::writeFile("long.dbf", testdbf::makeTable({{"NOTES", 'M', 10}}, records));
  table::Table tb;
  openForSearch(tb, path);
  const search::Query q = memoQuery(tb, "NEEDLE", "", true);
  const std::vector<Found> found = hits(tb, q);
  ASSERT_EQ(found.size(), places.size());
  for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(found[i].memoAt1, places[i]) << "record " << i + 1;
  table::closeTable(tb);
}

TEST(MemoSearch, MemosThatCannotBeReadHoldNothing) {
  const std::vector<std::string> names = {"Smith", "Letter", "Jones"};
  const testmemo::MemoImage image =
      testmemo::makeDbt4({{"a letter"}, {"no such text"}, {"another letter, long: " + std::string(3000, 'y')}}, 512);
  const auto table = [&](const std::string& name) {
    std::vector<std::string> records;
    for (size_t i = 0; i < names.size(); ++i)
      records.push_back((names[i] + "        ").substr(0, 8) + testmemo::digits(image.blocks[i]));
    return testdbf::writeFile(name + ".dbf", testdbf::makeTable({{"NAME", 'C', 8}, {"NOTES", 'M', 10}}, records));
  };
  const struct {
    const char* name;
    std::string memoFile;  // "" for none
    std::vector<int32_t> found;
  } cases[] = {
      {"intact", image.bytes, {1, 2, 3}},
      {"missing", "", {2}},
      {"empty", std::string(), {2}},
      {"header only", image.bytes.substr(0, 512), {2}},
      {"cut in the third", image.bytes.substr(0, image.offsets[2] + 100), {1, 2}},
      {"heads overwritten", std::string(image.bytes).replace(image.offsets[0], 4, "\x01\x02\x03\x04"), {2, 3}},
      {"length past the end", std::string(image.bytes).replace(image.offsets[0] + 4, 4, "\xFF\xFF\xFF\x7F"), {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = testdbf::freshPath("broken");
    const std::string base = stem.substr(stem.rfind('/') + 1);
    const std::string path = table(base);
    if (std::string(c.name) != "missing") testdbf::writeFile(base + ".dbt", c.memoFile);
    table::Table tb;
    openForSearch(tb, path);
    const search::Query q = memoQuery(tb, "letter", "", true);
    std::vector<int32_t> records;
    for (const Found& f : hits(tb, q)) records.push_back(f.record);
    EXPECT_EQ(records, c.found);
    EXPECT_EQ(hits(tb, q), reference(tb, q, naturalRows(tb)));
    // Kept to the memo field, a memo that cannot be read holds nothing, and
    // the field's own bytes (its block number) are not searched.
    search::Query digits = memoQuery(tb, std::to_string(image.blocks[0]), "", true);
    digits.field = 2;
    EXPECT_EQ(hits(tb, digits), std::vector<Found>{});
    table::closeTable(tb);
  }
}

TEST(MemoSearch, RegularExpressionsMatchEachMemoTextWhole) {
  const testmemo::MemoImage image =
      testmemo::makeFpt({{"first contact by letter"}, {"a call from Paris"}, {"letters: none"}});
  testdbf::writeFile("regex.fpt", image.bytes);
  const std::string path = testdbf::writeFile(
      "regex.dbf", testdbf::makeTable({{"NAME", 'C', 8}, {"NOTES", 'M', 10}},
                                      {"Smith   " + testmemo::digits(image.blocks[0]),
                                       "Lotter  " + testmemo::digits(image.blocks[1]),
                                       "Jones   " + testmemo::digits(image.blocks[2])}));
  table::Table tb;
  openForSearch(tb, path);
  const auto query = [&](const char* text1, const char* text2, search::RegexPtr (&keep)[2]) {
    std::string error;
    keep[0] = search::compileRegex(text1, true, &error);
    keep[1] = text2[0] ? search::compileRegex(text2, true, &error) : nullptr;
    EXPECT_EQ(error, "");
    search::Query q;
    q.pattern1 = text1;
    q.pattern2 = text2;
    q.regex1 = keep[0].get();
    q.regex2 = keep[1].get();
    q.memos = true;
    q.lastRecord = tb.recordLimit();
    return q;
  };
  search::RegexPtr keep[2];
  // Each memo's text is matched whole: ^ is its start, the match's length its own.
  search::Query q = query("l[aeo]tters?", "", keep);
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{1, false, false, 2, 0, 17, -1},
                                             {2, true, false, 0, 0, -1, -1},
                                             {3, false, false, 2, 0, 0, -1}}));
  search::Position at;
  search::Outcome o = search::find(tb, q, false, at);
  EXPECT_EQ(o.memo1.length, 6u);
  o = search::find(tb, q, true, o.at);
  EXPECT_EQ(o.at.hit1Length, 6);
  o = search::find(tb, q, true, o.at);
  EXPECT_EQ(o.memo1.length, 7u);
  q = query("^l[aeo]tter", "", keep);
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{2, true, false, 0, 0, -1, -1}, {3, false, false, 2, 0, 0, -1}}));
  q = query("l[aeo]tter", "par+is", keep);
  EXPECT_EQ(hits(tb, q), (std::vector<Found>{{2, true, false, 0, 2, -1, 12}}));
  table::closeTable(tb);
}

TEST(MemoSearch, InUtf8TablesEveryScriptFoldsAndTheStoredBytesAreMarked) {
  // A UTF-8 table (its .cpg says so): memo texts in Czech and Greek, and a
  // Kelvin sign, which takes three bytes for the k it folds to.
  const testmemo::MemoImage image = testmemo::makeFpt(
      {{"psal pan Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD"}, {"\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF"}, {"at 300 \xE2\x84\xAA"}});
  testdbf::writeFile("utf8memo.fpt", image.bytes);
  testdbf::writeFile("utf8memo.cpg", "UTF-8");
  std::vector<std::string> records;
  for (size_t i = 0; i < 3; ++i) records.push_back("name    " + testmemo::digits(image.blocks[i]));
  const std::string path =
      testdbf::writeFile("utf8memo.dbf", testdbf::makeTable({{"NAME", 'C', 8}, {"NOTES", 'M', 10}}, records));
  table::Table tb;
  openForSearch(tb, path);
  table::useTablesPage(tb);
  ASSERT_TRUE(codepage::caseFold().utf8);
  const struct {
    const char* text;
    int32_t record;
    int64_t at;
    size_t stored;
  } cases[] = {{"HN\xC4\x9AVO\xC5\xA0ICK\xC3\x9D", 1, 9, 13},
               {"\xCE\x97\xCE\x95\xCE\x9B\xCE\x9B\xCE\x9F", 2, 0, 10},
               {"300 k", 3, 3, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const search::Query q = memoQuery(tb, c.text, "", true);
    const search::Outcome o = search::find(tb, q, false, search::Position{});
    ASSERT_EQ(o.status, search::Status::hit);
    EXPECT_EQ(o.at.record, c.record);
    EXPECT_EQ(o.memo1.field, 2);
    EXPECT_EQ(o.memo1.offset, c.at);
    EXPECT_EQ(o.memo1.length, c.stored);
  }
  table::closeTable(tb);
  std::string error;
  codepage::select("437", error);
  codepage::resetCaseFold();
}

}  // namespace
