#include "print/export.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/pool.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "table/header.h"
#include "table/memo.h"
#include "state/state.h"
#include "table/table.h"
#include "table/values.h"

namespace {

table::Table tb;  // the table under test
exporter::Job J;  // its export

using exporter::Format;

// Sets a header of the given fields (record length from their widths).
void useFields(const std::vector<table::FieldDesc>& fields, uint8_t version = 0x03) {
  table::TableInfo info;
  info.version = version;
  info.recordCount = 1;
  info.headerLength = static_cast<uint16_t>(33 + 32 * fields.size());
  int width = 1;
  for (const table::FieldDesc& f : fields) width += f.fieldWidth;
  info.recordLength = static_cast<uint16_t>(width);
  info.fieldCount = static_cast<int>(fields.size());
  table::setHeader(tb, info, fields.data(), static_cast<int>(fields.size()));
}

std::string line(Format format, const std::string& record, bool terminal = false, bool deleted = false) {
  exporter::Settings s;
  s.format = format;
  s.forTerminal = terminal;
  s.withDeleted = deleted;
  exporter::prepare(J, tb, s);
  return exporter::recordLine(J, reinterpret_cast<const unsigned char*>(record.data()), record.size());
}

std::string header(Format format, bool deleted = false) {
  exporter::Settings s;
  s.format = format;
  s.withDeleted = deleted;
  exporter::prepare(J, tb, s);
  return exporter::headerLine(J);
}

// One field's bytes in, its value in each format out (the line end left off;
// JSON Lines as the value after the key).
struct ValueCase {
  char type;
  std::string bytes;  // the field's stored bytes (the width is their length)
  std::string csv;
  std::string tsv;
  std::string json;
};

TEST(ExportValues, EachTypeInEachFormat) {
  const ValueCase cases[] = {
      // C: trailing blanks and NULs cut, leading ones kept; code page 437 into UTF-8.
      {'C', "Smith     ", "Smith", "Smith", "\"Smith\""},
      {'C', "  two  \0\0", "  two", "  two", "\"  two\""},
      {'C', "          ", "\"\"", "", "\"\""},
      {'C', "M\x81ller", "M\xC3\xBCller", "M\xC3\xBCller", "\"M\xC3\xBCller\""},
      {'V', "var  ", "var", "var", "\"var\""},
      // Quoting and escaping.
      {'C', "a,b", "\"a,b\"", "a,b", "\"a,b\""},
      {'C', "say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {'C', "x\ty\\z", "x\ty\\z", "x\\ty\\\\z", "\"x\\ty\\\\z\""},
      {'C', "one\r\ntwo", "\"one\r\ntwo\"", "one\\r\\ntwo", "\"one\\r\\ntwo\""},
      {'C', std::string("\x01\x1b\x7f\0z", 5), std::string("\x01\x1b\x7f\0z", 5), std::string("\x01\x1b\x7f\0z", 5),
       "\"\\u0001\\u001b\\u007f\\u0000z\""},
      // N and F: plain numbers; blank is empty or null; other bytes stay text.
      {'N', "    42", "42", "42", "42"},
      {'N', "  -12.50", "-12.50", "-12.50", "-12.50"},
      {'N', "  +007", "7", "7", "7"},
      {'N', "    -.5", "-0.5", "-0.5", "-0.5"},
      {'N', "    5.", "5", "5", "5"},
      {'N', "  0.000", "0.000", "0.000", "0.000"},
      {'N', "      ", "\"\"", "", "null"},
      {'N', " *****", "\"\"", "", "null"},
      {'N', "******", "\"\"", "", "null"},
      {'F', "  ** ", "\"\"", "", "null"},
      {'N', " 1*", "1*", "1*", "\"1*\""},
      {'N', " 1,5", "\"1,5\"", "1,5", "\"1,5\""},
      {'N', "1-2", "1-2", "1-2", "\"1-2\""},
      {'N', "  .", ".", ".", "\".\""},
      {'F', " 1.5E+10", "1.5E+10", "1.5E+10", "1.5E+10"},
      {'F', " -2e-3", "-2e-3", "-2e-3", "-2e-3"},
      {'F', "  1e", "1e", "1e", "\"1e\""},
      // D: YYYY-MM-DD; blank empty or null; anything that is no date as stored.
      {'D', "20240229", "2024-02-29", "2024-02-29", "\"2024-02-29\""},
      {'D', "19991231", "1999-12-31", "1999-12-31", "\"1999-12-31\""},
      {'D', "        ", "\"\"", "", "null"},
      {'D', std::string(8, '\0'), "\"\"", "", "null"},
      {'D', "20230229", "20230229", "20230229", "\"20230229\""},
      {'D', "00000000", "\"\"", "", "null"},
      {'D', "0000000 ", "0000000", "0000000", "\"0000000\""},
      {'D', "20241301", "20241301", "20241301", "\"20241301\""},
      {'D', "NotAYear", "NotAYear", "NotAYear", "\"NotAYear\""},
      {'D', "2024    ", "2024", "2024", "\"2024\""},
      // L: true and false; ? and blank empty or null; anything else as stored.
      {'L', "T", "true", "true", "true"},
      {'L', "t", "true", "true", "true"},
      {'L', "Y", "true", "true", "true"},
      {'L', "y", "true", "true", "true"},
      {'L', "F", "false", "false", "false"},
      {'L', "f", "false", "false", "false"},
      {'L', "N", "false", "false", "false"},
      {'L', "n", "false", "false", "false"},
      {'L', "?", "\"\"", "", "null"},
      {'L', " ", "\"\"", "", "null"},
      {'L', "X", "X", "X", "\"X\""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " [" + c.bytes + "]");
    useFields({{"V", static_cast<uint8_t>(c.type), static_cast<uint8_t>(c.bytes.size()), 0}});
    const std::string record = " " + c.bytes;
    EXPECT_EQ(line(Format::csv, record), c.csv + "\n");
    EXPECT_EQ(line(Format::tsv, record), c.tsv + "\n");
    EXPECT_EQ(line(Format::jsonl, record), "{\"V\":" + c.json + "}\n");
  }
}

TEST(ExportValues, ARecordOfSeveralFieldsAndTheDeletedColumn) {
  useFields({{"NAME", 'C', 6, 0}, {"QTY", 'N', 4, 0}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}});
  const std::string live = " Lee     1219650304T";
  const std::string gone = "*Kim     -1        ?";
  EXPECT_EQ(line(Format::csv, live), "Lee,12,1965-03-04,true\n");
  EXPECT_EQ(line(Format::tsv, gone), "Kim\t-1\t\t\n");
  EXPECT_EQ(line(Format::jsonl, live), "{\"NAME\":\"Lee\",\"QTY\":12,\"DAY\":\"1965-03-04\",\"OK\":true}\n");
  EXPECT_EQ(line(Format::csv, gone, false, true), "true,Kim,-1,,\n");
  EXPECT_EQ(line(Format::jsonl, live, false, true),
            "{\"_deleted\":false,\"NAME\":\"Lee\",\"QTY\":12,\"DAY\":\"1965-03-04\",\"OK\":true}\n");
  EXPECT_EQ(header(Format::csv), "NAME,QTY,DAY,OK\n");
  EXPECT_EQ(header(Format::tsv, true), "_deleted\tNAME\tQTY\tDAY\tOK\n");
  EXPECT_EQ(header(Format::jsonl), "");

