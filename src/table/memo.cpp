/*
 * Turns the bytes of a memo field into text, a size or a status, reading by position from one open
 * memo file. openMemoFile settles the format and block size that later calls depend on. locateMemo
 * then takes field bytes to a file offset (memoBlockOffset) and that offset to a Memo
 * (memoAtBlock), from which readMemo, memoSize and the preview work. A Memo points at its
 * MemoFile, so it must not be used once that file is closed or gone. Reading changes no shared
 * state but the map of counted sizes, which has its own lock.
 */
#include "table/memo.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "table/fieldtypes.h"
#include "table/values.h"

namespace memo {
namespace {

constexpr int64_t headerBytes = 512;        // the memo file's header; no memo starts inside it
constexpr uint32_t dbase3BlockSize = 512;   // dBASE III blocks, and dBASE IV's when its header says 0
constexpr unsigned char dbase3End = 0x1A;   // ends a dBASE III memo
constexpr unsigned char dbase4End = 0x1F;   // ends a dBASE IV memo early, where writers put one
constexpr uint32_t foxproText = 1;          // FoxPro block type of a text memo
// Block sizes come from two header bytes, so they are at most 65535; with this cap the product in
// memoBlockOffset stays below 2^56 and fits int64_t.
constexpr uint64_t hugeBlock = 1ull << 40;  // block numbers are taken at most this large
constexpr size_t scanPiece = 65536;         // bytes read at a time when a memo is scanned
constexpr size_t maxKnownSizes = 1024;      // memo sizes kept before the list starts over

// What a field's bytes say about its block.
enum class Ref : uint8_t { blank, block, bad };

bool blankByte(unsigned char b) { return b == ' ' || b == 0; }

// The block number in a memo field: ASCII digits with blanks (or NULs) around
// them, or a 4-byte little-endian number in a field of width 4.
Ref decodeBlock(const unsigned char* bytes, size_t width, uint64_t& block) {
  block = 0;
  if (std::all_of(bytes, bytes + width, blankByte)) return Ref::blank;
  if (width == 4) {
    block = values::littleEndian(bytes, 4);
    return block == 0 ? Ref::blank : Ref::block;
  }
  size_t from = 0, to = width;
  while (blankByte(bytes[from])) ++from;  // a byte that is not blank stands somewhere
  while (blankByte(bytes[to - 1])) --to;
  // Blanks between digits are bad, unlike those around them: " 12 " gives block 12, "1 2" gives
  // bad.
  for (size_t i = from; i < to; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return Ref::bad;
    // Capping at each digit keeps a very wide field of nines from wrapping round to a small,
    // plausible block number.
    block = std::min(block * 10 + (bytes[i] - '0'), hugeBlock);
  }
  return block == 0 ? Ref::blank : Ref::block;
}

bool endsWithFpt(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".fpt";
}

void readHeader(MemoFile& M) {
  unsigned char h[22] = {};
  const int64_t got = files::readSideFile(M.file, 0, h, sizeof h);
  switch (M.format) {
    case Format::foxpro:
      // A header too short to hold the size leaves 0, and memoBlockOffset then answers -2 for any
      // block number.
      M.blockSize = got >= 8 ? static_cast<uint32_t>(values::bigEndian(h + 6, 2)) : 0;
      break;
    case Format::dbase4: {
      // Here a short header counts as a stored 0, so the blocks are taken as 512 bytes.
      const uint32_t stored = got >= 22 ? static_cast<uint32_t>(values::littleEndian(h + 20, 2)) : 0;
      M.blockSize = stored == 0 ? dbase3BlockSize : stored;
      break;
    }
    default:
      M.blockSize = dbase3BlockSize;
      break;
  }
}

Memo unreadable(const MemoFile& mf) {
  Memo m;
  m.file = &mf;
  m.status = Status::unreadable;
  return m;
}

}  // namespace

bool isMemoField(uint8_t fieldType, uint8_t tableVersion) { return fieldtypes::typeOf(fieldType, tableVersion).memo; }

std::string findMemoFile(const std::string& tablePath) {
  const files::SplitPath parts = files::splitPath(tablePath);
  for (const char* ext : {".fpt", ".dbt"}) {
    const std::string name = files::findNameCaseBlind(parts.dir, parts.name + ext);
    if (!name.empty()) return parts.dir + name;
  }
  return std::string();
}

void openMemoFile(MemoFile& M, const std::string& memoPath, uint8_t tableVersion) {
  // Closing first means that an empty or failing path leaves no format, block size or counted
  // sizes of the previous file behind.
  closeMemoFile(M);
  if (memoPath.empty()) return;
  if (files::openSideFile(M.file, memoPath) != 0) {
    M.state = FileState::unreadable;
    return;
  }
  M.state = FileState::open;
  M.format = endsWithFpt(memoPath) ? Format::foxpro
             : tableVersion == 0x83 ? Format::dbase3
                                    : Format::dbase4;
  // Needs M.format already set, since the format decides which header bytes hold the block size.
  readHeader(M);
}

void openMemoForTable(MemoFile& mf, const std::string& tablePath, uint8_t tableVersion) {
  openMemoFile(mf, findMemoFile(tablePath), tableVersion);
}

// The lock covers the sizes alone; the handle, state and format change without it, so no other
// thread may be reading this memo file meanwhile.
void closeMemoFile(MemoFile& M) {
  files::closeSideFile(M.file);
  M.state = FileState::absent;
  M.format = Format::none;
  M.blockSize = 0;
  const std::lock_guard<std::mutex> lock(M.sizesLock);
  // The keys are offsets in the file just closed and would give wrong sizes for the next one
  // opened.
  M.sizes.clear();
}

int64_t memoBlockOffset(const MemoFile& M, const unsigned char* bytes, size_t width, int64_t size) {
  uint64_t block = 0;
  const Ref ref = width == 0 ? Ref::blank : decodeBlock(bytes, width, block);
  // Blank is answered before the file's state is looked at, so a row without a memo shows nothing
  // even when the memo file is unreadable.
  if (ref == Ref::blank) return -1;
  if (ref == Ref::bad || M.state != FileState::open || M.blockSize == 0) return -2;
  const int64_t offset = static_cast<int64_t>(block) * M.blockSize;
  // With 64-byte blocks, block 7 starts at 448, inside the header, and is refused; block 8 starts
  // at 512 and is the first allowed.
  if (offset < headerBytes || size < 0 || offset >= size) return -2;
  return offset;
}

Memo memoAtBlock(const MemoFile& M, int64_t offset, const unsigned char* head, size_t headBytes, int64_t size,
                 uint8_t fieldType) {
  Memo m;
  m.file = &M;
  if (offset < headerBytes || size < 0 || offset >= size) return unreadable(M);
  m.status = Status::ok;
  const bool text = fieldType == 'M';

  if (M.format == Format::dbase3) {
    m.start = offset;
    m.limit = std::min(size - offset, maxMemoText);
    m.terminator = dbase3End;
    return m;
  }
  // The dBASE III case has returned by now, as its blocks have no header of their own and head may
  // be empty there.
  if (headBytes < 8) return unreadable(M);
  int64_t length;
  if (M.format == Format::dbase4) {
    static constexpr unsigned char mark[4] = {0xFF, 0xFF, 0x08, 0x00};
    // The stored length counts the 8 header bytes: 20 means 12 bytes of text, and less than 8
    // turns negative and is refused below.
    length = static_cast<int64_t>(values::littleEndian(head + 4, 4)) - 8;
    if (std::memcmp(head, mark, sizeof mark) != 0 || length < 0) return unreadable(M);
    if (text) m.terminator = dbase4End;
  } else {
    m.type = static_cast<uint32_t>(values::bigEndian(head, 4));
    length = static_cast<int64_t>(values::bigEndian(head + 4, 4));
    if (text && m.type != foxproText) return unreadable(M);
  }
  // The right side is negative when the block's own header runs past the file's end, which refuses
  // even length 0. A block at 512 in a file of 1024 bytes can hold at most 504.
  if (length > size - offset - 8) return unreadable(M);
  m.start = offset + 8;
  m.storedLength = length;
  // Only limit is cut; storedLength keeps the full length, by which memoCut tells that text is
  // left over.
  m.limit = std::min(length, maxMemoText);
  return m;
}

Memo locateMemo(const MemoFile& M, const unsigned char* bytes, size_t width, uint8_t fieldType) {
  Memo m;
  m.file = &M;
  if (M.state == FileState::absent) {
    m.status = Status::noFile;
    return m;
  }
  const int64_t size = files::sideFileSize(M.file);
  const int64_t offset = memoBlockOffset(M, bytes, width, size);
  // m still has the status none here.
  if (offset == -1) return m;
  if (offset < 0) return unreadable(M);
  unsigned char head[8];
  size_t got = 0;
  // A partial header leaves got at 0, which memoAtBlock refuses.
  if (M.format != Format::dbase3 && files::readSideFile(M.file, offset, head, sizeof head) == sizeof head)
    got = sizeof head;
  return memoAtBlock(M, offset, head, got, size, fieldType);
}

size_t readMemo(const Memo& m, int64_t from, unsigned char* dest, size_t count) {
  if (m.status != Status::ok || from < 0 || from >= m.limit) return 0;
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), m.limit - from));
  const int64_t got = files::readSideFile(m.file->file, m.start + from, dest, want);
  if (got <= 0) return 0;
  size_t n = static_cast<size_t>(got);
  // The terminator is looked for after the read, so dest may hold bytes beyond the returned count,
  // which are no part of the text.
  if (m.terminator >= 0) {
    const void* end = std::memchr(dest, m.terminator, n);
    if (end) n = static_cast<size_t>(static_cast<const unsigned char*>(end) - dest);
  }
  return n;
}

