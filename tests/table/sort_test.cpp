/*
 * Checks the record sort against a plain stable sort over values worked out separately. A seeded
 * generator builds a table with eight field types along with the reference value of each field,
 * and both sorts must give the same list of record numbers for one worker or several. Further
 * tests cover letter folding, the parsing of sort field lists, nulls, a file that shrinks and a
 * stop request. The code page is a global choice, so a test that depends on it selects it before
 * asking for the fold.
 */
#include "table/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/dbf.h"
#include "platform/pool.h"
#include "table/table.h"

namespace {

// A pool for the tests' jobs, and the workers of n threads on it.
pool::Pool& testPool() {
  // Built on first use and then shared by the tests; 8 matches the largest worker count asked for
  // below.
  static pool::Pool p(8);
  return p;
}
table::Workers on(int n) { return table::Workers{&testPool(), n}; }

// Joins the pool's threads when a test ends, so none is left between tests.
struct PoolGuard {
  // Each test declares its guard first, so it is destroyed last, after the table its jobs read.
  // The pool object itself stays, and the next test uses it again.
  ~PoolGuard() { pool::stop(testPool()); }
};

using testdbf::makeTable;

// Gives the low n bytes of v, lowest first: le(9, 4) is 09 00 00 00. A negative number cast to
// uint64_t keeps its two's complement form, so -7 in 4 bytes is F9 FF FF FF. With n above 8 the
// shift would be undefined.
std::string le(uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Copies the bit pattern and lets le order the bytes, so the result does not depend on the byte
// order of the machine.
std::string doubleBytes(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return le(bits, 8);
}

// What the naive reference compares: a blank, or a value (numbers and instants
// as doubles, texts folded the simple way).
struct RefValue {
  bool blank = true;
  double number = 0;
  std::string text;
};

// A blank comes before any value and two blanks tie. A field fills either the text or the number
// and leaves the other at its default, so one comparison serves all types.
bool refLess(const RefValue& a, const RefValue& b) {
  if (a.blank || b.blank) return a.blank && !b.blank;
  if (a.text != b.text) return a.text < b.text;
  return a.number < b.number;
}

// A table of every sortable type with random values drawn from small pools
// (so that ties are many) and the reference value of each field of each row.
struct Fixture {
  std::string image;
  std::vector<std::vector<RefValue>> ref;  // ref[row][field - 1]
};

// The same seed gives the same table on any platform, since the output of mt19937 is fixed by the
// standard and pick takes a plain remainder instead of a library distribution. Adding or moving a
// pick call changes all the values drawn after it.
Fixture randomTable(uint32_t seed, int rows) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const char* names[] = {"smith", "SMITH", "Adams", "adams ", "", "zed", "Zed", "b"};
  const char* amounts[] = {"   12.50", "  -3.00", "    12.5", "        ", "  100.00", "   -0.01", "***", "    0.00"};
  const char* dates[] = {"19900101", "20011231", "        ", "19891231", "2001123X", "19900101"};
  const char* logicals[] = {"T", "F", "?", " ", "y", "n"};
  const int64_t ints[] = {5, -7, 0, 2147483647, -2147483647 - 1, 5};
  const double doubles[] = {1.5, -2.25, 0.0, 1e300, -1e-300, 1.5};
  const int64_t cents[] = {10000, -5, 0, 123456789, -123456789, 10000};
  Fixture fx;
  std::vector<std::string> records;
  for (int r = 0; r < rows; ++r) {
    std::vector<RefValue> ref(8);
    std::string name = names[pick(8)];
    name.resize(6, ' ');
    // The reference drops trailing blanks and raises the letters, so "Adams" and "adams " both
    // become ADAMS and tie, and an empty name is a blank.
    std::string rn = name;
    while (!rn.empty() && rn.back() == ' ') rn.pop_back();
    ref[0].blank = rn.empty();
    for (char& c : rn) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ref[0].text = rn;
    std::string amount = amounts[pick(8)];
    amount.insert(0, 8 - amount.size(), ' ');
    // stod throws on the all-blank amount and on "***", which leaves the value blank. "   12.50"
    // and "    12.5" give the same number and must tie.
    try {
      ref[1].number = std::stod(amount);
      ref[1].blank = false;
    } catch (...) {
    }
    const std::string date = dates[pick(6)];
    // A date with anything but digits, such as "2001123X", counts as blank. Eight digits in year,
    // month, day order sort as text just as they do in time.
    if (date.find_first_not_of("0123456789") == std::string::npos) {
      ref[2].blank = false;
      ref[2].text = date;
    }
    const char l = logicals[pick(6)][0];
    // "?" and a space are blanks; y ranks with T and n with F, and false comes before true.
    ref[3].blank = !(l == 'T' || l == 'F' || l == 'y' || l == 'n');
    ref[3].number = (l == 'T' || l == 'y') ? 1 : 0;
    const int64_t i = ints[pick(6)];
    ref[4] = RefValue{false, static_cast<double>(i), ""};
    const double d = doubles[pick(6)];
    ref[5] = RefValue{false, d, ""};
    // The field stores ten-thousandths as a whole number, so 10000 stands for 1.
    const int64_t y = cents[pick(6)];
    ref[6] = RefValue{false, static_cast<double>(y) / 10000, ""};
    const int day = pick(4);  // 0 is blank
    const int ms = pick(3) * 1000;
    // The file gets day number 2450000 + day, while the reference leaves out the constant, which
    // cannot change the order. Day 0 is written as zero in both halves and is the blank.
    ref[7].blank = day == 0;
    ref[7].number = day * 86400000.0 + ms;
    // The pieces must follow the order and widths of the field list given to makeTable below, and
    // ref uses the same order.
    records.push_back(name + amount + date + l + le(static_cast<uint64_t>(i), 4) + doubleBytes(d) +
                      le(static_cast<uint64_t>(y), 8) + le(day == 0 ? 0 : 2450000 + day, 4) + le(day ? ms : 0, 4));
    fx.ref.push_back(ref);
  }
  fx.image = makeTable({{"NAME", 'C', 6},
                        {"AMOUNT", 'N', 8, 2},
                        {"BORN", 'D', 8},
                        {"OK", 'L', 1},
                        {"COUNT", 'I', 4},
                        {"RATE", 'B', 8, 2},
                        {"PRICE", 'Y', 8},
                        {"STAMP", 'T', 8}},
                       records);
  fx.image[0] = 0x30;  // Visual FoxPro: B is a double
  return fx;
}

// Record numbers count from 1, rows of ref from 0. Starting from file order, the stable sort
// leaves tied records in that order.
std::vector<uint32_t> reference(const Fixture& fx, const std::vector<table::SortField>& fields) {
  std::vector<uint32_t> order(fx.ref.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i + 1);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    for (const table::SortField& f : fields) {
      const RefValue& x = fx.ref[static_cast<size_t>(a - 1)][static_cast<size_t>(f.field - 1)];
      const RefValue& y = fx.ref[static_cast<size_t>(b - 1)][static_cast<size_t>(f.field - 1)];
      // Descending turns the comparison round instead of reversing the finished list, so ties stay
      // in file order there too: records 1 and 6 with equal keys come out as 1, 6 in both
      // directions.
      if (refLess(x, y)) return !f.descending;
      if (refLess(y, x)) return f.descending;
    }
    return false;
  });
  return order;
}