  // A record cut short reads its missing bytes as blanks; no byte past it is read.
  const std::vector<unsigned char> cut = {' ', 'A', 'l', ' ', ' ', ' ', ' ', ' ', '7'};
  exporter::prepare(J, tb, exporter::Settings{});
  EXPECT_EQ(exporter::recordLine(J, cut.data(), cut.size()), "Al,7,,\n");

  exporter::Settings crlf;
  crlf.crlf = true;
  exporter::prepare(J, tb, crlf);
  EXPECT_EQ(exporter::headerLine(J), "NAME,QTY,DAY,OK\r\n");
  EXPECT_EQ(exporter::recordLine(J, reinterpret_cast<const unsigned char*>(live.data()), live.size()),
            "Lee,12,1965-03-04,true\r\n");
}

// The binary types as the record view decodes them: numbers as numbers, the
// rest as text, an empty value empty (null); a .NULL. bit gives null.
TEST(ExportValues, DecodedTypesAndNullFlags) {
  memo::closeMemoFile(tb.memo);
  const struct {
    char type;
    uint8_t decimals;
    std::string bytes;
    std::string csv;
    std::string json;
  } cases[] = {
      {'I', 0, std::string("\x2A\0\0\0", 4), "42", "42"},
      {'I', 0, "\xFF\xFF\xFF\xFF", "-1", "-1"},
      {'Y', 0, std::string("\x4E\x61\xBC\0\0\0\0\0", 8), "1234.5678", "1234.5678"},
      // B and O: the shortest text that reads back as the same double, whatever the decimals.
      {'B', 2, std::string("\0\0\0\0\0\0\xF8\x3F", 8), "1.5", "1.5"},
      {'B', 2, std::string("\x6E\x86\x1B\xF0\xF9\x21\x09\x40", 8), "3.14159", "3.14159"},
      {'B', 0, std::string("\x9C\x75\x00\x88\x3C\xE4\x37\x7E", 8), "1e+300", "1e+300"},
      {'B', 4, std::string("\x9A\x99\x99\x99\x99\x99\xB9\x3F", 8), "0.1", "0.1"},
      // T: ISO 8601, milliseconds only when they are not zero.
      {'T', 0, std::string("\x59\x68\x25\0\x40\x77\x1B\0", 8), "2000-01-01T00:30:00", "\"2000-01-01T00:30:00\""},
      {'T', 0, std::string("\x14\x85\x25\x00\x1B\x40\x5D\x04", 8), "2020-02-20T20:20:20.123", "\"2020-02-20T20:20:20.123\""},
      {'T', 0, std::string(8, '\0'), "\"\"", "null"},
      {'Q', 0, "\x0A\x1B", "0A1B", "\"0A1B\""},
      // A memo block without a memo file: empty.
      {'G', 0, std::string("\x05\0\0\0", 4), "\"\"", "null"},
      {'X', 0, "xyz", "\"\"", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.type));
    useFields({{"V", static_cast<uint8_t>(c.type), static_cast<uint8_t>(c.bytes.size()), c.decimals}}, 0x30);
    EXPECT_EQ(line(Format::csv, " " + c.bytes), c.csv + "\n");
    EXPECT_EQ(line(Format::jsonl, " " + c.bytes), "{\"V\":" + c.json + "}\n");
  }

  table::FieldDesc nullable{"N", 'N', 3, 0};
  nullable.fieldFlags = values::nullableFlag;
  useFields({nullable, {"C", 'C', 2, 0}, {"_NullFlags", '0', 1, 0}}, 0x30);
  EXPECT_EQ(line(Format::jsonl, "   7ab\x01"), "{\"N\":null,\"C\":\"ab\",\"_NullFlags\":\"01\"}\n");
  EXPECT_EQ(line(Format::csv, std::string("   7ab\0", 7)), "7,ab,00\n");

  useFields({});
  EXPECT_EQ(line(Format::jsonl, " "), "{}\n");
  EXPECT_EQ(line(Format::csv, " "), "\n");
}

