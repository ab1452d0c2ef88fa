/*
 * Builds memo file images in memory, and writes one long sparse memo to disk with a table pointing
 * to it. Each maker fills a 512-byte header, then passes its blocks to addBlock, which notes where
 * they land. The next free block number goes into the header last, because it depends on the
 * image's final size.
 */
#include "support/memo.h"

#include <unistd.h>

#include "support/dbf.h"

namespace testmemo {
namespace {

constexpr size_t headerSize = 512;

// Pads the image with NULs to the next multiple of blockSize.
void padToBlock(std::string& image, size_t blockSize) {
  const size_t rest = image.size() % blockSize;
  if (rest != 0) image.append(blockSize - rest, '\0');
}

// Appends one block (header, data, trailer) and notes where it went.
void addBlock(MemoImage& m, const std::string& block, size_t blockSize) {
  // Padding comes before the block, so the last block stays unpadded. With 1024-byte blocks the
  // 512-byte header is padded too, and the first memo gets block 1; with 64-byte blocks it gets
  // block 8.
  padToBlock(m.bytes, blockSize);
  m.offsets.push_back(m.bytes.size());
  m.blocks.push_back(static_cast<uint32_t>(m.bytes.size() / blockSize));
  m.bytes += block;
}

// Rounds up, since the last block may end partway: a 517-byte image with 512-byte blocks gives
// 1028 / 512 = 2.
uint32_t nextFree(const MemoImage& m, size_t blockSize) {
  return static_cast<uint32_t>((m.bytes.size() + blockSize - 1) / blockSize);
}

}  // namespace

void putBigEndian32(std::string& image, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

MemoImage makeDbt3(const std::vector<MemoSpec>& memos) {
  MemoImage m;
  m.bytes.assign(headerSize, '\0');
  m.bytes[16] = 0x03;
  for (const MemoSpec& s : memos) addBlock(m, s.data + "\x1A\x1A", 512);
  testdbf::putU32(m.bytes, 0, nextFree(m, 512));
  return m;
}

MemoImage makeDbt4(const std::vector<MemoSpec>& memos, uint16_t storedBlockSize) {
  const size_t blockSize = storedBlockSize == 0 ? 512 : storedBlockSize;
  MemoImage m;
  m.bytes.assign(headerSize, '\0');
  testdbf::putU16(m.bytes, 20, storedBlockSize);
  for (const MemoSpec& s : memos) {
    // The explicit length 8 keeps the NULs, at the first of which a plain literal would end. Bytes
    // 4-7 are filled in next.
    std::string block("\xFF\xFF\x08\x00\0\0\0\0", 8);
    testdbf::putU32(block, 4, static_cast<uint32_t>(s.data.size() + 8));
    addBlock(m, block + s.data, blockSize);
  }
  testdbf::putU32(m.bytes, 0, nextFree(m, blockSize));
  return m;
}

MemoImage makeFpt(const std::vector<MemoSpec>& memos, uint16_t blockSize) {
  // A block size of 0 is stored as given, while the memos are laid out in steps of 64.
  const size_t step = blockSize == 0 ? 64 : blockSize;
  MemoImage m;
  m.bytes.assign(headerSize, '\0');
  m.bytes[6] = static_cast<char>(blockSize >> 8);
  m.bytes[7] = static_cast<char>(blockSize & 0xFF);
  for (const MemoSpec& s : memos) {
    std::string block(8, '\0');
    putBigEndian32(block, 0, s.type);
    putBigEndian32(block, 4, static_cast<uint32_t>(s.data.size()));
    addBlock(m, block + s.data, step);
  }
  putBigEndian32(m.bytes, 0, nextFree(m, step));
  return m;
}

std::string digits(uint32_t block, int width) {
  std::string d = std::to_string(block);
  // A number wider than the field is returned whole, not cut.
  return d.size() >= static_cast<size_t>(width) ? d : std::string(width - d.size(), ' ') + d;
}

std::string binary(uint32_t block) {
  std::string b(4, '\0');
  testdbf::putU32(b, 0, block);
  return b;
}

std::string writeLongMemoTable(const std::string& tableName, const std::string& memoName,
                               const std::string& start, uint32_t length) {
  // The size test keeps the subtraction from wrapping on names shorter than four characters.
  if (memoName.size() >= 4 && memoName.compare(memoName.size() - 4, 4, ".dbt") == 0) {
    MemoImage memos = makeDbt3({{start}});
    memos.bytes.resize(memos.offsets[0] + start.size());  // no 0x1A: the NULs run to the file's end
    const std::string dbt = testdbf::writeFile(memoName, memos.bytes);
    // Extends the file to its full length without writing the bytes between, which read as NULs.
    if (::truncate(dbt.c_str(), static_cast<off_t>(memos.offsets[0] + length)) != 0) return "";
    std::string image = testdbf::makeTable({{"NOTES", 'M', 10}}, {digits(memos.blocks[0])});
    image[0] = static_cast<char>(0x83);
    return testdbf::writeFile(tableName, image);
  }
  MemoImage memos = makeFpt({{start}});
  // Overwrites the length makeFpt stored for the short text; it sits 4 bytes into the block, after
  // the type.
  putBigEndian32(memos.bytes, memos.offsets[0] + 4, length);
  const std::string fpt = testdbf::writeFile(memoName, memos.bytes);
  if (::truncate(fpt.c_str(), static_cast<off_t>(memos.offsets[0] + 8 + length)) != 0) return "";
  std::string image = testdbf::makeTable({{"NOTES", 'M', 4}}, {binary(memos.blocks[0])});
  image[0] = 0x30;
  return testdbf::writeFile(tableName, image);
}

}  // namespace testmemo
