/*
 * Checks which files readTableHeader takes for tables, by the reason it leaves in notTable: an
 * empty text means a table. Odd but valid headers are made by patching the bytes of one good
 * table, and the files to refuse are built by hand. The last test reads stored files by relative
 * path, so it needs a working directory that holds tests/fuzz/corpus/table and examples.
 */
#include "table/tablecheck.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include "support/dbf.h"
#include "table/table.h"

namespace {

using testdbf::FieldSpec;

// The patches below count on three fields: the descriptors fill bytes 32 to 127 and the terminator
// stands at 32 + 3 * 32 = 128.
const std::vector<FieldSpec> fields = {{"ID", 'N', 6}, {"NAME", 'C', 20}, {"NOTES", 'M', 10}};

std::string good() { return testdbf::makeTable(fields, {"1 Smith", "2 Jones", "3 Brown"}); }

// The reason readTableHeader finds for a file of these bytes.
std::string reasonFor(const std::string& image) {
  table::Table tb;
  table::readTableHeader(tb, testdbf::writeFile("check.dbf", image));
  return tb.tableInfo().notTable;
}

std::string withByte(std::string image, size_t at, unsigned char b) {
  image[at] = static_cast<char>(b);
  return image;
}

// Tables with odd headers, as real writers leave them, open.
TEST(TableCheck, TablesWithOddHeadersAreTables) {
  std::string noTerminator = good();
  noTerminator[32 + 3 * 32] = ' ';
  std::string wrongLengths = good();
  testdbf::putU16(wrongLengths, 10, 999);  // record length
  testdbf::putU32(wrongLengths, 4, 123456);  // record count
  std::string longHeader = good();
  testdbf::putU16(longHeader, 8, 60000);   // header length past the file
  std::string shortHeader = good();
  testdbf::putU16(shortHeader, 8, 20);     // header length inside the fixed header
  std::string spacedNames = good();
  // Blanks replace bytes 2 to 9 of each name, so ID is followed by blanks instead of zeros and
  // NOTES is cut to NO.
  for (int k = 0; k < 3; ++k)
    for (int i = 2; i < 10; ++i) spacedNames[32 + 32 * k + i] = ' ';
  std::string vfp = withByte(good(), 0, 0x30);
  // The 263 backlink bytes go in right behind the terminator, which moves the records. The header
  // length has to grow with them, to 32 + 96 + 1 + 263 = 392.
  vfp.insert(32 + 3 * 32 + 1, std::string(263, '\0'));
  testdbf::putU16(vfp, 8, static_cast<uint16_t>(32 + 3 * 32 + 1 + 263));
  std::string unknownNoTerminator = withByte(noTerminator, 0, 0x06);
  // The terminator and the end-of-file mark follow the fixed header at once, though its length
  // bytes are still those of the table with three fields.
  std::string noFields = good().substr(0, 32) + "\r\x1A";
  const struct {
    const char* what;
    std::string image;
  } cases[] = {
      {"dBASE III", good()},
      {"dBASE III with memo", withByte(good(), 0, 0x83)},
      {"dBASE IV with memo", withByte(good(), 0, 0x8B)},
      {"dBASE 7", withByte(good(), 0, 0x04)},
      {"FoxPro with memo", withByte(good(), 0, 0xF5)},
      {"Visual FoxPro with its backlink", vfp},
      {"a version byte of its own", withByte(good(), 0, 0x06)},
      {"a version byte of its own, no terminator", unknownNoTerminator},
      {"no terminator", noTerminator},
      {"wrong record length and count", wrongLengths},
      {"header length past the file", longHeader},
      {"header length too short", shortHeader},
      {"names padded with blanks", spacedNames},
      {"no fields at all", noFields},
      {"cut after the first descriptor", good().substr(0, 64)},
  };
  for (const auto& c : cases) EXPECT_EQ(reasonFor(c.image), "") << c.what;
}

TEST(TableCheck, FilesThatAreNoTablesSayWhy) {
  std::string csv = "id,name,city\r\n";
  // The rows make the text long enough that its first byte, not its size, is the reason given.
  for (int i = 0; i < 40; ++i) csv += std::to_string(i) + ",Smith " + std::to_string(i) + ",Lund\r\n";
  std::string tsv = "#id\tname\tcity\n";
  for (int i = 0; i < 40; ++i) tsv += std::to_string(i) + "\tJones\tOslo\n";
  // The array keeps the zeros inside the literal; sizeof less one drops only the closing one. A
  // std::string made from the bare literal would end at the first zero.
  static const char ihdr[] = "\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0";
  std::string png = "\x89PNG\r\n\x1a\n" + std::string(ihdr, sizeof ihdr - 1);
  png += std::string(200, '\x5A');
  // A dBASE III memo file: the next free block, then zeros to the end of block 0.
  std::string dbt3(512, '\0');
  // Here the next free block reads like the version byte of a dBASE III table, so only the zeros
  // where descriptors should stand give the file away.
  dbt3[0] = 0x03;
  dbt3 += "first contact by letter\x1A\x1A";
  // A dBASE IV memo file: next block, the table's name, the block length.
  std::string dbt4(512, '\0');
  dbt4[0] = 0x05;
  dbt4.replace(8, 8, "CUSTOMER");
  testdbf::putU16(dbt4, 20, 512);
  // A FoxPro memo file: the next block big-endian, the block size.
  std::string fpt(512, '\0');
  fpt[3] = 0x08;
  fpt[7] = 0x40;
  const struct {
    const char* what;
    std::string image;
    const char* reason;
  } cases[] = {
      {"an empty file", "", "empty file"},
      {"a short file", "\x03\x7c\x01\x01", "only 4 bytes"},
      {"a CSV file", csv, "first byte 0x69"},
      {"a TSV file", tsv, "first byte 0x23"},
      {"a PNG picture", png, "first byte 0x89"},
      {"a dBASE III memo file", dbt3, "no field descriptors"},
      {"a dBASE IV memo file", dbt4, "no field descriptors"},
      {"a FoxPro memo file", fpt, "first byte 0x00"},
  };
  for (const auto& c : cases) EXPECT_EQ(reasonFor(c.image), c.reason) << c.what;
  EXPECT_EQ(table::notATableLine("first byte 0x23"), "not a dBASE table (first byte 0x23)");
}

// Every table the fuzzers and the samples hold passes.
TEST(TableCheck, EveryStoredTablePasses) {
  // Counted so that the test cannot pass on directories that hold next to nothing.
  int seen = 0;
  for (const std::string dir : {"tests/fuzz/corpus/table", "examples"}) {
    DIR* d = ::opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      // Any other file put in these directories must be a table, or this test fails.
      if (name[0] == '.' || name.ends_with(".dbt")) continue;
      table::Table tb;
      table::readTableHeader(tb, dir + "/" + name);
      EXPECT_EQ(tb.tableInfo().notTable, "") << dir << "/" << name;
      ++seen;
    }
    ::closedir(d);
  }
  EXPECT_GT(seen, 40);
}

}  // namespace