// Memo text is written whole, in every format, also past one piece of reading;
// a field without a memo is an empty text, one that cannot be read empty (null).
TEST(ExportValues, MemoTextWhole) {
  const std::string longText = std::string(100000, 'a') + "\"end\"\r\n";
  const testmemo::MemoImage image =
      testmemo::makeDbt4({{"first, \"quoted\"\r\nsecond line"}, {longText}, {"tab\there"}});
  memo::openMemoFile(tb.memo, testdbf::writeFile("export-memo.dbt", image.bytes), 0x8B);
  useFields({{"NOTES", 'M', 10, 0}}, 0x8B);
  const std::string first = " " + testmemo::digits(image.blocks[0]);
  const std::string second = " " + testmemo::digits(image.blocks[1]);
  const std::string third = " " + testmemo::digits(image.blocks[2]);
  EXPECT_EQ(line(Format::csv, first), "\"first, \"\"quoted\"\"\r\nsecond line\"\n");
  EXPECT_EQ(line(Format::tsv, first), "first, \"quoted\"\\r\\nsecond line\n");
  EXPECT_EQ(line(Format::jsonl, first), "{\"NOTES\":\"first, \\\"quoted\\\"\\r\\nsecond line\"}\n");
  EXPECT_EQ(line(Format::csv, third), "tab\there\n");
  EXPECT_EQ(line(Format::csv, second), "\"" + std::string(100000, 'a') + "\"\"end\"\"\r\n\"\n");
  EXPECT_EQ(line(Format::jsonl, second), "{\"NOTES\":\"" + std::string(100000, 'a') + "\\\"end\\\"\\r\\n\"}\n");
  EXPECT_EQ(line(Format::jsonl, " " + std::string(10, ' ')), "{\"NOTES\":\"\"}\n");
  // A memo that is not there, or a memo file that is missing: empty, and counted.
  EXPECT_EQ(line(Format::jsonl, " " + testmemo::digits(999999)), "{\"NOTES\":null}\n");
  EXPECT_EQ(exporter::memosUnread(J), 1);
  memo::closeMemoFile(tb.memo);
  EXPECT_EQ(line(Format::csv, first), "\"\"\n");
  EXPECT_EQ(line(Format::tsv, first), "\n");
  EXPECT_EQ(line(Format::jsonl, first), "{\"NOTES\":null}\n");
  EXPECT_EQ(exporter::memosUnread(J), 1);
}