int64_t memoSize(const Memo& m) {
  if (m.status != Status::ok) return 0;
  if (m.storedLength >= 0) return m.storedLength;
  // Counting means reading up to the 0x1A, and the record view asks on every
  // draw: a size once counted is kept until the memo file is closed. The limit
  // is part of the key, since it follows the file's size when the memo is found.
  const std::pair<int64_t, int64_t> key{m.start, m.limit};
  const MemoFile& M = *m.file;
  {
    // The lock is let go before the scan so that a long count holds up no other thread. Two
    // threads may count the same memo at once; emplace then keeps the first result.
    const std::lock_guard<std::mutex> lock(M.sizesLock);
    const auto known = M.sizes.find(key);
    if (known != M.sizes.end()) return known->second;
  }
  std::vector<unsigned char> scan(scanPiece);
  int64_t size = 0;
  for (;;) {
    const size_t n = readMemo(m, size, scan.data(), scan.size());
    size += static_cast<int64_t>(n);
    // A memo of exactly 65536 bytes fills the first piece and ends on a second read of 0.
    if (n < scan.size()) break;
  }
  const std::lock_guard<std::mutex> lock(M.sizesLock);
  if (M.sizes.size() >= maxKnownSizes) M.sizes.clear();
  M.sizes.emplace(key, size);
  return size;
}

