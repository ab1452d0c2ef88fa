/*
 * These tests build memo file images in memory, write them to a temporary directory, open them
 * into one shared table and compare the text that comes out with what went in. The path is always
 * the same: opening fills `tb.memo`, a field's raw bytes are then located to a memo with a status,
 * and the memo is read, sized, checked for being cut or shown as a value. A memo must therefore be
 * located after its file is opened. The cases cover the dBASE III, dBASE IV and FoxPro layouts,
 * damaged and shrinking files, the text limit, previews and file lookup. The code page is global
 * state too, and the test that changes it sets it to 437 afterwards.
 */
#include "table/memo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/dbf.h"
#include "support/memo.h"
#include "table/table.h"

namespace {

// Shared by the tests, which use just its memo part. Those that open a file close it as their last
// use of the table, so a later test starts with the file absent; a failed ASSERT returns early and
// skips that.
table::Table tb;  // the table under test

using memo::Status;
using testmemo::MemoImage;
using testmemo::MemoSpec;

// The memo's whole text, read in pieces of `piece` bytes as a streaming reader does.
std::string wholeText(const memo::Memo& m, size_t piece = 7) {
  // The text gathered so far also gives the next read position, so a piece repeated or skipped
  // would show up in the comparison.
  std::string out;
  std::vector<unsigned char> buf(piece);
  for (;;) {
    const size_t n = memo::readMemo(m, static_cast<int64_t>(out.size()), buf.data(), piece);
    out.append(reinterpret_cast<const char*>(buf.data()), n);
    // A short read is the end, so readMemo must fill the piece whenever more text remains. With
    // pieces of 7, 16 bytes arrive as 7, 7 and 2; 14 bytes need a third read that returns 0. A
    // memo that is not ok must return 0 at once, giving an empty text.
    if (n < piece) return out;
  }
}

// Takes the field as it lies in the record, either digits or a 4-byte binary number, and looks it
// up in whatever file `tb.memo` holds now. The type matters because a block of the wrong kind is
// refused for an M field.
memo::Memo locate(const std::string& field, uint8_t type = 'M') {
  return memo::locateMemo(tb.memo, reinterpret_cast<const unsigned char*>(field.data()), field.size(), type);
}

// Writes `image` as a memo file named `name` and opens it for a table of `version`.
void openImage(const std::string& image, const std::string& name, uint8_t version) {
  // Callers open one image after another without closing in between, so opening has to replace the
  // file and the settings of the one before.
  memo::openMemoFile(tb.memo, testdbf::writeFile(name, image), version);
}

// The control bytes, the soft return and 0xFF must come through unchanged. None of the texts holds
// 0x1A or 0x1F, which would end a dBASE III or dBASE IV memo early. The empty text must be located
// as ok with size 0, which differs from a field that has no memo.
const std::vector<MemoSpec> texts = {
    {"This is a memo for record no one"},
    {std::string("Line one\r\nLine two\tand a tab\x8D\nsoft return, bytes \x01\x1B\xFF")},
    {""},
    {std::string(1500, 'x') + "end"},  // spans blocks
};

TEST(Memo, ReadsEveryFormatWhole) {
  struct Case {
    const char* what;
    MemoImage image;
    const char* name;
    uint8_t version;
    bool binaryField;  // block numbers as 4-byte little-endian numbers
    // The version byte alone does not settle this: the 1024-byte case passes 0x03 and still
    // expects dBASE IV.
    memo::Format format;
    // The size in use after opening, not always the stored one: a dBASE IV header with size 0
    // falls back to 512. With FoxPro blocks of 1 byte, a block number is simply a byte offset.
    uint32_t blockSize;
  } cases[] = {
      {"dBASE III", testmemo::makeDbt3(texts), "t3.dbt", 0x83, false, memo::Format::dbase3, 512},
      {"dBASE IV", testmemo::makeDbt4(texts), "t4.dbt", 0x8B, false, memo::Format::dbase4, 512},
      {"dBASE IV, size 0", testmemo::makeDbt4(texts, 0), "t40.dbt", 0x8B, false,
       memo::Format::dbase4, 512},
      {"dBASE IV, 1024", testmemo::makeDbt4(texts, 1024), "t41.DBT", 0x03, false,
       memo::Format::dbase4, 1024},
      {"FoxPro 2", testmemo::makeFpt(texts), "f2.fpt", 0xF5, false, memo::Format::foxpro, 64},
      {"Visual FoxPro", testmemo::makeFpt(texts, 32), "vfp.FPT", 0x30, true,
       memo::Format::foxpro, 32},
      {"FoxPro, 1-byte blocks", testmemo::makeFpt(texts, 1), "f1.fpt", 0xF5, false,
       memo::Format::foxpro, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openImage(c.image.bytes, c.name, c.version);
    EXPECT_EQ(tb.memo.state, memo::FileState::open);
    EXPECT_EQ(tb.memo.format, c.format);
    EXPECT_EQ(tb.memo.blockSize, c.blockSize);
    for (size_t i = 0; i < texts.size(); ++i) {
      const uint32_t b = c.image.blocks[i];
      const memo::Memo m = locate(c.binaryField ? testmemo::binary(b) : testmemo::digits(b));
      ASSERT_EQ(m.status, Status::ok) << "memo " << i;
      EXPECT_EQ(wholeText(m), texts[i].data) << "memo " << i;
      // A piece larger than any of the texts takes the other path through the loop, one short read
      // instead of many full ones.
      EXPECT_EQ(wholeText(m, 65536), texts[i].data) << "memo " << i;
      EXPECT_EQ(memo::memoSize(m), static_cast<int64_t>(texts[i].data.size()));
      EXPECT_FALSE(memo::memoCut(m, memo::memoSize(m)));
    }
  }
  // With the file closed, a valid block number gives noFile rather than unreadable, so a missing
  // memo file can be told from a damaged one.
  memo::closeMemoFile(tb.memo);
  EXPECT_EQ(tb.memo.state, memo::FileState::absent);
  EXPECT_EQ(locate(testmemo::digits(1)).status, Status::noFile);
}

TEST(Memo, BlankAndZeroBlockNumbersAreNoMemo) {
  openImage(testmemo::makeDbt3(texts).bytes, "blank.dbt", 0x83);
  // Both field widths are tried, 10 digits and 4 binary bytes. Four blanks taken as a binary
  // number would be block 0x20202020, so they have to be recognised as blank instead of being
  // looked up past the end of the file.
  for (const std::string& field : {std::string(10, ' '), std::string(10, '\0'), std::string("0000000000"),
                                  std::string("         0"), std::string(4, '\0'), std::string(4, ' ')})
    EXPECT_EQ(locate(field).status, Status::none) << "[" << field << "]";
  EXPECT_EQ(locate(" 1        ").status, Status::ok);  // blanks on both sides
  memo::closeMemoFile(tb.memo);
}

TEST(Memo, FindsTheMemoFileInAnyCase) {
  const std::string dir = testdbf::tempDir() + "/find";
  ::mkdir(dir.c_str(), 0755);
  const std::string base = dir + "/";
  testdbf::writeFile("find/afox5.FPT", "x");
  // This name and the next differ in case alone, so the test needs a file system that keeps them
  // apart. A table finds the one whose case matches its own: cust.dbf gets cust.dbt and Cust.DBF
  // gets Cust.DBT.
  testdbf::writeFile("find/cust.dbt", "x");
  testdbf::writeFile("find/Cust.DBT", "x");
  testdbf::writeFile("find/both.dbt", "x");
  testdbf::writeFile("find/both.fpt", "x");
  testdbf::writeFile("find/other.txt", "x");
  ::mkdir((dir + "/dir.dbt").c_str(), 0755);
  struct Case {
    const char* table;
    // Empty when no memo file is to be found. With both kinds present the .fpt wins over the .dbt,
    // and a table name without an extension still finds its memo file.
    const char* memo;
  } cases[] = {
      {"afox5.dbf", "afox5.FPT"}, {"AFOX5.DBF", "afox5.FPT"}, {"cust.dbf", "cust.dbt"},
      {"Cust.DBF", "Cust.DBT"},   {"both.dbf", "both.fpt"},   {"other.dbf", ""},
      {"none.dbf", ""},           {"dir.dbf", "dir.dbt"},     {"cust", "cust.dbt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(memo::findMemoFile(base + c.table), *c.memo ? base + c.memo : std::string()) << c.table;

  // A directory where the memo file should be is a memo file that cannot be read.
  memo::openMemoForTable(tb.memo, base + "dir.dbf", 0x83);
  EXPECT_EQ(tb.memo.state, memo::FileState::unreadable);
  EXPECT_EQ(locate(testmemo::digits(1)).status, Status::unreadable);
  // A blank field needs no file, so it stays "no memo" even when the file cannot be read.
  EXPECT_EQ(locate(std::string(10, ' ')).status, Status::none);
  memo::openMemoForTable(tb.memo, base + "none.dbf", 0x83);
  // Opening for a table without a memo file must also clear the unreadable state left by the one
  // before.
  EXPECT_EQ(tb.memo.state, memo::FileState::absent);
  memo::closeMemoFile(tb.memo);
}

// One damaged memo file: the image, a change to it, the field and what comes out.
struct Damage {
  const char* what;
  MemoImage image;
  const char* name;
  uint8_t version;
  size_t offset;       // where to write `bytes`; npos: cut the file to `cutTo`
  std::string bytes;   // what to write there
  size_t cutTo;        // the file's new size when offset is npos
  std::string field;   // the field's bytes
  uint8_t fieldType;   // its type
  Status status;       // what locateMemo says
  std::string text;    // the text read whole when ok
};

// As an offset npos can never be a real position in an image, so it is free to mean "cut the
// file".
constexpr size_t cut = std::string::npos;

TEST(Memo, DamagedFilesGiveUnreadableOrTheTextToTheirEnd) {
  // The header fills bytes 0 to 511, block 1 starts at 512 and block 2 at 1024. Cutting at 512 +
  // 512 + 3 thus leaves "bet" of "beta". This format stores no length, so a memo whose end mark is
  // gone runs to the end of the file.
  const MemoImage d3 = testmemo::makeDbt3({{"alpha"}, {"beta"}});
  const MemoImage d4 = testmemo::makeDbt4({{"alpha"}, {"beta"}});
  // The third memo has block type 0, a picture: a P field may read it, an M field may not.
  const MemoImage fp = testmemo::makeFpt({{"alpha"}, {"beta"}, {"GIF89a", 0}});
  // A FoxPro block holds a 4-byte type, a 4-byte length and then the text, so f0 + 4 is the length
  // and f0 + 8 the first character. The length counts the text alone, so 0 is a valid empty memo,
  // while one that reaches past the file's end makes the memo unreadable instead of shortened.
  const size_t f0 = fp.offsets[0], f1 = fp.offsets[1];
  // In a dBASE IV block the length at d40 + 4 includes the 8 bytes of mark and length before the
  // text. A stored 8 is therefore an empty memo, and 0 is impossible and unreadable. A 0x1F at d40
  // + 8 + 3 ends "alpha" after "alp".
  const size_t d40 = d4.offsets[0];
  const std::string b1 = testmemo::digits(1), b2 = testmemo::digits(2);
  const std::string fb0 = testmemo::digits(fp.blocks[0]), fb2 = testmemo::digits(fp.blocks[2]);
  // Four equal bytes read the same in either byte order, so this one value serves the FoxPro and
  // the dBASE IV length cases.
  const std::string be = std::string("\xFF\xFF\xFF\xFF", 4);
  // FoxPro stores its numbers high byte first and dBASE IV low byte first, hence two helpers.
  auto be32 = [](uint32_t v) {
    std::string s(4, '\0');
    testmemo::putBigEndian32(s, 0, v);
    return s;
  };
  auto le32 = [](uint32_t v) {
    std::string s(4, '\0');
    testdbf::putU32(s, 0, v);
    return s;
  };
  // Block numbers are multiplied by the block size to give a byte position, which must lie past
  // the header and inside the file. Block 7 of 64 bytes is byte 448, still in the 512-byte header,
  // so it is refused; with 1-byte blocks, number 8 is refused for the same reason, while the
  // number f0 lands right on the first memo.
  const Damage cases[] = {
      // The file itself.
      {"empty .dbt", d3, "e.dbt", 0x83, cut, "", 0, b1, 'M', Status::unreadable, ""},
      {"empty .fpt", fp, "e.fpt", 0x30, cut, "", 0, fb0, 'M', Status::unreadable, ""},
      {"header only", d4, "h.dbt", 0x8B, cut, "", 512, b1, 'M', Status::unreadable, ""},
      // Block sizes in the header.
      {"fpt block size 0", fp, "bs0.fpt", 0x30, 6, std::string(2, '\0'), 0, fb0, 'M',
       Status::unreadable, ""},
      {"fpt block size 1", fp, "bs1.fpt", 0x30, 6, std::string("\0\1", 2), 0,
       testmemo::digits(static_cast<uint32_t>(f0)), 'M', Status::ok, "alpha"},
      {"fpt block size 1, into the header", fp, "bs1h.fpt", 0x30, 6, std::string("\0\1", 2), 0,
       testmemo::digits(8), 'M', Status::unreadable, ""},
      {"fpt block size 65535", fp, "bsmax.fpt", 0x30, 6, "\xFF\xFF", 0, fb0, 'M',
       Status::unreadable, ""},
      {"dbt block size 1", d4, "d1.dbt", 0x8B, 20, std::string("\1\0", 2), 0, b1, 'M',
       Status::unreadable, ""},
      {"dbt block size 65535", d4, "dmax.dbt", 0x8B, 20, "\xFF\xFF", 0, b1, 'M',
       Status::unreadable, ""},
      // Block numbers.
      {"not digits", d3, "nd.dbt", 0x83, 0, "", 0, "     1a   ", 'M', Status::unreadable, ""},
      {"negative", d3, "neg.dbt", 0x83, 0, "", 0, "        -1", 'M', Status::unreadable, ""},
      {"past the end", d3, "pe.dbt", 0x83, 0, "", 0, "9999999999", 'M', Status::unreadable, ""},
      {"many digits", d3, "md.dbt", 0x83, 0, "", 0, std::string(30, '9'), 'M',
       Status::unreadable, ""},
      {"binary past the end", fp, "bpe.fpt", 0x30, 0, "", 0, "\xFF\xFF\xFF\x7F", 'M',
       Status::unreadable, ""},
      {"into the header", fp, "ih.fpt", 0x30, 0, "", 0, testmemo::digits(7), 'M',
       Status::unreadable, ""},
      // Lengths.
      {"fpt length 0", fp, "l0.fpt", 0x30, f0 + 4, be32(0), 0, fb0, 'M', Status::ok, ""},
      {"fpt length past the end", fp, "lpe.fpt", 0x30, f1 + 4, be32(1000), 0,
       testmemo::digits(fp.blocks[1]), 'M', Status::unreadable, ""},
      {"fpt length 4 GiB", fp, "l4g.fpt", 0x30, f0 + 4, be, 0, fb0, 'M', Status::unreadable, ""},
      {"dbt length 0", d4, "dl0.dbt", 0x8B, d40 + 4, le32(0), 0, b1, 'M', Status::unreadable, ""},
      {"dbt length 8", d4, "dl8.dbt", 0x8B, d40 + 4, le32(8), 0, b1, 'M', Status::ok, ""},
      {"dbt length 4 GiB", d4, "dl4g.dbt", 0x8B, d40 + 4, be, 0, b1, 'M', Status::unreadable, ""},
      {"dbt 0x1F ends it", d4, "d1f.dbt", 0x8B, d40 + 8 + 3, "\x1F", 0, b1, 'M', Status::ok, "alp"},
      // Blocks of another kind.
      {"dbt without its mark", d4, "dnm.dbt", 0x8B, d40, "abcd", 0, b1, 'M', Status::unreadable, ""},
      {"fpt picture in an M field", fp, "pic.fpt", 0x30, 0, "", 0, fb2, 'M', Status::unreadable, ""},
      {"fpt picture in a P field", fp, "picp.fpt", 0x30, 0, "", 0, fb2, 'P', Status::ok, "GIF89a"},
      {"fpt type 7", fp, "t7.fpt", 0x30, f0, be32(7), 0, fb0, 'M', Status::unreadable, ""},
      // Ends that are missing.
      {"dBASE III without 0x1A", d3, "n1a.dbt", 0x83, cut, "", 512 + 512 + 3, b2, 'M', Status::ok,
       "bet"},
      {"dBASE III cut inside", d3, "c3.dbt", 0x83, cut, "", 512 + 3, b1, 'M', Status::ok, "alp"},
      {"fpt cut inside", fp, "cf.fpt", 0x30, cut, "", f0 + 8 + 2, fb0, 'M', Status::unreadable, ""},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = c.image.bytes;
    // Cases that are about the field write an empty string at offset 0, which leaves the image as
    // built. The others overwrite as many bytes as they supply, so the file keeps its size.
    if (c.offset == cut)
      image.resize(c.cutTo);
    else
      image.replace(c.offset, c.bytes.size(), c.bytes);
    openImage(image, c.name, c.version);
    const memo::Memo m = locate(c.field, c.fieldType);
    EXPECT_EQ(m.status, c.status);
    const std::string text = wholeText(m);
    EXPECT_EQ(text, c.text);
    // Text that ends early through damage does not count as cut; that is reserved for memos past
    // the size limit.
    EXPECT_FALSE(memo::memoCut(m, static_cast<int64_t>(text.size())));
  }
  memo::closeMemoFile(tb.memo);
}

TEST(Memo, AFileThatShrinksGivesTheTextUpToItsNewEnd) {
  const MemoImage fp = testmemo::makeFpt({{"0123456789abcdef"}});
  const std::string path = testdbf::writeFile("shrink.fpt", fp.bytes);
  memo::openMemoFile(tb.memo, path, 0x30);
  // Located while the file is whole, so the memo still expects 16 characters when the file shrinks
  // under it. Reading must go by the bytes that are really there.
  const memo::Memo m = locate(testmemo::binary(fp.blocks[0]));
  ASSERT_EQ(m.status, Status::ok);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(fp.offsets[0] + 8 + 5)), 0);
  EXPECT_EQ(wholeText(m), "01234");
  // Byte 100 lies before the memo's block, so nothing of it is left to read, and locating it anew
  // reports it unreadable.
  ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  EXPECT_EQ(wholeText(m), "");
  EXPECT_EQ(locate(testmemo::binary(fp.blocks[0])).status, Status::unreadable);
  memo::closeMemoFile(tb.memo);
}

TEST(Memo, ADbase3MemoIsCountedOnceWhileItsFileIsOpen) {
  const MemoImage d3 = testmemo::makeDbt3({{"GIF89a"}});
  const std::string path = testdbf::writeFile("count.dbt", d3.bytes);
  memo::openMemoFile(tb.memo, path, 0x83);
  const std::string field = testmemo::digits(d3.blocks[0]);
  // The format stores no length, so the size comes from searching for 0x1A. A G field shows that
  // size, which makes the count visible here.
  EXPECT_EQ(memo::shownValue(locate(field, 'G'), 'G', 8), "[GENERAL] 6 bytes");
  // A 0x1A written in place is not seen: the count is kept, not read again.
  std::string early = d3.bytes;
  // Puts the end mark after "GI", so a fresh count would give 2 instead of 6.
  early[d3.offsets[0] + 2] = '\x1A';
  testdbf::writeFile("count.dbt", early);
  EXPECT_EQ(memo::shownValue(locate(field, 'G'), 'G', 8), "[GENERAL] 6 bytes");
  // A file cut inside the memo gives another limit, and so a new count.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(d3.offsets[0] + 1)), 0);
  // One byte of the memo is left, so the kept count of 6 must not be used.
  EXPECT_EQ(memo::memoSize(locate(field, 'G')), 1);
  // Opened again, the file is counted afresh.
  testdbf::writeFile("count.dbt", early);
  memo::openMemoFile(tb.memo, path, 0x83);
  EXPECT_EQ(memo::shownValue(locate(field, 'G'), 'G', 8), "[GENERAL] 2 bytes");
  memo::closeMemoFile(tb.memo);
}

TEST(Memo, LongMemosAreCutAtTheLimit) {
  constexpr int64_t big = memo::maxMemoText + 4096;
  // A FoxPro memo whose stored length is past the limit, in a sparse file.
  MemoImage fp = testmemo::makeFpt({{"head"}});
  // The stored length goes past the limit, and the file is then extended to hold it; otherwise the
  // memo would be refused as reaching past the end.
  testmemo::putBigEndian32(fp.bytes, fp.offsets[0] + 4, static_cast<uint32_t>(big));
  const std::string fpt = testdbf::writeFile("big.fpt", fp.bytes);
  ASSERT_EQ(::truncate(fpt.c_str(), static_cast<off_t>(fp.offsets[0] + 8 + big)), 0);
  // A dBASE III memo with no 0x1A in a file past the limit, and one that ends
  // exactly at the limit.
  const std::string dbt = testdbf::writeFile("big.dbt", testmemo::makeDbt3({}).bytes + "head");
  ASSERT_EQ(::truncate(dbt.c_str(), 512 + big), 0);
  std::string exact = testmemo::makeDbt3({{"head"}}).bytes;
  exact.resize(512);
  // The end mark sits directly after the last character allowed, so telling this memo from a
  // longer one takes a look one byte past the limit. The trailing letters would show up if reading
  // went on after the mark.
  exact += std::string(static_cast<size_t>(memo::maxMemoText), 'y') + "\x1A" + "zzzz";
  const std::string dbtExact = testdbf::writeFile("exact.dbt", exact);
  struct Case {
    std::string path;
    uint8_t version;
    std::string field;
    // FoxPro reports its stored length even past the limit, whereas a dBASE III memo is counted no
    // further than the limit.
    int64_t size;
    bool cutThere;
  } cases[] = {
      {fpt, 0x30, testmemo::binary(fp.blocks[0]), big, true},
      {dbt, 0x83, testmemo::digits(1), memo::maxMemoText, true},
      {dbtExact, 0x83, testmemo::digits(1), memo::maxMemoText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    memo::openMemoFile(tb.memo, c.path, c.version);
    const memo::Memo m = locate(c.field);
    ASSERT_EQ(m.status, Status::ok);
    EXPECT_EQ(m.limit, memo::maxMemoText);
    const int64_t length = static_cast<int64_t>(wholeText(m, 1 << 20).size());
    EXPECT_EQ(length, memo::maxMemoText);
    EXPECT_EQ(memo::memoSize(m), c.size);
    EXPECT_EQ(memo::memoCut(m, length), c.cutThere);
  }
  memo::closeMemoFile(tb.memo);
}

TEST(Memo, LineEndsAndPreviews) {
  struct End {
    std::string bytes;
    // The bytes the line end takes at the start of the text, or 0 if the text does not start with
    // one. A lone 0x0D or 0x8D is ordinary text, and a text of one byte must not be read beyond
    // its end.
    int length;
  } ends[] = {{"\n", 1},   {"\r\n", 2}, {"\x8D\n", 2}, {"\r", 0},  {"\rx", 0},
              {"\x8D", 0}, {"\x8Dx", 0}, {"x\n", 0},   {"\t", 0}};
  for (const End& e : ends)
    EXPECT_EQ(memo::lineEndLength(reinterpret_cast<const unsigned char*>(e.bytes.data()),
                                  e.bytes.size()),
              e.length)
        << e.bytes;

  const std::string text = "One\r\ntwo\tthree\nfour\x8D\nfive\rsix";
  const MemoImage image =
      testmemo::makeFpt({{text}, {std::string(3000, 'z')}, {"\x01\x02\x03", 2}});
  openImage(image.bytes, "preview.fpt", 0xF5);
  const memo::Memo m = locate(testmemo::digits(image.blocks[0]));
  // A text block is accepted in a P field, although a picture block is refused in an M field.
  const memo::Memo big = locate(testmemo::digits(image.blocks[1]), 'P');
  ASSERT_EQ(m.status, Status::ok);
  struct Case {
    size_t maxChars;
    // A line end or tab shows as one blank and counts as one character, however many bytes it
    // takes: a limit of 5 gives "One", a blank and "t". The lone 0x0D stays as it is.
    std::string shown;
  } cases[] = {{0, ""}, {3, "One"}, {5, "One t"}, {100, "One two three four five\rsix"}};
  for (const Case& c : cases) EXPECT_EQ(memo::memoPreview(m, c.maxChars), c.shown) << c.maxChars;
  EXPECT_EQ(memo::memoPreview(big, 69), std::string(69, 'z'));  // reads no further than it shows

  // In a UTF-8 table the preview counts characters, and never cuts one.
  std::string error;
  ASSERT_TRUE(codepage::select("utf-8", error)) << error;
  // The first line has 7 letters in 8 bytes, and its line end becomes the eighth place. The two
  // characters after it are wide and take two places each, so they end at 10 and 12; a limit of 11
  // therefore stops at 10.
  const MemoImage utf8 = testmemo::makeFpt({{"T\xC3\xA5rneby\r\n\xE6\x97\xA5\xE6\x9C\xAC"}});
  openImage(utf8.bytes, "utf8.fpt", 0x30);
  const memo::Memo u = locate(testmemo::binary(utf8.blocks[0]));
  EXPECT_EQ(memo::memoPreview(u, 3), "T\xC3\xA5r");
  EXPECT_EQ(memo::memoPreview(u, 11), "T\xC3\xA5rneby \xE6\x97\xA5");  // the second wide one needs 12
  EXPECT_EQ(memo::memoPreview(u, 12), "T\xC3\xA5rneby \xE6\x97\xA5\xE6\x9C\xAC");
  ASSERT_TRUE(codepage::select("437", error));
  // The UTF-8 image took this one's place in `tb.memo`. The memos located in it earlier are read
  // again below, so the same bytes have to be open first.
  openImage(image.bytes, "preview.fpt", 0xF5);

  // What each kind of field shows.
  const memo::Memo none = locate(std::string(10, ' '));
  const memo::Memo bad = locate(testmemo::digits(99));
  const memo::Memo object = locate(testmemo::digits(image.blocks[2]), 'G');
  ASSERT_EQ(object.status, Status::ok);
  // The limit of 8 applies to memo text, and the blank made from the tab is the eighth character.
  // The bracketed labels below are longer than 8 and are not shortened.
  EXPECT_EQ(memo::shownValue(m, 'M', 8), "One two ");
  EXPECT_EQ(memo::shownValue(none, 'M', 8), "");
  EXPECT_EQ(memo::shownValue(bad, 'M', 8), "[MEMO?]");
  EXPECT_EQ(memo::shownValue(object, 'G', 8), "[GENERAL] 3 bytes");
  EXPECT_EQ(memo::shownValue(big, 'P', 8), "[PICTURE] 3000 bytes");
  EXPECT_EQ(memo::shownValue(object, 'B', 8), "[BINARY] 3 bytes");
  memo::closeMemoFile(tb.memo);
  // Without a file the label stands alone, with neither a size nor the question mark of an
  // unreadable memo.
  const memo::Memo noFile = locate(testmemo::digits(1));
  EXPECT_EQ(memo::shownValue(noFile, 'M', 8), "[MEMO]");
  EXPECT_EQ(memo::shownValue(noFile, 'G', 8), "[GENERAL]");
  EXPECT_EQ(memo::shownValue(noFile, 'P', 8), "[PICTURE]");
}

TEST(Memo, WhichFieldsPointIntoTheMemoFile) {
  struct Case {
    char type;
    uint8_t version;
    // Type B depends on the version: in 0x8B it points into the memo file, but in the Visual
    // FoxPro versions 0x30 to 0x32 it is a number kept in the record, whose bytes must not be
    // taken for a block number.
    bool memo;
  } cases[] = {{'M', 0x83, true},  {'G', 0xF5, true},  {'P', 0x30, true},  {'B', 0x8B, true},
               {'B', 0x30, false}, {'B', 0x31, false}, {'B', 0x32, false}, {'C', 0x83, false},
               {'W', 0x30, false}, {'N', 0x83, false}};
  for (const Case& c : cases)
    EXPECT_EQ(memo::isMemoField(static_cast<uint8_t>(c.type), c.version), c.memo)
        << c.type << " " << int{c.version};
}

}  // namespace