// A memo past the limit ends with the cut notice: a FoxPro one stored as longer,
// and a dBASE III one with no 0x1A before the limit.
// The 16 MiB bound is the memo window's: the export streams the whole text.
TEST(ExportValues, AMemoPastSixteenMiBIsExportedWhole) {
  struct Case {
    const char* memoName;
    uint8_t version;
    std::string field;  // the NOTES field's bytes, pointing to the memo
  } cases[] = {
      {"export-big.fpt", 0x30, testmemo::binary(8)},  // the block after the 512-byte header
      {"export-big3.dbt", 0x83, testmemo::digits(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memoName);
    ASSERT_NE(testmemo::writeLongMemoTable("export-big.dbf", c.memoName, "start",
                                           static_cast<uint32_t>(memo::maxMemoText + 10)),
              "");
    memo::openMemoFile(tb.memo, testdbf::tempDir() + "/" + c.memoName, c.version);
    useFields({{"NOTES", 'M', static_cast<uint8_t>(c.field.size()), 0}}, c.version);
    const std::string out = line(Format::tsv, " " + c.field);
    ASSERT_EQ(out.size(), static_cast<size_t>(memo::maxMemoText) + 10 + 1);  // one byte a NUL, the line end
    EXPECT_EQ(out.substr(0, 5), "start");
    EXPECT_EQ(out.find(memo::cutNotice), std::string::npos);
    EXPECT_EQ(out.back(), '\n');
  }
  memo::closeMemoFile(tb.memo);
}

TEST(ExportNames, EmptyDuplicatedAndAwkwardNamesStayValid) {
  useFields({{"NAME", 'C', 1, 0},
             {"name", 'C', 1, 0},
             {"NAME_2", 'C', 1, 0},
             {"", 'C', 1, 0},
             {"A,\"B\"", 'C', 1, 0},
             {"T\x01\n", 'C', 1, 0},
             {"_DELETED", 'C', 1, 0},
             {"\x81", 'C', 1, 0}});
  EXPECT_EQ(header(Format::csv),
            "NAME,name_2,NAME_2_2,FIELD4,\"A,\"\"B\"\"\",\"T\x01\n\",_DELETED,\xC3\xBC\n");
  EXPECT_EQ(header(Format::csv, true),
            "_deleted,NAME,name_2,NAME_2_2,FIELD4,\"A,\"\"B\"\"\",\"T\x01\n\",_DELETED_2,\xC3\xBC\n");
  EXPECT_EQ(header(Format::tsv), "NAME\tname_2\tNAME_2_2\tFIELD4\tA,\"B\"\tT\x01\\n\t_DELETED\t\xC3\xBC\n");
  EXPECT_EQ(line(Format::jsonl, " abcdefgh"),
            "{\"NAME\":\"a\",\"name_2\":\"b\",\"NAME_2_2\":\"c\",\"FIELD4\":\"d\",\"A,\\\"B\\\"\":\"e\","
            "\"T\\u0001\\n\":\"f\",\"_DELETED\":\"g\",\"\xC3\xBC\":\"h\"}\n");

  // As many equal names as a header holds (a damaged one, say) are numbered in
  // one pass, each from where the one before stopped.
  useFields(std::vector<table::FieldDesc>(table::maxFields, table::FieldDesc{"N", 'C', 1, 0}));
  const std::string many = header(Format::csv);
  EXPECT_EQ(many.substr(0, 8), "N,N_2,N_");
  EXPECT_EQ(many.substr(many.size() - 8), ",N_2047\n");
}

// Names that differ as stored but decode to one text still get their suffix:
// in UTF-8 a lone 0x80 is its 437 glyph, the same "Ç" as C3 87.
TEST(ExportNames, NamesEqualOnlyAfterDecodingAreMadeUnique) {
  std::string error;
  ASSERT_TRUE(codepage::select("utf-8", error)) << error;
  useFields({{"\x80", 'C', 1, 0}, {"\xC3\x87", 'C', 1, 0}, {"\xC3\xA7", 'C', 1, 0}});
  EXPECT_EQ(line(Format::jsonl, " 123"), "{\"\xC3\x87\":\"1\",\"\xC3\x87_2\":\"2\",\"\xC3\xA7\":\"3\"}\n");
  EXPECT_EQ(header(Format::csv), "\xC3\x87,\xC3\x87_2,\xC3\xA7\n");
  ASSERT_TRUE(codepage::select("437", error)) << error;
}

// A table in a multi-byte code page: its characters whole, a byte that starts
// none as its code page 437 glyph; memo text read in pieces never cuts one.
TEST(ExportValues, MultiByteCodePages) {
  std::string error;
  ASSERT_TRUE(codepage::select("utf-8", error)) << error;
  useFields({{"\xCE\xB7", 'C', 12, 0}});
  EXPECT_EQ(header(Format::csv), "\xCE\xB7\n");
  EXPECT_EQ(line(Format::csv, " \xCE\xB7\xCE\xB5,\xFF\xCE"), "\"\xCE\xB7\xCE\xB5,\xC2\xA0\xE2\x95\xAC\"\n");

  std::string text;
  for (int i = 0; i < 40000; ++i) text += "\xC3\xA9";
  const testmemo::MemoImage image = testmemo::makeDbt4({{"x" + text}});
  memo::openMemoFile(tb.memo, testdbf::writeFile("export-utf8.dbt", image.bytes), 0x8B);
  useFields({{"NOTES", 'M', 10, 0}}, 0x8B);
  EXPECT_EQ(line(Format::tsv, " " + testmemo::digits(image.blocks[0])), "x" + text + "\n");
  memo::closeMemoFile(tb.memo);
  ASSERT_TRUE(codepage::select("437", error)) << error;
}

// For a terminal no control byte of the table is written raw: each becomes its
// glyph, except where the format escapes it anyway.
TEST(ExportValues, ForATerminalControlBytesAreGlyphs) {
  useFields({{"N\x1b", 'C', 5, 0}});
  const std::string record = " a\x1b\n\x07\t";
  EXPECT_EQ(line(Format::csv, record, true), "a\xE2\x86\x90\xE2\x97\x99\xE2\x80\xA2\xE2\x97\x8B\n");
  EXPECT_EQ(line(Format::tsv, record, true), "a\xE2\x86\x90\\n\xE2\x80\xA2\\t\n");
  EXPECT_EQ(line(Format::jsonl, record, true), "{\"N\\u001b\":\"a\\u001b\\n\\u0007\\t\"}\n");
  exporter::Settings s;
  s.forTerminal = true;
  exporter::prepare(J, tb, s);
  EXPECT_EQ(exporter::headerLine(J), "N\xE2\x86\x90\n");
}

// The streamed output is the header and the lines, in blocks; a write that
// fails is remembered and stops everything after it.
TEST(ExportOutput, StreamsLinesAndReportsAFullDevice) {
  useFields({{"A", 'C', 3, 0}});
  const std::string path = testdbf::freshPath("export-out");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  exporter::prepare(J, tb, exporter::Settings{});
  exporter::startOutput(J, out);
  EXPECT_TRUE(exporter::writeHeader(J));
  const unsigned char record[] = {' ', 'x', 'y', 'z'};
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(exporter::writeRecord(J, record, sizeof record));
  EXPECT_TRUE(exporter::finishOutput(J));
  std::fclose(out);
  std::string expected = "A\n";
  for (int i = 0; i < 100000; ++i) expected += "xyz\n";
  EXPECT_EQ(testdbf::readFile(path), expected);

  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  exporter::prepare(J, tb, exporter::Settings{});
  exporter::startOutput(J, full);
  exporter::writeHeader(J);
  bool ok = true;
  for (int i = 0; i < 100000 && ok; ++i) ok = exporter::writeRecord(J, record, sizeof record);
  EXPECT_FALSE(ok && exporter::finishOutput(J));
  EXPECT_EQ(exporter::writeError(J), ENOSPC);
  std::fclose(full);
}

}  // namespace

