// Record pages: the byte arithmetic that places records in the table file, the
// one record buffer, the page read of the views, the search block size, and the
// column layout of the browse view.
//
// Record-area offsets count from the first byte of record 1 (its deletion flag);
// the file position of offset x is headerLength + x. Offsets are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "table/values.h"

namespace table {

// Bytes of blanks the browse view may put after a short page.
constexpr size_t blankTail = 32;

// The buffer's size: 65,535 bytes, or a browse page plus its blank tail when a
// page does not fit in 65,535 bytes (records longer than 65,535 / (rows - 4)).
size_t recordBufferSizeFor(uint16_t recordLength, int screenRows);

// Opens the table of the last header read for block reads (fatal on failure),
// allocates the record buffer for the screen's rows, and opens the table's memo
// file when a field points into one (table/memo). REQUIRES: readTableHeader.
void openTable(const std::string& path);

// Closes the table file and its memo file and releases the buffer. Safe when
// nothing is open.
void closeTable();

// The open table file (fd -1 while none is open).
const files::TableFile& tableFile();

// The record buffer, its size, and the bytes the last read delivered.
unsigned char* recordBuffer();
size_t recordBufferSize();
size_t bufferFill();

// The bytes of field f of the record at the start of the record buffer, its
// width long. A byte past the record (a damaged header's field never shows the
// next record) or the buffer, or every byte with no buffer, reads as a blank.
// REQUIRES: a header has been read, 1 <= f <= fieldCount.
std::string fieldBytes(int f);

// Field f of the record at the start of the record buffer as the record view and
// the record form of printing show it: ".NULL." for a Visual FoxPro field whose
// _NullFlags bit is set, else values::decodeField of its bytes (asStored: show
// the bytes from record position fieldEnd(f - 1) + 1 on). A byte past the record
// or the buffer (or every byte, with no buffer) reads as a blank.
// REQUIRES: a header has been read, 1 <= f <= fieldCount.
values::FieldValue recordValue(int f);

// File position of record r (from 1): headerLength + (r - 1) * recordLength.
int64_t recordOffset(int32_t r);

// Records on a page: screenRows - 4 in browse view, 1 in record view.
int pageRecords(bool browse);

// Reads the page whose first record is r into the buffer from byte 0: one seek,
// one read of the page's records that the table holds (records after
// recordLimit() are not read), cut to the buffer's size. Sets bufferFill; a short
// read at the end of the file is no failure. Every page byte the read did not
// deliver, and the bytes after the page that a view or the printer may read
// (blankTail, the fields' total width, a date's 8 bytes and a screen row more),
// are blanks as far as the buffer goes, so no byte of an earlier read ever
// shows or prints with a page.
// REQUIRES: openTable.
void readPage(int32_t r, int count);

// Reads `count` bytes (at most the buffer's size) at record-area offset `offset`
// into the buffer from byte 0 and sets bufferFill. For the search's blocks.
void readBlockAt(int64_t offset, size_t count);

// searchBlockSize: the largest whole number of records of at most 65,534 bytes,
// or one record when a record is longer. REQUIRES: recordLength > 0.
size_t computeSearchBlockSize();
size_t searchBlockSize();

// Rebuilds ColumnStops for state::view().firstColumn: for each field j whose end
// E(j) >= firstColumn, in field order, E(j) - firstColumn.
void computeColumnStops();
const std::vector<int32_t>& columnStops();

// The fields that take cells in a browse row: a field of width 0 (a damaged
// header) has neither bytes nor a bar.
int fieldsWithCells();

// Sets maxFirstColumn, the right limit of sideways scrolling, from the record
// length, the widths of the fields with cells and the screen's columns.
void computeMaxFirstColumn();
int32_t maxFirstColumn();

}  // namespace table
