#include "table/pages.h"

#include <algorithm>
#include <cstring>

#include "state/state.h"
#include "platform/files.h"
#include "table/header.h"
#include "table/memo.h"

namespace table {
namespace {

constexpr size_t minBufferSize = 65535;  // the buffer is never smaller than this
constexpr size_t maxSearchBlock = 65534; // a search block holds at most this many bytes

// The open table's file, its buffer and the browse layout.
struct Pages {
  files::TableFile file;              // the table, open while it is viewed
  unsigned char* buffer = nullptr;    // the record buffer
  size_t bufferSize = 0;              // its size in bytes
  size_t fill = 0;                    // bytes the last read delivered
  size_t blockSize = 0;               // bytes of one search block
  std::vector<int32_t> stops;         // ColumnStops for the current firstColumn
  int32_t maxFirst = 1;               // maxFirstColumn
};

Pages P;

}  // namespace

size_t recordBufferSizeFor(uint16_t recordLength, int screenRows) {
  const size_t page = static_cast<size_t>(recordLength) * static_cast<size_t>(std::max(screenRows - 4, 1));
  return page <= minBufferSize ? minBufferSize : page + blankTail;
}

void openTable(const std::string& path) {
  closeTable();
  P.bufferSize = recordBufferSizeFor(tableInfo().recordLength, state::screen().screenRows);
  P.buffer = files::allocateBlock(P.bufferSize);
  std::memset(P.buffer, ' ', P.bufferSize);
  P.fill = 0;
  files::openTableFile(P.file, path);
  if (memo::tableHasMemoFields())
    memo::openMemoForTable(path, tableInfo().version);
  else
    memo::closeMemoFile();
}

void closeTable() {
  if (P.file.fd >= 0) files::closeTableFile(P.file);
  memo::closeMemoFile();
  files::releaseBlock(P.buffer);
  P.buffer = nullptr;
  P.bufferSize = 0;
  P.fill = 0;
}

const files::TableFile& tableFile() { return P.file; }
unsigned char* recordBuffer() { return P.buffer; }
size_t recordBufferSize() { return P.bufferSize; }
size_t bufferFill() { return P.fill; }

std::string fieldBytes(int f) {
  const size_t pos = static_cast<size_t>(fieldEnd(f - 1)) + 1;
  const size_t n = field(f).fieldWidth;
  std::string bytes(n, ' ');
  const size_t size = P.buffer ? std::min<size_t>(P.bufferSize, tableInfo().recordLength) : 0;
  for (size_t i = 0; i < n && pos + i < size; ++i) bytes[i] = static_cast<char>(P.buffer[pos + i]);
  return bytes;
}

values::FieldValue recordValue(int f) {
  const TableInfo& t = tableInfo();
  const FieldDesc& d = field(f);
  if (d.nullBit >= 0 && t.nullFlagsField > 0) {
    const std::string bits = fieldBytes(t.nullFlagsField);
    if (values::flagBitSet(reinterpret_cast<const uint8_t*>(bits.data()), bits.size(), d.nullBit))
      return values::FieldValue{false, ".NULL."};
  }
  const std::string bytes = fieldBytes(f);
  return values::decodeField(d, t.version, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int64_t recordOffset(int32_t r) {
  return static_cast<int64_t>(tableInfo().headerLength) +
         (static_cast<int64_t>(r) - 1) * static_cast<int64_t>(tableInfo().recordLength);
}

int pageRecords(bool browse) { return browse ? std::max(state::screen().screenRows - 4, 0) : 1; }

void readPage(int32_t r, int count) {
  const size_t length = tableInfo().recordLength;
  const size_t pageBytes = std::min(length * static_cast<size_t>(std::max(count, 0)), P.bufferSize);
  const int64_t held = std::clamp<int64_t>(static_cast<int64_t>(recordLimit()) - r + 1, 0, std::max(count, 0));
  const size_t want = std::min(length * static_cast<size_t>(held), pageBytes);
  files::seekTableFile(P.file, recordOffset(r));
  P.fill = files::readTableBlock(P.file, P.buffer, want);
  // Past the page, as far as a reader of it may look: a row that runs on past
  // its record, fields that end after the record (a damaged header), a date's
  // eight bytes.
  const size_t reach = blankTail + static_cast<size_t>(fieldEnd(tableInfo().fieldCount)) + 8 +
                       static_cast<size_t>(std::max(state::screen().screenColumns, 0));
  const size_t end = std::min(pageBytes + reach, P.bufferSize);
  if (P.fill < end) std::memset(P.buffer + P.fill, ' ', end - P.fill);
}

void readBlockAt(int64_t offset, size_t count) {
  files::seekTableFile(P.file, tableInfo().headerLength + offset);
  P.fill = files::readTableBlock(P.file, P.buffer, std::min(count, P.bufferSize));
}

size_t computeSearchBlockSize() {
  const size_t len = tableInfo().recordLength;
  if (len == 0) return P.blockSize = 0;
  P.blockSize = len > maxSearchBlock ? len : len * (maxSearchBlock / len);
  return P.blockSize;
}

size_t searchBlockSize() { return P.blockSize; }

void computeColumnStops() {
  const int32_t first = state::view().firstColumn;
  P.stops.clear();
  for (int j = 1; j <= tableInfo().fieldCount; ++j) {
    const int32_t e = fieldEnd(j);
    if (!P.stops.empty() || e >= first) P.stops.push_back(e - first);
  }
}

const std::vector<int32_t>& columnStops() { return P.stops; }

int fieldsWithCells() {
  int n = 0;
  for (int f = 1; f <= tableInfo().fieldCount; ++f) n += field(f).fieldWidth > 0 ? 1 : 0;
  return n;
}

void computeMaxFirstColumn() {
  // Fields of width 0 take no cells: the rule runs over the others alone.
  std::vector<int32_t> ends{0};  // ends[k]: E of the k-th field that has cells
  for (int f = 1; f <= tableInfo().fieldCount; ++f)
    if (field(f).fieldWidth > 0) ends.push_back(fieldEnd(f));
  const int32_t recordLength = tableInfo().recordLength;
  const int32_t fieldCount = static_cast<int32_t>(ends.size()) - 1;
  const int32_t columns = state::screen().screenColumns;
  int32_t m = std::max<int32_t>(1, recordLength - columns);
  int k = fieldCount;
  while (recordLength + fieldCount - m > columns && ends[static_cast<size_t>(k)] - 1 >= m) {
    ++m;
    if (k > 1)
      --k;
    else
      break;
  }
  P.maxFirst = m;
}

int32_t maxFirstColumn() { return P.maxFirst; }

}  // namespace table