namespace {

// A table of `count` records in several blocks of the walk, every tenth deleted.
std::string writeWalkTable(const std::string& name, int count) {
  std::vector<std::string> records;
  std::vector<bool> deleted;
  for (int i = 0; i < count; ++i) {
    records.push_back("name " + std::to_string(i) + std::string(20, ' ').substr(0, 20 - std::to_string(i).size()) +
                      std::to_string(i * 7 % 1000));
    deleted.push_back(i % 10 == 3);
  }
  return testdbf::writeFile(name, testdbf::makeTable({{"NAME", 'C', 25}, {"N", 'N', 5}}, records, deleted));
}

// The lines a naive walk gives: recordLine for every record of the range.
std::string naiveLines(const std::string& image, int32_t first, int32_t last, bool keepDeleted) {
  std::string out;
  const table::TableInfo& t = tb.tableInfo();
  for (int32_t r = first; r <= last; ++r) {
    const auto* record = reinterpret_cast<const unsigned char*>(image.data()) + t.headerLength +
                         static_cast<size_t>(r - 1) * t.recordLength;
    if (!keepDeleted && record[0] == '*') continue;
    out += exporter::recordLine(J, record, t.recordLength);
  }
  return out;
}

}  // namespace

// The walk over a range gives the naive walk's lines in order, with any number
// of workers, and counts what it wrote; also when the pool has fewer threads
// than asked for, or none (the calling thread formats every block then).
TEST(ExportWalk, RangesInOrderWithAnyNumberOfWorkers) {
  const std::string path = writeWalkTable("walk.dbf", 40000);  // 31 bytes a record: 5 blocks
  const std::string image = testdbf::readFile(path);
  table::readTableHeader(tb, path);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  const struct {
    int32_t first, last;
    bool keepDeleted;
  } ranges[] = {{1, 40000, false}, {1, 40000, true}, {9000, 31234, false}, {7, 7, false}, {4, 4, false}};
  const struct {
    int poolSize, workers;
  } ways[] = {{8, 1}, {8, 2}, {8, 3}, {8, 8}, {2, 8}, {0, 8}};
  for (const auto& range : ranges) {
    for (const auto& [poolSize, workers] : ways) {
      SCOPED_TRACE(std::to_string(range.first) + "-" + std::to_string(range.last) + " workers " +
                   std::to_string(workers) + " of a pool of " + std::to_string(poolSize));
      pool::Pool threads(poolSize);
      exporter::Settings s;
      s.format = Format::jsonl;
      exporter::prepare(J, tb, s);
      const std::string expected = naiveLines(image, range.first, range.last, range.keepDeleted);
      const std::string outPath = testdbf::freshPath("walk-out");
      std::FILE* out = std::fopen(outPath.c_str(), "wb");
      exporter::startOutput(J, out);
      int64_t written = -1;
      EXPECT_TRUE(exporter::writeRange(J, range.first, range.last, range.keepDeleted, &threads, workers, written));
      EXPECT_TRUE(exporter::finishOutput(J));
      std::fclose(out);
      EXPECT_TRUE(testdbf::readFile(outPath) == expected);
      EXPECT_EQ(written, static_cast<int64_t>(std::count(expected.begin(), expected.end(), '\n')));
    }
  }
  table::closeTable(tb);
}