struct Opened {
  table::Table t;
  // Writes the image to a file of its own name and opens that, so changes to the image have to be
  // made before this point.
  explicit Opened(const std::string& image, const std::string& name) {
    table::readTableHeader(t, testdbf::writeFile(name, image));
    table::openTable(t, 25, 80);
  }
};

TEST(Sort, EveryTypeAndDirectionMatchesTheStableReference) {
  PoolGuard guard;
  std::string err;
  ASSERT_TRUE(codepage::select("437", err));
  const Fixture fx = randomTable(7, 3000);
  Opened o(fx.image, "sort-types.dbf");
  const table::TextFold fold = table::activeTextFold();
  for (int field = 1; field <= 8; ++field) {
    for (bool desc : {false, true}) {
      const std::vector<table::SortField> fields{{field, desc}};
      const std::vector<uint32_t> want = reference(fx, fields);
      // The split of the work among workers must not show in the result, not even in the order of
      // ties.
      for (int workers : {1, 3, 8}) {
        const table::SortOutcome got = table::sortRecords(o.t, fields, fold, table::allRows(o.t), on(workers), nullptr);
        ASSERT_EQ(got.job.status, table::JobStatus::done);
        EXPECT_EQ(got.records, want) << "field " << field << (desc ? " desc" : "") << ", workers " << workers;
      }
    }
  }
  // Two fields, one of them descending; and a chosen set of rows.
  const std::vector<table::SortField> two{{3, true}, {1, false}};
  // BORN from latest to earliest, and NAME ascending among equal dates.
  EXPECT_EQ(table::sortRecords(o.t, two, fold, table::allRows(o.t), on(4), nullptr).records, reference(fx, two));
  std::vector<uint32_t> some;
  // Takes records 5, 12, 19 and so on up to 2994. The ascending order is what lets binary_search
  // below work, and the row set points at this list, so the list must outlive the sort.
  for (int32_t r = 5; r <= 3000; r += 7) some.push_back(r);
  table::RowSet rows;
  rows.list = &some;
  std::vector<uint32_t> want;
  // The expected list is the full order with the records that were not chosen left out.
  for (int32_t r : reference(fx, two))
    if (std::binary_search(some.begin(), some.end(), r)) want.push_back(r);
  EXPECT_EQ(table::sortRecords(o.t, two, fold, rows, on(3), nullptr).records, want);
}

