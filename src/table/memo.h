// Memo files: the .dbt or .fpt file beside a table that holds the text of its
// memo fields (and the bytes of its general, picture and binary fields), found,
// opened read-only with the table and closed with it, and read a piece at a time.
//
// Three formats, chosen by the memo file's extension and the table's version byte:
//   dBASE III .dbt (table version 0x83): 512-byte blocks; a memo's text runs from
//     the start of its block up to the first 0x1A (or the end of the file).
//   dBASE IV and later .dbt (any other version): the block size in header bytes
//     20-21 (little-endian; 0 means 512); a memo's block starts FF FF 08 00 and a
//     4-byte little-endian length that counts those 8 bytes; its text ends there
//     (or at a 0x1F before that, as some writers end it).
//   FoxPro .fpt: the block size in header bytes 6-7 (big-endian); a block starts
//     with a 4-byte big-endian type (1 text, 0 picture, 2 object) and a 4-byte
//     big-endian length of the data that follows.
// The 512 bytes at the start of every memo file are its header: no memo starts
// there. A field holds its block number as ASCII digits (blanks around them), or,
// in a field of width 4 (Visual FoxPro), as a 4-byte little-endian number; blank
// or 0 is no memo.
//
// Nothing stored is trusted: every block number and length is checked against
// the file's size at the time it is used, nothing is allocated from a stored
// length, and a memo's text is never taken past maxMemoText bytes. A memo file
// that shrinks while it is open gives the text up to its new end. Reads never end
// the program; what cannot be read is reported as a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace memo {

// Longest memo text taken; a memo that goes on is cut here.
constexpr int64_t maxMemoText = 16 * 1024 * 1024;

// The line that stands for the rest of a memo cut at maxMemoText.
constexpr std::string_view cutNotice = "[The memo goes on past 16 MiB; the rest is not shown]";

enum class Format : uint8_t {
  none,     // no memo file is open
  dbase3,   // dBASE III .dbt
  dbase4,   // dBASE IV and later .dbt
  foxpro,   // FoxPro .fpt
};

enum class FileState : uint8_t {
  absent,      // the table has no memo file (or no memo fields)
  unreadable,  // a memo file is there but does not open as a regular file
  open,        // open for reads
};

// A table's memo file, open read-only while its table is open. Reads go by
// position (pread), so threads may read one memo file at once; the sizes kept
// for dBASE III memos are guarded by their own lock.
struct MemoFile {
  MemoFile() = default;
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;
  files::SideFile file;                 // the memo file, open while state is open
  FileState state = FileState::absent;  // whether there is one and it opened
  Format format = Format::none;         // how its memos are stored
  uint32_t blockSize = 0;               // bytes per block, 0 when the header gives none usable
  mutable std::mutex sizesLock;         // guards sizes
  mutable std::map<std::pair<int64_t, int64_t>, int64_t> sizes;  // dBASE III memo sizes counted, by start and limit
};

// True when a field of this type points into the memo file: M, G and P, and B
// outside Visual FoxPro tables (versions 0x30-0x32, where B is a double).
bool isMemoField(uint8_t fieldType, uint8_t tableVersion);

// The memo file's name for table `tablePath`: the table's name with its
// extension replaced by ".fpt", else ".dbt", found in the table's directory with
// letters compared case-blind (afox5.dbf finds afox5.FPT). The path of whatever
// entry has that name, or empty when there is none.
std::string findMemoFile(const std::string& tablePath);

// Opens `memoPath` as `mf`, the memo file of a table with version byte
// `tableVersion` (closing the one open before) and reads its header: ".fpt" in any case is the
// FoxPro format, any other name a .dbt. An empty path leaves the state absent; a
// path that does not open as a regular file, unreadable.
void openMemoFile(MemoFile& mf, const std::string& memoPath, uint8_t tableVersion);

// findMemoFile and openMemoFile for a table.
void openMemoForTable(MemoFile& mf, const std::string& tablePath, uint8_t tableVersion);

// Closes the memo file and forgets the memo sizes counted in it. Safe when none
// is open.
void closeMemoFile(MemoFile& mf);

// What a field's bytes point to.
enum class Status : uint8_t {
  none,        // no memo: blank or 0 block number
  noFile,      // the table has no memo file
  unreadable,  // no memo can be read there: a bad number, a block past the
               // file's end or in its header, a length past the end, a block of
               // another kind, or an unreadable memo file
  ok,          // the memo is there
};