// A list of records (a sorted or filtered order) walked on the pool gives the
// lines of its records one by one, in the list's order, with any number of
// workers; deleted ones only when kept.
TEST(ExportWalk, ListedRecordsInTheirOrderWithAnyNumberOfWorkers) {
  const std::string path = writeWalkTable("walklist.dbf", 40000);
  const std::string image = testdbf::readFile(path);
  table::readTableHeader(tb, path);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  std::vector<uint32_t> shuffled;
  for (uint32_t i = 0; i < 40000; ++i) shuffled.push_back(i * 7919 % 40000 + 1);
  const std::vector<uint32_t> lists[] = {shuffled, {40000, 1, 1, 17, 39999}, {5}};
  for (const std::vector<uint32_t>& list : lists) {
    for (const bool keepDeleted : {false, true}) {
      exporter::Settings s;
      s.format = Format::csv;
      exporter::prepare(J, tb, s);
      std::string expected;
      for (const uint32_t r : list) expected += naiveLines(image, static_cast<int32_t>(r), static_cast<int32_t>(r), keepDeleted);
      for (const auto& [poolSize, workers] : {std::pair{8, 1}, {8, 3}, {8, 8}, {0, 8}}) {
        SCOPED_TRACE(std::to_string(list.size()) + " rows, workers " + std::to_string(workers) + " of a pool of " +
                     std::to_string(poolSize));
        pool::Pool threads(poolSize);
        exporter::prepare(J, tb, s);
        const std::string outPath = testdbf::freshPath("walklist-out");
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        exporter::startOutput(J, out);
        int64_t written = -1;
        EXPECT_TRUE(exporter::writeRows(J, list.data(), static_cast<int64_t>(list.size()), keepDeleted, &threads, workers,
                                        written));
        EXPECT_TRUE(exporter::finishOutput(J));
        std::fclose(out);
        EXPECT_TRUE(testdbf::readFile(outPath) == expected);
        EXPECT_EQ(written, static_cast<int64_t>(std::count(expected.begin(), expected.end(), '\n')));
      }
    }
  }
  table::closeTable(tb);
}