// The literals are split after the hex escape because it would otherwise swallow the letter that
// follows: "\x9Aa" is read as one escape.
TEST(Sort, FoldsTheCodePagesLettersAndKeepsTiesInFileOrder) {
  PoolGuard guard;
  std::string err;
  ASSERT_TRUE(codepage::select("437", err));
  // 0x81 is u-umlaut, 0x9A its capital; "b" and "B" tie and keep file order.
  const std::string image = makeTable({{"NAME", 'C', 3}}, {"b", "\x9A" "a", "B", "a", "\x81" "b", "A"});
  Opened o(image, "sort-fold.dbf");
  const table::SortOutcome got =
      table::sortRecords(o.t, {{1, false}}, table::activeTextFold(), table::allRows(o.t), on(2), nullptr);
  // The a pair (4, 6) comes first, then the b pair (1, 3), then the umlauts. Folded alike, those
  // two are decided by their second letter, a in record 2 before b in record 5.
  EXPECT_EQ(got.records, (std::vector<uint32_t>{4, 6, 1, 3, 2, 5}));
}

TEST(Sort, FoldsEveryAlphabetInUtf8Tables) {
  PoolGuard guard;
  std::string err;
  ASSERT_TRUE(codepage::select("utf-8", err));
  // Capital and small Greek and Czech letters sort together; ties keep file order.
  const std::string image = makeTable({{"NAME", 'C', 8}}, {"\u03b2", "\u0391", "\u0161a", "\u03b1", "\u0160A", "\u0392"});
  Opened o(image, "sort-fold-utf8.dbf");
  const table::SortOutcome got =
      table::sortRecords(o.t, {{1, false}}, table::activeTextFold(), table::allRows(o.t), on(2), nullptr);
  // The Czech pair (3, 5) comes before the Greek alphas (2, 4) and betas (1, 6), and within each
  // pair the lower record number leads, whichever of the two is the capital.
  EXPECT_EQ(got.records, (std::vector<uint32_t>{3, 5, 2, 4, 1, 6}));
  // The selection outlives the test, so it goes back to 437 for those that follow.
  codepage::select("437", err);
}

