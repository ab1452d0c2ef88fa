/*
 * Checks the index readers against a plain sort of the rows they index. sortedRows puts one of
 * three small columns in key order, tagOf turns those rows into stored keys, testix::writeIndex
 * builds a file of the wanted format, and openIndex, walk and seek have to give the records back
 * in that same order. The coding of keys is checked by itself, with fixed bytes. The damage test
 * spoils chosen bytes of such images; there openIndex still succeeds, and the trouble shows in a
 * damage text or in the error of the walk.
 */
#include "table/index.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf.h"
#include "support/indexfile.h"
#include "table/index_coding.h"

namespace {

using ix::Format;

std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

TEST(IndexCoding, StoredNumbersDecodeAndSortAsTheirValues) {
  // The key is the double with its high byte first. 1.0 is 3FF0... and gets its sign bit flipped
  // to BFF0...; -1.0 is BFF0... and has its bits inverted to 400FFF.... Compared as bytes,
  // negatives then come before positives, and among negatives the larger magnitude comes first.
  EXPECT_EQ(hex(ix::sortableDouble(1.0)), "BFF0000000000000");
  EXPECT_EQ(hex(ix::sortableDouble(-1.0)), "400FFFFFFFFFFFFF");
  EXPECT_EQ(hex(ix::sortableDouble(-0.0)), hex(ix::sortableDouble(0.0)));
  // The first byte is 0x34 plus the number of digits before the point, so three digits give 0x37;
  // the digits themselves start at the third byte, two to a byte.
  EXPECT_EQ(hex(ix::bcdBytes(123.45)), "371512345000000000000000");
  EXPECT_EQ(hex(ix::bcdBytes(0)), "340000000000000000000000");
  EXPECT_EQ(ix::ntxNumberKey(12.5, 6, 1), "0012.5");
  // The characters of a negative number are mirrored: c becomes 0x5C - c, so 0 turns into a comma,
  // 1 into +, 2 into * and 5 into an apostrophe, while the point stays. The mirrored digits sort
  // below 0, and a greater magnitude sorts lower.
  EXPECT_EQ(ix::ntxNumberKey(-12.5, 6, 1), ",,+*.'");
  EXPECT_EQ(ix::julianDay(2000, 1, 1), 2451545);
  EXPECT_EQ(ix::julianDate(2451545), "2000-01-01");
  EXPECT_EQ(ix::julianDate(ix::julianDay(1899, 12, 31)), "1899-12-31");
  // Has to stay in ascending order, as the keys of a value are compared with those of the one
  // before it. 7.5e12 with two decimals takes 13 + 1 + 2 = 16 characters, the full width asked for
  // below.
  const double values[] = {-1e9, -123.45, -1, -0.5, 0, 0.25, 1, 99.99, 100, 7.5e12};
  for (size_t i = 0; i < std::size(values); ++i) {
    const double v = values[i];
    const std::string s = ix::sortableDouble(v);
    const std::string b = ix::bcdBytes(v);
    const std::string n = ix::ntxNumberKey(v, 16, 2);
    EXPECT_EQ(ix::fromSortable(reinterpret_cast<const unsigned char*>(s.data())), v);
    EXPECT_NEAR(ix::bcdValue(reinterpret_cast<const unsigned char*>(b.data())), v, std::abs(v) * 1e-15);
    EXPECT_NEAR(ix::ntxNumber(n), v, 0.005);
    if (i == 0) continue;
    EXPECT_LT(ix::sortableDouble(values[i - 1]), s) << v;
    EXPECT_LT(ix::ntxNumberKey(values[i - 1], 16, 2), n) << v;
  }
  int y, m, d;
  EXPECT_TRUE(ix::parseDate("2024-02-29", &y, &m, &d));
  EXPECT_TRUE(ix::parseDate("20240229", &y, &m, &d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  EXPECT_FALSE(ix::parseDate("2024-13-01", &y, &m, &d));
  EXPECT_FALSE(ix::parseDate("24-1-1", &y, &m, &d));
}

TEST(IndexExpression, FieldsAreTheBareWordsOutsideCallsAndLiterals) {
  using V = std::vector<std::string>;
  // The names come back in capitals and in order of appearance. A word before an opening bracket
  // is a function, one before -> is an alias, and words within quotes or between dots are left out
  // too.
  EXPECT_EQ(ix::expressionFields("UPPER(LASTNAME)+FIRSTNAME"), (V{"LASTNAME", "FIRSTNAME"}));
  EXPECT_EQ(ix::expressionFields("DTOS(invdate)+STR(INVNO,6)"), (V{"INVDATE", "INVNO"}));
  EXPECT_EQ(ix::expressionFields("cust->custno + \"x\" .AND. 'y'"), (V{"CUSTNO"}));
}

// A table's values for the keys: names with duplicates and blanks, amounts with
// negatives, dates over centuries.
const std::vector<std::string> names = {"smith", "ADAMS", "smith", "", "Baker", "adams", "ZED", "smith", "Cole",
                                        "baker", "ADAMS", "Ames"};
const std::vector<std::string> amounts = {"12.5", "-3", "0", "100", "-250.75", "12.5", "7", "99.99", "-3",
                                          "0.01", "1000", "42"};
const std::vector<std::string> dates = {"19991231", "20000101", "18991231", "20240229", "19991231", "19700101",
                                        "20000101", "21000101", "19500615", "19991231", "20010911", "19991230"};

struct Row {
  std::string value;  // the key's value (upper-case name, number text, YYYYMMDD)
  uint32_t record;
};

// <0, 0, >0 by the type's order of values.
int compareValues(char type, const std::string& a, const std::string& b) {
  // Numbers are compared by value, since as text 100 would come before 12.5. Dates need no such
  // step: YYYYMMDD sorts by day as text.
  if (type == 'N') {
    const double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
    return x < y ? -1 : x > y;
  }
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0;
}

// The table's records sorted by their key values (ties in record order),
// descending when asked: the order the index must show.
std::vector<Row> sortedRows(char type, bool descending, const std::vector<uint32_t>& only = {}) {
  const std::vector<std::string>& source = type == 'C' ? names : type == 'N' ? amounts : dates;
  std::vector<Row> rows;
  for (size_t i = 0; i < source.size(); ++i) {
    const auto r = static_cast<uint32_t>(i + 1);
    if (!only.empty() && std::find(only.begin(), only.end(), r) == only.end()) continue;
    std::string v = source[i];
    if (type == 'C')
      for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    rows.push_back({v, r});
  }
  // The comparison is turned round rather than the sorted list reversed, so equal keys stay in
  // ascending record order both ways: descending names give ZED of record 7, then SMITH of records
  // 1, 3 and 8.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const int c = compareValues(type, a.value, b.value);
    return descending ? c > 0 : c < 0;
  });
  return rows;
}

struct Case {
  Format format;
  char type;
  int keyLength;
  const char* ext;
};

std::string expressionFor(char type) { return type == 'C' ? "UPPER(NAME)" : type == 'N' ? "AMOUNT" : "BORN"; }

const std::vector<ix::FieldHint> hints = {{"NAME", 'C'}, {"AMOUNT", 'N'}, {"BORN", 'D'}};

// The rows must arrive in the order the index is to have: their keys are taken as they come, and
// descending is passed on as a flag.
testix::TagSpec tagOf(const Case& c, const std::vector<Row>& rows, bool descending, int decimals = 2) {
  testix::TagSpec t;
  t.name = c.type == 'C' ? "BYNAME" : c.type == 'N' ? "BYAMOUNT" : "BYBORN";
  t.expression = expressionFor(c.type);
  t.descending = descending;
  t.type = c.type;
  t.keyLength = c.keyLength;
  t.decimals = decimals;
  for (const Row& r : rows) t.keys.push_back({testix::storedKey(c.format, c.type, c.keyLength, decimals, r.value), r.record});
  return t;
}

// next returns false at the end and on an error alike, so the caller tells them apart by err. walk
// does not clear err, and a walk that fails midway still returns the records read up to then.
std::vector<uint32_t> walk(const ix::IndexFile& f, int tag, std::string* err) {
  std::vector<uint32_t> out;
  ix::Cursor c;
  ix::Entry e;
  if (!ix::first(c, f, tag, err)) return out;
  while (ix::next(c, &e, err)) out.push_back(e.record);
  return out;
}

// The key length of N follows the way a format stores numbers: 12 BCD bytes in .mdx, ten
// characters of text in .ntx, an 8-byte double in the others.
const Case cases[] = {
    {Format::ndx, 'C', 10, "ndx"}, {Format::ndx, 'N', 8, "ndx"},  {Format::ndx, 'D', 8, "ndx"},
    {Format::ntx, 'C', 10, "ntx"}, {Format::ntx, 'N', 10, "ntx"}, {Format::ntx, 'D', 8, "ntx"},
    {Format::mdx, 'C', 10, "mdx"}, {Format::mdx, 'N', 12, "mdx"}, {Format::mdx, 'D', 8, "mdx"},
    {Format::idx, 'C', 10, "idx"}, {Format::idx, 'N', 8, "idx"},  {Format::idxCompact, 'C', 10, "idx"},
    {Format::idxCompact, 'N', 8, "idx"}, {Format::idxCompact, 'D', 8, "idx"}, {Format::cdx, 'C', 10, "cdx"},
    {Format::cdx, 'N', 8, "cdx"}, {Format::cdx, 'D', 8, "cdx"},
};

// Every format and key type, ascending and (where the format has it) descending,
// in trees of one to four levels: the leaf walk gives the table's records in the
// order of a sort by the same key, and a seek lands where that sort's lower bound is.
TEST(IndexReaders, WalkAndSeekFollowASortOfTheTable) {
  for (const Case& c : cases) {
    for (const bool descending : {false, true}) {
      if (descending && (c.format == Format::ndx || c.format == Format::idx)) continue;
      // Twelve keys at 64 a page fit in one root page; two a page gives the deepest trees.
      for (const int perPage : {2, 3, 64}) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.type + (descending ? " desc" : "") + " per " + std::to_string(perPage));
        const std::vector<Row> rows = sortedRows(c.type, descending);
        const std::string path = testdbf::writeFile(std::string("walk.") + c.ext,
                                                    testix::writeIndex(c.format, {tagOf(c, rows, descending)}, perPage));
        ix::IndexFile f;
        std::string err;
        ix::Format format;
        // The format comes from the name here, and both kinds of .idx share one extension, so
        // openIndex has to find out from the file which of them it is.
        ASSERT_TRUE(ix::formatForName(path, &format));
        ASSERT_TRUE(ix::openIndex(f, path, format, hints, &err)) << err;
        ASSERT_EQ(f.damage, "");
        ASSERT_EQ(f.tags.size(), 1u);
        const ix::Tag& t = f.tags[0];
        EXPECT_EQ(t.expression, expressionFor(c.type));
        EXPECT_EQ(t.keyLength, c.keyLength);
        EXPECT_EQ(t.type, c.type == 'C' ? ix::KeyType::character : c.type == 'N' ? ix::KeyType::numeric : ix::KeyType::date);
        EXPECT_EQ(t.descending, descending);
        std::vector<uint32_t> want;
        for (const Row& r : rows) want.push_back(r.record);
        EXPECT_EQ(walk(f, 0, &err), want);
        EXPECT_EQ(err, "");

        const std::vector<std::string> sought = c.type == 'C'   ? std::vector<std::string>{"SMITH", "B", "AD", "", "ZZ", "A"}
                                                : c.type == 'N' ? std::vector<std::string>{"12.5", "-3", "-1000", "5", "99999", "0"}
                                                                : std::vector<std::string>{"1999-12-31", "18000101", "2000-01-02", "2200-01-01"};
        for (const std::string& s : sought) {
          std::string typed = s;
          std::string v = s;
          if (c.type == 'D') v.erase(std::remove(v.begin(), v.end(), '-'), v.end());
          size_t expect = 0;
          while (expect < rows.size()) {
            // A text is sought by its beginning, so the row's value is cut to the same length. For
            // B in ascending order the blank name, three ADAMS and AMES are passed, and the scan
            // stops at index 5, the BAKER of record 5.
            const std::string key = c.type == 'C' ? rows[expect].value.substr(0, v.size()) : rows[expect].value;
            const int cmp = compareValues(c.type, key, v);
            if (descending ? cmp <= 0 : cmp >= 0) break;
            ++expect;
          }
          std::string key;
          ASSERT_TRUE(ix::soughtKey(t, typed, &key, &err)) << err;
          ix::Cursor cur;
          ix::Entry e;
          ASSERT_TRUE(ix::seek(cur, f, 0, key, &err)) << err;
          // Seeking past the last key is no error: seek succeeds and it is next that finds
          // nothing. ZZ does this in ascending order, -1000 in descending.
          if (expect == rows.size()) {
            EXPECT_FALSE(ix::next(cur, &e, &err)) << "sought " << s;
          } else {
            ASSERT_TRUE(ix::next(cur, &e, &err)) << "sought " << s;
            EXPECT_EQ(e.record, rows[expect].record) << "sought " << s;
            if (c.type == 'D') {
              EXPECT_EQ(ix::keyText(t, e.key).size(), c.format == Format::ntx ? 8u : 10u);
            }
          }
        }
        // The shared test folder holds tables of other tests: an index left in
        // it would be found beside them.
        std::remove(path.c_str());
      }
    }
  }
}

