#include "table/header.h"
#include "table/table.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "table/tablecheck.h"
#include "table/values.h"

namespace table {
namespace {

constexpr unsigned char descriptorEnd = 13;  // terminator after the last descriptor
constexpr int endOfFileMark = 0x1A;          // the byte dBASE writes after the last record

// Field ends and the .NULL. bits, from the fields read.
void computeEnds(Table& H) {
  H.ends.assign(H.fields.size() + 1, 0);
  for (size_t k = 0; k < H.fields.size(); ++k) H.ends[k + 1] = H.ends[k] + H.fields[k].fieldWidth;
  const std::vector<int> bits = values::nullBits(H.fields, H.info.version);
  H.info.nullFlagsField = 0;
  for (size_t k = 0; k < H.fields.size(); ++k) {
    H.fields[k].nullBit = bits[k];
    if (H.info.nullFlagsField == 0 && H.fields[k].fieldType == '0' && values::isVisualFoxPro(H.info.version))
      H.info.nullFlagsField = static_cast<int>(k) + 1;
  }
}

// The whole records a file of this size holds after the header; a final end
// mark is no record byte.
int64_t wholeRecords(const files::FileEnd& end, const TableInfo& info) {
  int64_t body = end.size - info.headerLength;
  if (body > 0 && end.lastByte == endOfFileMark) --body;
  if (body <= 0 || info.recordLength == 0) return 0;
  return body / info.recordLength;
}

}  // namespace

void readTableHeader(Table& H, const std::string& path) {
  closeTable(H);
  files::ByteStream s;
  files::openByteStream(s, path);
  H.path = path;
  H.info = TableInfo{};
  H.fields.clear();
  uint8_t head[32];
  for (uint8_t& b : head) b = files::readByte(s);
  std::vector<unsigned char> seen(head, head + 32);  // the header's bytes, for the check
  bool terminatorRead = false;
  H.info.version = head[0];
  H.info.lastUpdate = values::lastUpdateText(head[1], head[2], head[3]);
  H.info.recordCount = static_cast<uint32_t>(values::littleEndian(head + 4, 4));
  H.info.headerLength = static_cast<uint16_t>(values::littleEndian(head + 8, 2));
  H.info.recordLength = static_cast<uint16_t>(values::littleEndian(head + 10, 2));

  // One descriptor for every 32 bytes while 35 + 32 * (n - 1) < headerLength;
  // a descriptor that starts with the terminator ends the list early.
  for (int32_t counter = 35; counter < H.info.headerLength && H.fields.size() < maxFields;
       counter += 32) {
    unsigned char name[11];
    name[0] = files::readByte(s);
    seen.push_back(name[0]);
    if (name[0] == descriptorEnd) {
      terminatorRead = true;
      break;
    }
    for (int i = 1; i < 11; ++i) name[i] = files::readByte(s);
    unsigned char rest[21];
    FieldDesc f;
    const auto nameEnd = std::find(name, name + 11, 0);
    f.fieldName.assign(reinterpret_cast<const char*>(name), nameEnd - name);
    for (unsigned char& b : rest) b = files::readByte(s);
    seen.insert(seen.end(), name + 1, name + 11);
    seen.insert(seen.end(), rest, rest + 21);
    f.fieldType = rest[0];
    f.fieldWidth = rest[5];
    const unsigned char decimals = rest[6];
    if (values::hasDecimals(f.fieldType, H.info.version)) f.fieldDecimals = decimals;
    f.fieldFlags = rest[7];
    H.fields.push_back(f);
  }
  H.info.fieldCount = static_cast<int>(H.fields.size());
  // The check also sees the byte after the descriptors read (a terminator the
  // header length left out) and a first descriptor the header length left out.
  if (!terminatorRead) seen.push_back(files::readByte(s));
  while (seen.size() < 64) seen.push_back(files::readByte(s));
  const files::FileEnd end = files::byteStreamEnd(s);
  H.info.fileRecords = wholeRecords(end, H.info);
  // Bytes past the end of the file read as 26s: the check sees only the file's.
  const size_t real = static_cast<size_t>(std::clamp<int64_t>(end.size, 0, static_cast<int64_t>(seen.size())));
  H.info.notTable = notATableReason(seen.data(), real, end.size);
  files::closeByteStream(s);
  computeEnds(H);
}

int64_t Table::recordsHeld() const {
  const int64_t stored = info.recordCount;
  return info.fileRecords >= 0 ? std::min(stored, info.fileRecords) : stored;
}

int32_t Table::recordLimit() const {
  return static_cast<int32_t>(std::min<int64_t>(recordsHeld(), maxRecordNumber));
}

bool Table::countsDisagree() const {
  return info.fileRecords >= 0 && info.recordLength > 0 &&
         info.fileRecords != static_cast<int64_t>(info.recordCount);
}

bool Table::hasRecords() const { return info.recordLength > 0 && recordsHeld() > 0; }

bool Table::hasMemoFields() const {
  for (const FieldDesc& f : fields)
    if (memo::isMemoField(f.fieldType, info.version)) return true;
  return false;
}

void setHeader(Table& H, const TableInfo& info, const FieldDesc* fields, int count) {
  H.info = info;
  H.fields.assign(fields, fields + count);
  H.info.fieldCount = count;
  computeEnds(H);
}

}  // namespace table
