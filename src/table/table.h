// A table: its header and fields, its file and record buffer, its memo file and
// the code page of its text, as one value. Any number can be open at once; what
// is open is closed with the table (closeTable, or its destructor).
//
// The header is read once (readTableHeader); openTable then opens the file for
// block reads, allocates the record buffer and opens the memo file when a field
// points into one. The record buffer belongs to the thread that owns the table
// (the views, the printer and the search's walk read it); the memo file may be
// read from any thread (table/memo).
//
// Record-area offsets count from the first byte of record 1 (its deletion flag);
// the file position of offset x is headerLength + x. Offsets are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "table/codepage_choice.h"
#include "table/header.h"
#include "table/index.h"
#include "table/memo.h"
#include "table/order.h"
#include "table/values.h"

namespace table {

// Bytes of blanks the browse view may put after a short page.
constexpr size_t blankTail = 32;

struct Table {
  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  std::string path;               // the path it was read from
  TableInfo info;                 // counts and lengths of the header read
  std::vector<FieldDesc> fields;  // fields[k - 1] is field k
  std::vector<int32_t> ends{0};   // ends[k] = E(k), ends[0] = 0
  PageChoice page;                // the code page of its text and why
  files::TableFile file;          // the table file, open for block reads (fd -1 when closed)
  unsigned char* buffer = nullptr;  // the record buffer, allocated by openTable
  size_t bufferSize = 0;          // its size in bytes
  size_t fill = 0;                // bytes the last read delivered
  size_t blockSize = 0;           // bytes of one search block (computeSearchBlockSize)
  size_t pageReach = 0;           // bytes after a page that a view of it may read
  memo::MemoFile memo;            // its memo file (absent when it has none)
  std::vector<std::unique_ptr<ix::IndexFile>> indexes;  // index files found beside it (table/indexes), read-only

  const TableInfo& tableInfo() const { return info; }
  // Field k, 1 <= k <= fieldCount.
  const FieldDesc& field(int k) const { return fields[static_cast<size_t>(k - 1)]; }
  // E(k): the record byte position of field k's last byte, the sum of the widths
  // of fields 1 to k (E(0) = 0). 0 <= k <= fieldCount.
  int32_t fieldEnd(int k) const { return ends[static_cast<size_t>(k)]; }
  unsigned char* recordBuffer() const { return buffer; }
  size_t recordBufferSize() const { return bufferSize; }
  size_t bufferFill() const { return fill; }
  const files::TableFile& tableFile() const { return file; }
  size_t searchBlockSize() const { return blockSize; }