// Compound files: every tag listed with its expression, FOR condition and flags,
// each walked on its own; a FOR tag holds only its records.
TEST(IndexReaders, CompoundFilesListTheirTagsWithConditionsAndFlags) {
  for (const Format format : {Format::mdx, Format::cdx}) {
    SCOPED_TRACE(format == Format::mdx ? "mdx" : "cdx");
    const Case byName{format, 'C', 10, ""};
    const Case byAmount{format, 'N', format == Format::mdx ? 12 : 8, ""};
    const std::vector<uint32_t> positive = {1, 3, 4, 6, 7, 8, 10, 11, 12};
    testix::TagSpec a = tagOf(byName, sortedRows('C', false), false);
    // unique is a flag in the file and nothing more here: the repeated names are still written,
    // and the walk below must return all twelve records.
    a.unique = true;
    testix::TagSpec b = tagOf(byAmount, sortedRows('N', true, positive), true);
    b.forCondition = "AMOUNT >= 0";
    // BYAMOUNT is written first and also sorts first by name, so it is tag 0 in both formats.
    const std::string path = testdbf::writeFile(format == Format::mdx ? "tags.mdx" : "tags.cdx",
                                                testix::writeIndex(format, {b, a}, 3));
    ix::IndexFile f;
    std::string err;
    ASSERT_TRUE(ix::openIndex(f, path, format, hints, &err));
    ASSERT_EQ(f.damage, "");
    ASSERT_EQ(f.tags.size(), 2u);
    // .cdx lists its tags by name, .mdx in the order of its tag table.
    const int nameTag = format == Format::cdx ? 1 : 1;
    const int amountTag = 1 - nameTag;
    EXPECT_EQ(f.tags[nameTag].name, "BYNAME");
    EXPECT_EQ(ix::describeTag(f, f.tags[nameTag]), "BYNAME: UPPER(NAME), unique, character key of 10 bytes");
    EXPECT_EQ(ix::describeTag(f, f.tags[amountTag]),
              "BYAMOUNT: AMOUNT FOR AMOUNT >= 0, descending, numeric key of " + std::to_string(byAmount.keyLength) + " bytes");
    std::vector<uint32_t> want;
    for (const Row& r : sortedRows('N', true, positive)) want.push_back(r.record);
    EXPECT_EQ(walk(f, amountTag, &err), want);
    want.clear();
    for (const Row& r : sortedRows('C', false)) want.push_back(r.record);
    EXPECT_EQ(walk(f, nameTag, &err), want);
    if (format != Format::mdx) continue;
    // Bytes that are no text where an .mdx keeps the FOR condition: a tag without one.
    std::string image = testix::writeIndex(format, {b, a}, 3);
    const int64_t conditionAt = f.tags[amountTag].headerAt + 244;
    // One control byte in the fourth place is enough: the condition is dropped whole, not cut to
    // its first three letters, and the expression stays.
    image[static_cast<size_t>(conditionAt) + 3] = '\x01';
    ix::IndexFile stray;
    ASSERT_TRUE(ix::openIndex(stray, testdbf::writeFile("stray.mdx", image), format, hints, &err));
    EXPECT_EQ(stray.tags[amountTag].forCondition, "");
    EXPECT_EQ(stray.tags[amountTag].expression, "AMOUNT");
  }
}

