// Small memo files made in memory for tests: each memo gets its own blocks after
// the 512-byte header, so its block number is known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testmemo {

// One memo to store: its bytes and, in FoxPro files, its block type.
struct MemoSpec {
  std::string data;   // text or binary bytes
  uint32_t type = 1;  // FoxPro block type: 1 text, 0 picture, 2 object
};

// A memo file image and where each memo went.
struct MemoImage {
  std::string bytes;             // the whole file
  std::vector<uint32_t> blocks;  // block number of each memo, in order
  std::vector<size_t> offsets;   // file offset of each memo's block
};

// dBASE III .dbt: 512-byte blocks, each memo followed by 0x1A 0x1A.
MemoImage makeDbt3(const std::vector<MemoSpec>& memos);

// dBASE IV .dbt: the block size in header bytes 20-21 (0 stored means 512),
// each memo's block FF FF 08 00, its length + 8 little-endian, then the bytes.
MemoImage makeDbt4(const std::vector<MemoSpec>& memos, uint16_t storedBlockSize = 512);

// FoxPro .fpt: the block size big-endian in header bytes 6-7, each memo's block
// its type and length big-endian, then the bytes.
MemoImage makeFpt(const std::vector<MemoSpec>& memos, uint16_t blockSize = 64);

// A block number as a field holds it: right-aligned ASCII digits in `width`.
std::string digits(uint32_t block, int width = 10);

// A block number as a Visual FoxPro field holds it: 4 bytes little-endian.
std::string binary(uint32_t block);

// Writes big-endian numbers into a byte image at an offset.
void putBigEndian32(std::string& image, size_t offset, uint32_t v);

// Writes, to the test directory, the FoxPro memo file `memoName` holding one text
// memo stored as `length` bytes long: `start`, then NULs (the file is sparse, so
// even 100 MB cost no disk), and the Visual FoxPro table `tableName` of one
// record whose NOTES field (M, 4 bytes) points to it. Returns the table's path.
// A memoName ending ".dbt" gives a dBASE III memo file instead, its memo the
// same bytes with no 0x1A, and a dBASE III table whose NOTES has 10 digits.
std::string writeLongMemoTable(const std::string& tableName, const std::string& memoName,
                               const std::string& start, uint32_t length);

}  // namespace testmemo