  // The records the table holds: recordCount capped at fileRecords (when
  // measured). Records after them are left out everywhere (views, search,
  // printing), and this is the count the status lines and the printer show.
  int64_t recordsHeld() const;
  // recordsHeld() as a record number: at most maxRecordNumber. Moving, the goto
  // dialog, the search range and printing never go past it.
  int32_t recordLimit() const;
  // True when the header's record count and the records the file holds differ
  // (fileRecords measured, recordLength above 0).
  bool countsDisagree() const;
  // True when the table has records the viewer can show: a record length above
  // 0 and recordsHeld() above 0.
  bool hasRecords() const;
  // True when a field points into a memo file.
  bool hasMemoFields() const;
};

// Reads the header of `path` into `t` (what it held before is closed and
// forgotten; t.path becomes path). A file that cannot be opened or read is a
// fatal error; a short file reads as 26s. The descriptor loop runs while
// 35 + 32 * (n - 1) < headerLength and stops early at a descriptor whose first
// byte is the terminator 13, or after maxFields. fileRecords is measured from
// the file's size as it is now: the bytes after the header, less a final 0x1A,
// divided by recordLength (0 when that is 0).
void readTableHeader(Table& t, const std::string& path);

// Replaces the header of `t` as if it had been read (fileRecords as `info`
// gives it), for tests and tools that build a table in memory.
void setHeader(Table& t, const TableInfo& info, const FieldDesc* fields, int count);

// The buffer's size: 65,535 bytes, or a browse page plus its blank tail when a
// page does not fit in 65,535 bytes (records longer than 65,535 / (rows - 4)).
size_t recordBufferSizeFor(uint16_t recordLength, int screenRows);

// Opens the file of the header read into `t` for block reads (fatal on
// failure), allocates the record buffer for a screen of `screenRows` x
// `screenColumns`, and opens the table's memo file when a field points into one.
// REQUIRES: readTableHeader (or setHeader with t.path set).
void openTable(Table& t, int screenRows, int screenColumns);

// Sizes the record buffer of the open table `t` for a screen of `screenRows` x
// `screenColumns`, as openTable does (its bytes are blanks; the next read fills
// it). The file and the memo file stay open.
void sizeForScreen(Table& t, int screenRows, int screenColumns);

// Opens the memo file of `t` (when one is beside it), as openTable does, for a
// table whose file is not opened for block reads.
void openMemo(Table& t);

// Closes the table file, its memo file and its index files and releases the
// buffer; the header stays. Safe when nothing is open.
void closeTable(Table& t);

// The bytes of field f of the record at the start of the record buffer, its
// width long. A byte past the record (a damaged header's field never shows the
// next record) or the buffer, or every byte with no buffer, reads as a blank.
// REQUIRES: 1 <= f <= fieldCount.
std::string fieldBytes(const Table& t, int f);

// The bytes of field f of `record` (`size` bytes from the deletion flag on),
// as fieldBytes does for the record buffer.
std::string fieldBytesOf(const Table& t, const unsigned char* record, size_t size, int f);

// Field f of the record at the start of the record buffer as the record view and
// the record form of printing show it: ".NULL." for a Visual FoxPro field whose
// _NullFlags bit is set, else values::decodeField of its bytes (asStored: show
// the bytes from record position fieldEnd(f - 1) + 1 on). A byte past the record
// or the buffer (or every byte, with no buffer) reads as a blank.
// REQUIRES: 1 <= f <= fieldCount.
values::FieldValue recordValue(const Table& t, int f);

// The memo that field f of the record at the start of the record buffer points
// to (memo::locateMemo of fieldBytes). REQUIRES: 1 <= f <= fieldCount.
memo::Memo memoOfField(const Table& t, int f);

// File position of record r (from 1): headerLength + (r - 1) * recordLength.
int64_t recordOffset(const Table& t, int32_t r);

// Reads the page whose first record is r into the buffer from byte 0: one seek,
// one read of the page's records that the table holds (records after
// recordLimit() are not read), cut to the buffer's size. Sets fill; a short read
// at the end of the file is no failure. Every page byte the read did not
// deliver, and the bytes after the page that a view or the printer may read
// (blankTail, the fields' total width, a date's 8 bytes and a screen row more),
// are blanks as far as the buffer goes, so no byte of an earlier read ever
// shows or prints with a page.
// REQUIRES: openTable.
void readPage(Table& t, int32_t r, int count);

// Puts the bytes of record r, read before (`size` of them: fewer at the end
// of the file), into the buffer from byte 0 as readPage(t, r, 1) leaves them,
// with no read: fill and the blanks after the record as readPage sets them.
// REQUIRES: openTable; 1 <= r <= recordLimit().
void putRecord(Table& t, int32_t r, const unsigned char* bytes, size_t size);

// Reads the page of `count` rows from row `firstRow` of order `o` into the
// buffer, row i's record at byte i * recordLength, as readPage does (readPage
// itself in the natural order): a row past the order's last, and every byte a
// read did not deliver, is blanks, as are the bytes after the page a view may
// read. fill counts the bytes of the rows read.
// REQUIRES: openTable; every record of `o` within recordLimit().
void readRows(Table& t, const Order& o, int64_t firstRow, int count);

// Reads `count` bytes (at most the buffer's size) at record-area offset `offset`
// into the buffer from byte 0 and sets fill. For the search's blocks.
void readBlockAt(Table& t, int64_t offset, size_t count);

// The search block size: the largest whole number of records of at most 65,534
// bytes, or one record when a record is longer (0 for a record length of 0).
// Kept in t.blockSize.
size_t computeSearchBlockSize(Table& t);

// The browse view's column stops for a grid whose rows start at record byte
// `firstColumn`: for each field j whose end E(j) >= firstColumn, in field order,
// E(j) - firstColumn (after the first, every later field).
std::vector<int32_t> columnStopsFor(const Table& t, int32_t firstColumn);

// The fields that take cells in a browse row: a field of width 0 (a damaged
// header) has neither bytes nor a bar.
int fieldsWithCells(const Table& t);

// The right limit of sideways scrolling (maxFirstColumn) for a screen of
// `columns`, from the record length and the widths of the fields with cells.
int32_t maxFirstColumnFor(const Table& t, int columns);

}  // namespace table