// Workers read memo text too: a memo table walked on the pool gives the lines of
// the walk alone, also when a block's memos pass what a worker holds (the
// writer makes that block again and streams it).
TEST(ExportWalk, MemoTablesOnTheWorkersGiveTheLinesOfOneThread) {
  std::vector<testmemo::MemoSpec> memos;
  for (int i = 0; i < 50; ++i) memos.push_back({"memo " + std::to_string(i) + std::string(i, 'x')});
  memos.push_back({std::string(3 << 20, 'L')});  // two of these in one block pass 4 MiB
  const testmemo::MemoImage image = testmemo::makeDbt4(memos);
  std::vector<std::string> records;
  for (int r = 0; r < 30000; ++r) {
    const size_t m = r >= 20000 && r < 20003 ? memos.size() - 1 : static_cast<size_t>(r % 50);
    records.push_back("name" + std::to_string(r) + std::string(12 - std::to_string(r).size(), ' ') +
                      testmemo::digits(image.blocks[m]));
  }
  std::string table = testdbf::makeTable({{"NAME", 'C', 16}, {"NOTES", 'M', 10}}, records);
  table[0] = static_cast<char>(0x8B);  // dBASE IV with memo
  testdbf::writeFile("walkmemo.dbt", image.bytes);
  const std::string path = testdbf::writeFile("walkmemo.dbf", table);
  table::readTableHeader(tb, path);
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  ASSERT_EQ(tb.memo.state, memo::FileState::open);
  std::string lines[2];
  for (int k = 0; k < 2; ++k) {
    pool::Pool threads(k == 0 ? 0 : 4);
    exporter::Settings s;
    s.format = Format::csv;
    exporter::prepare(J, tb, s);
    const std::string outPath = testdbf::freshPath("walkmemo-out");
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    exporter::startOutput(J, out);
    int64_t written = -1;
    EXPECT_TRUE(exporter::writeRange(J, 1, 30000, false, &threads, k == 0 ? 1 : 4, written));
    EXPECT_TRUE(exporter::finishOutput(J));
    std::fclose(out);
    EXPECT_EQ(written, 30000);
    lines[k] = testdbf::readFile(outPath);
  }
  EXPECT_GT(lines[0].size(), size_t{9} << 20);
  EXPECT_TRUE(lines[1] == lines[0]);
  table::closeTable(tb);
}