// A damaged page is one message naming the file, the tag and the byte; a page
// that points back up the tree ends the walk; a short or foreign file is named
// damaged at open.
TEST(IndexReaders, DamageIsOneMessageAndLoopsEnd) {
  for (const Case& c : cases) {
    if (c.type != 'C') continue;
    SCOPED_TRACE(c.ext);
    const std::vector<Row> rows = sortedRows('C', false);
    const std::string image = testix::writeIndex(c.format, {tagOf(c, rows, false)}, 2);
    const std::string name = std::string("bad.") + c.ext;
    ix::IndexFile good;
    std::string err;
    ASSERT_TRUE(ix::openIndex(good, testdbf::writeFile(name, image), c.format, hints, &err));
    ASSERT_EQ(good.damage, "");
    const int64_t root = good.tags[0].root;
    const std::string tagPart = c.format == Format::cdx || c.format == Format::mdx ? "tag BYNAME: " : "";

    // Every page of the file overwritten with 0xFF in turn: the walk either
    // reads (a page no entry uses) or fails with the one message.
    for (int64_t at = root; at + good.pageSize <= static_cast<int64_t>(image.size()); at += good.pageSize) {
      std::string broken = image;
      std::fill(broken.begin() + at, broken.begin() + at + good.pageSize, '\xFF');
      ix::IndexFile f;
      ASSERT_TRUE(ix::openIndex(f, testdbf::writeFile(name, broken), c.format, hints, &err));
      if (!f.damage.empty()) continue;
      err.clear();
      walk(f, 0, &err);
      // The message gives the file's name without its folder and the offset of the spoilt page
      // itself, not of the page that points to it.
      EXPECT_EQ(err, name + ": " + tagPart + "damaged page at byte " + std::to_string(at));
    }

    // A loop: the root's first child pointer set to the root itself.
    std::string looped = image;
    const int64_t step = c.format == Format::ntx ? 1024 : c.format == Format::mdx ? 512 : 1;
    auto setChild = [&](size_t at, uint32_t v, bool be) {
      for (int i = 0; i < 4; ++i) looped[at + static_cast<size_t>(i)] = static_cast<char>(be ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    const auto r = static_cast<size_t>(root);
    // .ndx and .mdx number their pages in blocks of 512 bytes; the others store the byte offset
    // itself.
    const uint32_t self = static_cast<uint32_t>(c.format == Format::ndx ? root / 512 : c.format == Format::mdx ? root / 512 : root);
    (void)step;
    // The place of the first child pointer differs. In .ntx it is found through the offset at
    // bytes 2 and 3 of the page; in .idx it follows the 12-byte page head and the 10-byte key, and
    // in the compact form and .cdx a 4-byte record number stands between the key and the pointer.
    switch (c.format) {
      case Format::ndx: setChild(r + 4, self, false); break;
      case Format::ntx: setChild(r + (static_cast<unsigned char>(looped[r + 2]) | static_cast<unsigned char>(looped[r + 3]) << 8), self, false); break;
      case Format::mdx: setChild(r + 8, self, false); break;
      case Format::idx: setChild(r + 12 + 10, self, true); break;
      default: setChild(r + 12 + 10 + 4, self, true); break;
    }
    ix::IndexFile f;
    ASSERT_TRUE(ix::openIndex(f, testdbf::writeFile(name, looped), c.format, hints, &err));
    ASSERT_EQ(f.damage, "");
    err.clear();
    const std::vector<uint32_t> got = walk(f, 0, &err);
    // The walk must notice the loop and fail; it may give some records first, but no more than 10
    // * 12 = 120.
    EXPECT_NE(err, "");
    EXPECT_LE(got.size(), 10 * rows.size());

    for (const std::string& foreign : {image.substr(0, 100), std::string(4096, 'x'),
                                       testdbf::makeTable({{"NAME", 'C', 10}}, {"smith"})}) {
      ix::IndexFile g;
      ASSERT_TRUE(ix::openIndex(g, testdbf::writeFile(name, foreign), c.format, hints, &err));
      // A foreign file may pass the open, but then its walk has to fail. Otherwise the damage text
      // of the file itself, not just that of a tag, must begin with the file's name.
      if (g.damage.empty() && !g.tags.empty() && g.tags[0].damage.empty()) {
        err.clear();
        walk(g, 0, &err);
        EXPECT_NE(err, "") << "a foreign file reads as an index";
      } else {
        EXPECT_EQ(g.damage.rfind(name + ": ", 0), 0u) << g.damage;
      }
    }
  }
}

}  // namespace