// One memo as found in the file.
struct Memo {
  const MemoFile* file = nullptr;  // where it is (set for every status but noFile and none)
  Status status = Status::none;  // what was found
  uint32_t type = 1;             // the block's type (FoxPro; 1, text, elsewhere)
  int64_t start = 0;             // file offset of its first byte
  int64_t limit = 0;             // its bytes go at most this far from start (<= maxMemoText)
  int64_t storedLength = -1;     // the length its block gives, -1 when none is stored (dBASE III)
  int terminator = -1;           // a byte that ends it before limit, -1 for none
};

// Finds the memo in `mf` that a memo field's `width` bytes point to; for a field of type
// M the block must hold text (FoxPro type 1), for other types any block will do.
// Reads at most the block's 8 header bytes; the text itself is read by readMemo.
// REQUIRES: bytes holds width bytes.
Memo locateMemo(const MemoFile& mf, const unsigned char* bytes, size_t width, uint8_t fieldType);

// The file offset of the block that a memo field's `width` bytes point to, in
// a memo file of `fileSize` bytes: -1 when they point to none (blank or 0),
// -2 when no memo can be there (a bad number, a block in the header or at or
// past fileSize, a memo file that is not open or has no usable block size).
// Reads nothing: for readers that take the memo file's blocks in large pieces
// of their own (memoAtBlock then finds the memo in them).
int64_t memoBlockOffset(const MemoFile& mf, const unsigned char* bytes, size_t width, int64_t fileSize);

// The memo whose block starts at file offset `offset` (from memoBlockOffset) of
// a memo file of `fileSize` bytes, checked as locateMemo checks it, given the
// first `headBytes` bytes of that block in `head` (8 are needed for the dBASE IV
// and FoxPro formats; fewer make the memo unreadable). The same memo as
// locateMemo finds for those field bytes when the file is that size.
Memo memoAtBlock(const MemoFile& mf, int64_t offset, const unsigned char* head, size_t headBytes, int64_t fileSize,
                 uint8_t fieldType);

// Reads up to `count` bytes of the memo's text from text position `from` into
// dest; returns the number delivered. Fewer than count means the text ends there
// (its terminator, its limit, or the file's end as the file is now); 0 for a memo
// whose status is not ok and at or past the end. To stream a memo whole, read
// pieces from 0 until a read delivers less than it was asked for.
// REQUIRES: dest has room for count bytes; from is 0 or a position an earlier
// read reached (a terminator before `from` is not looked for).
size_t readMemo(const Memo& m, int64_t from, unsigned char* dest, size_t count);

// The same memo without the cut at maxMemoText, for a reader that streams its
// text whole (the export): its bytes go on to its stored length, or for a
// dBASE III memo to its terminator or the end of the file as it is now.
Memo wholeMemo(const Memo& m);

// True when the stored memo goes on past its limit (maxMemoText unless
// wholeMemo), so that its text was cut there. textLength is the number of bytes
// a read of the text whole delivered (readMemo from 0 on); asks the file only
// for a dBASE III memo whose text fills the limit, and then for one byte.
bool memoCut(const Memo& m, int64_t textLength);

// The memo's size in bytes: the stored length, or for a dBASE III memo the bytes
// up to its terminator (counted at most to maxMemoText; a count is kept, so a
// memo is read for it once while the memo file stays open). 0 unless ok.
int64_t memoSize(const Memo& m);

// Length of the line end at p (avail bytes there, avail >= 1): 1 for LF, 2 for
// CR LF and for the soft return 0x8D 0x0A, 0 when p holds none (a lone CR is
// no line end). A CR or 0x8D as the last of avail bytes counts as none, so
// callers that read in pieces keep one byte of lookahead.
int lineEndLength(const unsigned char* p, size_t avail);

// The start of the memo's text for one row of a value: characters of the table's
// code page (platform/codepage) in at most maxChars cells, every line end and tab
// shown as one blank. Reads at most 4 * maxChars + 2 bytes.
std::string memoPreview(const Memo& m, size_t maxChars);

// What a memo field of type fieldType shows as its value, given the memo its
// bytes point to: "[MEMO]" when the table has no memo file, "[MEMO?]" when the
// memo cannot be read, nothing when there is none; an M field its text's start
// (memoPreview with maxChars), G, P and B fields "[GENERAL]", "[PICTURE]" and
// "[BINARY]" with the size in bytes ("[GENERAL] 1536 bytes").
std::string shownValue(const Memo& m, uint8_t fieldType, size_t maxChars);

}  // namespace memo