Memo wholeMemo(const Memo& m) {
  Memo whole = m;
  if (m.status != Status::ok) return whole;
  if (m.storedLength >= 0) {
    whole.limit = m.storedLength;
  } else {
    const int64_t size = files::sideFileSize(m.file->file);
    // The max keeps the limit from dropping below the old one when the file has shrunk since;
    // readMemo ends at the file's end anyway.
    whole.limit = std::max<int64_t>(size - m.start, m.limit);
  }
  return whole;
}

bool memoCut(const Memo& m, int64_t textLength) {
  // A smaller limit came from the memo's length or the file's end, not from the cut.
  if (m.status != Status::ok || m.limit < maxMemoText) return false;
  if (m.storedLength >= 0) return m.storedLength > m.limit;
  // A text short of the limit met its 0x1A (or the file's end) first.
  if (textLength < m.limit) return false;
  unsigned char next = 0;
  // A text of exactly limit bytes is whole when a 0x1A or the file's end follows it.
  return files::readSideFile(m.file->file, m.start + m.limit, &next, 1) == 1 && next != dbase3End;
}

int lineEndLength(const unsigned char* p, size_t avail) {
  if (p[0] == '\n') return 1;
  if ((p[0] == '\r' || p[0] == 0x8D) && avail >= 2 && p[1] == '\n') return 2;
  return 0;
}

std::string memoPreview(const Memo& m, size_t maxChars) {
  std::vector<unsigned char> bytes(4 * maxChars + 2);  // room for maxChars of the widest characters
  const size_t n = readMemo(m, 0, bytes.data(), bytes.size());
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), n);
  std::string out;
  size_t cells = 0;
  for (size_t i = 0; i < n && cells < maxChars;) {
    const int end = lineEndLength(&bytes[i], n - i);
    if (end > 0 || bytes[i] == '\t') {
      out += ' ';
      ++cells;
      i += end > 0 ? static_cast<size_t>(end) : 1;
      continue;
    }
    const codepage::TextChar c = codepage::nextChar(text, i);
    // A wide character is not split: with 10 cells allowed and 9 used, a two-cell one ends the
    // preview at 9.
    if (cells + static_cast<size_t>(c.cells) > maxChars) break;
    out += text.substr(i, c.length);
    cells += static_cast<size_t>(c.cells);
    i += c.length;
  }
  return out;
}

std::string shownValue(const Memo& m, uint8_t fieldType, size_t maxChars) {
  const char* label = fieldtypes::memoLabel(fieldType);
  switch (m.status) {
    case Status::noFile:
      return label;
    case Status::unreadable:
      return "[MEMO?]";
    case Status::none:
      return std::string();
    case Status::ok:
      break;
  }
  if (fieldType == 'M') return memoPreview(m, maxChars);
  // The stored length is shown even past the text cut, so a 20 MiB picture gives 20971520 bytes.
  return std::string(label) + " " + std::to_string(memoSize(m)) + " bytes";
}

}  // namespace memo