TEST(ExportWalkDeathTest, ATableThatShrinksIsAReadError) {
  const std::string path = writeWalkTable("walk-shrink.dbf", 40000);
  table::readTableHeader(tb, path);
  tb.path = path;
  table::openTable(tb, state::screen().screenRows, state::screen().screenColumns);
  ASSERT_EQ(::truncate(path.c_str(), 600000), 0);
  exporter::prepare(J, tb, exporter::Settings{});
  EXPECT_EXIT(
      {
        files::setFatalStatus(5);
        exporter::startOutput(J, stdout);
        int64_t written = 0;
        pool::Pool threads(4);
        exporter::writeRange(J, 1, 40000, false, &threads, 4, written);
      },
      ::testing::ExitedWithCode(5), "walk-shrink.dbf: Input/output error \\(error 5\\)");
  const std::vector<uint32_t> list = {3, 39000, 2};  // a record past the end, read where the file ends
  EXPECT_EXIT(
      {
        files::setFatalStatus(5);
        exporter::startOutput(J, stdout);
        int64_t written = 0;
        pool::Pool threads(4);
        exporter::writeRows(J, list.data(), 3, false, &threads, 4, written);
      },
      ::testing::ExitedWithCode(5), "walk-shrink.dbf: Input/output error \\(error 5\\)");
  table::closeTable(tb);
}