TEST(Sort, ReadsSortFieldLists) {
  PoolGuard guard;
  const std::string image = makeTable({{"NAME", 'C', 3}, {"CITY", 'C', 3}, {"NOTES", 'M', 10}}, {"a"});
  table::Table t;
  // The table is never opened here: parsing a list needs the field names and types from the
  // header, not the records.
  table::readTableHeader(t, testdbf::writeFile("sort-list.dbf", image));
  struct Case {
    const char* text;
    bool ok;
    const char* want;  // sortFieldsText, or a part of the error
  };
  const Case cases[] = {
      {"name", true, "NAME"},
      {" city:desc , Name:asc", true, "CITY desc, NAME"},
      {"NAME:DESC,CITY", true, "NAME desc, CITY"},
      {"", false, "no field to sort by"},
      {"NAME,", false, "missing"},
      {"NAMX", false, "no field named 'NAMX'"},
      {"NAME:up", false, "unknown direction 'up'"},
      {"NOTES", false, "NOTES is a Memo field"},
  };
  // Names match in either case and blanks around them are ignored. The text made from the parsed
  // list leaves out asc, since ascending is the default.
  for (const Case& c : cases) {
    std::vector<table::SortField> fields;
    std::string error;
    ASSERT_EQ(table::parseSortFields(t, c.text, fields, error), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(table::sortFieldsText(t, fields), c.want);
    else
      EXPECT_NE(error.find(c.want), std::string::npos) << c.text << ": " << error;
  }
}

TEST(Sort, NullsSortWithBlanksAndATableThatShrinksFails) {
  PoolGuard guard;
  // A Visual FoxPro table whose nullable COUNT has its .NULL. bit set in row 2.
  std::string image = makeTable({{"COUNT", 'I', 4}, {"_NullFlags", '0', 1}},
                                {le(3, 4) + '\0', le(9, 4) + '\x01', le(1, 4) + '\0'});
  image[0] = 0x30;
  // Byte 18 of a field's 32-byte entry holds its flags, and 0x02 marks the field as nullable. Both
  // patches must come before the file is written.
  image[32 + 18] = 0x02;
  Opened o(image, "sort-null.dbf");
  const table::TextFold fold = table::activeTextFold();
  // Record 2 stores a 9, which would sort last if its null bit were ignored; as a null it comes
  // first, and last when descending.
  EXPECT_EQ(table::sortRecords(o.t, {{1, false}}, fold, table::allRows(o.t), on(1), nullptr).records,
            (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(table::sortRecords(o.t, {{1, true}}, fold, table::allRows(o.t), on(1), nullptr).records,
            (std::vector<uint32_t>{1, 3, 2}));
  // The file loses its last record after the header was read.
  ASSERT_EQ(::truncate(o.t.path.c_str(), static_cast<off_t>(image.size() - 7)), 0);
  const table::SortOutcome shrunk = table::sortRecords(o.t, {{1, false}}, fold, table::allRows(o.t), on(2), nullptr);
  EXPECT_EQ(shrunk.job.status, table::JobStatus::failed);
  EXPECT_EQ(shrunk.job.error, EIO);
}

TEST(Sort, StopsWhenAsked) {
  PoolGuard guard;
  const Fixture fx = randomTable(3, 100);
  Opened o(fx.image, "sort-stop.dbf");
  table::Progress p;
  // Set before the sort starts, so the request is already there at the first check; a stopped sort
  // hands back no partial list.
  p.stop = true;
  const table::SortOutcome got = table::sortRecords(o.t, {{1, false}}, table::activeTextFold(), table::allRows(o.t), on(2), &p);
  EXPECT_EQ(got.job.status, table::JobStatus::stopped);
  EXPECT_TRUE(got.records.empty());
}

}  // namespace
