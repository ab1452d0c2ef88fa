/*
 * Places records in an open table file and brings them into the table's one buffer, with blanks
 * where a page has no bytes. openTable sizes that buffer from the record length, so the header
 * must be read before it. readPage, readRows, putRecord and readBlockAt then each replace the
 * buffer's contents and set fill. fieldBytes, recordValue and memoOfField look at the record at
 * the buffer's start, so their answers depend on which of those ran last. The column functions at
 * the end work from the field ends alone and touch neither file nor buffer.
 */
#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/table.h"

namespace table {
namespace {

constexpr size_t minBufferSize = 65535;  // the buffer is never smaller than this
constexpr size_t maxSearchBlock = 65534; // a search block holds at most this many bytes

}  // namespace

Table::~Table() { closeTable(*this); }

size_t recordBufferSizeFor(uint16_t recordLength, int screenRows) {
  // With 25 rows a page is 21 records: at 3,120 bytes each it takes 65,520 and the minimum size
  // serves, at 4,000 it takes 84,000 and the buffer becomes 84,032. The lower bound of 1 keeps
  // room for one record on a tiny screen.
  const size_t page = static_cast<size_t>(recordLength) * static_cast<size_t>(std::max(screenRows - 4, 1));
  return page <= minBufferSize ? minBufferSize : page + blankTail;
}

// Swaps the buffer for one that fits the new screen while the file, memo and indexes stay open.
// The old contents are lost and fill is 0, so a page must be read again before anything is shown.
void sizeForScreen(Table& t, int screenRows, int screenColumns) {
  files::releaseBlock(t.buffer);
  t.bufferSize = recordBufferSizeFor(t.info.recordLength, screenRows);
  t.buffer = files::allocateBlock(t.bufferSize);
  std::memset(t.buffer, ' ', t.bufferSize);
  t.fill = 0;
  t.pageReach = blankTail + static_cast<size_t>(t.fieldEnd(t.info.fieldCount)) + 8 +
                static_cast<size_t>(std::max(screenColumns, 0));
}

void openTable(Table& t, int screenRows, int screenColumns) {
  closeTable(t);
  t.bufferSize = recordBufferSizeFor(t.info.recordLength, screenRows);
  t.buffer = files::allocateBlock(t.bufferSize);
  std::memset(t.buffer, ' ', t.bufferSize);
  t.fill = 0;
  // Past a page, as far as a reader of it may look: a row that runs on past
  // its record, fields that end after the record (a damaged header), a date's
  // eight bytes.
  t.pageReach = blankTail + static_cast<size_t>(t.fieldEnd(t.info.fieldCount)) + 8 +
                static_cast<size_t>(std::max(screenColumns, 0));
  files::openTableFile(t.file, t.path);
  openMemo(t);
}

void openMemo(Table& t) {
  if (t.hasMemoFields())
    memo::openMemoForTable(t.memo, t.path, t.info.version);
  else
    memo::closeMemoFile(t.memo);
}

void closeTable(Table& t) {
  if (t.file.fd >= 0) files::closeTableFile(t.file);
  memo::closeMemoFile(t.memo);
  t.indexes.clear();
  files::releaseBlock(t.buffer);
  // With the pointer null, fieldBytes returns blanks, and a second close, such as the
  // destructor's, does not release the same block twice.
  t.buffer = nullptr;
  t.bufferSize = 0;
  t.fill = 0;
}

std::string fieldBytesOf(const Table& t, const unsigned char* record, size_t size, int f) {
  const size_t pos = static_cast<size_t>(t.fieldEnd(f - 1)) + 1;
  const size_t n = t.field(f).fieldWidth;
  std::string bytes(n, ' ');
  if (!record) return bytes;
  // Stops at whichever ends first, the field or the record: with 100 bytes, a field of width 10 at
  // position 95 gets bytes 95 to 99 and keeps five blanks.
  for (size_t i = 0; i < n && pos + i < size; ++i) bytes[i] = static_cast<char>(record[pos + i]);
  return bytes;
}

std::string fieldBytes(const Table& t, int f) {
  return fieldBytesOf(t, t.buffer, t.buffer ? std::min<size_t>(t.bufferSize, t.info.recordLength) : 0, f);
}

values::FieldValue recordValue(const Table& t, int f) {
  const FieldDesc& d = t.field(f);
  // The null bit is kept in another field of the same record, so it is looked up before the
  // field's own bytes are decoded.
  if (d.nullBit >= 0 && t.info.nullFlagsField > 0) {
    const std::string bits = fieldBytes(t, t.info.nullFlagsField);
    if (values::flagBitSet(reinterpret_cast<const uint8_t*>(bits.data()), bits.size(), d.nullBit))
      return values::FieldValue{false, ".NULL."};
  }
  const std::string bytes = fieldBytes(t, f);
  return values::decodeField(d, t.info.version, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

memo::Memo memoOfField(const Table& t, int f) {
  const std::string bytes = fieldBytes(t, f);
  return memo::locateMemo(t.memo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          t.field(f).fieldType);
}

int64_t recordOffset(const Table& t, int32_t r) {
  // Both factors are widened before multiplying, as a 32-bit product would overflow in a large
  // table. With a header of 97 bytes and records of 50, record 3 starts at 197.
  return static_cast<int64_t>(t.info.headerLength) +
         (static_cast<int64_t>(r) - 1) * static_cast<int64_t>(t.info.recordLength);
}

void readPage(Table& t, int32_t r, int count) {
  const size_t length = t.info.recordLength;
  const size_t pageBytes = std::min(length * static_cast<size_t>(std::max(count, 0)), t.bufferSize);
  // Counts the records from r to the limit, at most a page: with a limit of 100, r = 95 and count
  // = 21 give 6, and r = 101 gives 0.
  const int64_t held = std::clamp<int64_t>(static_cast<int64_t>(t.recordLimit()) - r + 1, 0, std::max(count, 0));
  const size_t want = std::min(length * static_cast<size_t>(held), pageBytes);
  files::seekTableFile(t.file, recordOffset(t, r));
  t.fill = files::readTableBlock(t.file, t.buffer, want);
  // The blanks reach pageReach bytes beyond the page, but never beyond the buffer, which may end
  // sooner.
  const size_t end = std::min(pageBytes + t.pageReach, t.bufferSize);
  if (t.fill < end) std::memset(t.buffer + t.fill, ' ', end - t.fill);
}

void readRows(Table& t, const Order& o, int64_t firstRow, int count) {
  if (o.natural()) {
    readPage(t, static_cast<int32_t>(firstRow), count);
    return;
  }
  const size_t length = t.info.recordLength;
  // Only whole records that fit the buffer are taken, and a record length of 0 gives no rows
  // instead of a division by zero.
  const size_t rows = length == 0 ? 0 : std::min<size_t>(static_cast<size_t>(std::max(count, 0)), t.bufferSize / length);
  const size_t pageBytes = length * rows;
  // Neighbouring rows may lie anywhere in the file, so each needs its own seek and read. Blanking
  // the whole page first covers the rows that the loop never reaches.
  std::memset(t.buffer, ' ', std::min(pageBytes + t.pageReach, t.bufferSize));
  t.fill = 0;
  const int64_t lastRow = rowsUpTo(o, t.recordLimit(), firstRow + static_cast<int64_t>(rows) - 1);
  for (size_t i = 0; i < rows && firstRow + static_cast<int64_t>(i) <= lastRow; ++i) {
    const int64_t record = recordOf(o, firstRow + static_cast<int64_t>(i));
    files::seekTableFile(t.file, recordOffset(t, static_cast<int32_t>(record)));
    const size_t got = files::readTableBlock(t.file, t.buffer + i * length, length);
    if (got < length) std::memset(t.buffer + i * length + got, ' ', length - got);
    // A record cut short by the end of the file counts in full, since its missing bytes have just
    // been made blanks.
    t.fill = (i + 1) * length;
  }
}

// Makes the given bytes look like a page of one record, padded as readPage pads, so the field
// functions work on it unchanged. memmove allows the bytes to come from the buffer itself.
void putRecord(Table& t, int32_t, const unsigned char* bytes, size_t size) {
  const size_t length = t.info.recordLength;
  const size_t pageBytes = std::min(length, t.bufferSize);
  t.fill = std::min(size, pageBytes);
  std::memmove(t.buffer, bytes, t.fill);
  const size_t end = std::min(pageBytes + t.pageReach, t.bufferSize);
  if (t.fill < end) std::memset(t.buffer + t.fill, ' ', end - t.fill);
}

void readBlockAt(Table& t, int64_t offset, size_t count) {
  files::seekTableFile(t.file, t.info.headerLength + offset);
  // Nothing is blanked here: bytes from fill on may be left from an earlier read, so a search must
  // stop at fill.
  t.fill = files::readTableBlock(t.file, t.buffer, std::min(count, t.bufferSize));
}

size_t computeSearchBlockSize(Table& t) {
  const size_t len = t.info.recordLength;
  if (len == 0) return t.blockSize = 0;
  // Records of 100 bytes give 655 to a block, 65,500 bytes. A whole number of records keeps each
  // block starting on a record boundary.
  t.blockSize = len > maxSearchBlock ? len : len * (maxSearchBlock / len);
  return t.blockSize;
}

std::vector<int32_t> columnStopsFor(const Table& t, int32_t first) {
  std::vector<int32_t> stops;
  for (int j = 1; j <= t.info.fieldCount; ++j) {
    const int32_t e = t.fieldEnd(j);
    // Once one field reaches the first column, the later ones follow without a test. With ends 10,
    // 30 and 35 and first = 12 the stops are 18 and 23.
    if (!stops.empty() || e >= first) stops.push_back(e - first);
  }
  return stops;
}

int fieldsWithCells(const Table& t) {
  int n = 0;
  for (int f = 1; f <= t.info.fieldCount; ++f) n += t.field(f).fieldWidth > 0 ? 1 : 0;
  return n;
}

int32_t maxFirstColumnFor(const Table& t, int columns) {
  // Fields of width 0 take no cells: the rule runs over the others alone.
  std::vector<int32_t> ends{0};  // ends[k]: E of the k-th field that has cells
  for (int f = 1; f <= t.info.fieldCount; ++f)
    if (t.field(f).fieldWidth > 0) ends.push_back(t.fieldEnd(f));
  const int32_t recordLength = t.info.recordLength;
  const int32_t fieldCount = static_cast<int32_t>(ends.size()) - 1;
  int32_t m = std::max<int32_t>(1, recordLength - columns);
  int k = fieldCount;
  // Each field's bar takes a cell besides the record's bytes, so the limit moves right one column
  // per field, from the last field back, until the rest fits or the field ends left of m. Length
  // 100, ends 40, 70 and 99 and 80 columns start at m = 20 and finish at 23. With no fields,
  // ends[0] is 0 and the loop does not run.
  while (recordLength + fieldCount - m > columns && ends[static_cast<size_t>(k)] - 1 >= m) {
    ++m;
    if (k > 1)
      --k;
    else
      break;
  }
  return m;
}

}  // namespace table
