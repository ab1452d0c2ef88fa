#include "table/header.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "table/values.h"

namespace table {
namespace {

constexpr unsigned char descriptorEnd = 13;  // terminator after the last descriptor
constexpr int endOfFileMark = 0x1A;          // the byte dBASE writes after the last record

// The last header read.
struct Header {
  TableInfo info;                 // counts and lengths
  std::vector<FieldDesc> fields;  // fields[k - 1] is field k
  std::vector<int32_t> ends{0};   // ends[k] = E(k), ends[0] = 0
};

Header H;

// Field ends and the .NULL. bits, from the fields read.
void computeEnds() {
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

void skipBytes(files::ByteStream& s, int n) {
  for (int i = 0; i < n; ++i) files::readByte(s);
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

void readTableHeader(const std::string& path) {
  files::ByteStream s;
  files::openByteStream(s, path);
  H = Header{};
  uint8_t head[32];
  for (uint8_t& b : head) b = files::readByte(s);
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
    if (name[0] == descriptorEnd) break;
    for (int i = 1; i < 11; ++i) name[i] = files::readByte(s);
    FieldDesc f;
    const auto nameEnd = std::find(name, name + 10, 0);
    f.fieldName.assign(reinterpret_cast<const char*>(name), nameEnd - name);
    f.fieldType = files::readByte(s);
    skipBytes(s, 4);
    f.fieldWidth = files::readByte(s);
    const unsigned char decimals = files::readByte(s);
    if (values::hasDecimals(f.fieldType, H.info.version)) f.fieldDecimals = decimals;
    f.fieldFlags = files::readByte(s);
    skipBytes(s, 13);
    H.fields.push_back(f);
  }
  H.info.fieldCount = static_cast<int>(H.fields.size());
  H.info.fileRecords = wholeRecords(files::byteStreamEnd(s), H.info);
  files::closeByteStream(s);
  computeEnds();
}

const TableInfo& tableInfo() { return H.info; }

const FieldDesc& field(int k) { return H.fields[static_cast<size_t>(k - 1)]; }

int32_t fieldEnd(int k) { return H.ends[static_cast<size_t>(k)]; }

int64_t recordsHeld() {
  const int64_t stored = H.info.recordCount;
  return H.info.fileRecords >= 0 ? std::min(stored, H.info.fileRecords) : stored;
}

int32_t recordLimit() {
  return static_cast<int32_t>(std::min<int64_t>(recordsHeld(), maxRecordNumber));
}

bool countsDisagree() {
  return H.info.fileRecords >= 0 && H.info.recordLength > 0 &&
         H.info.fileRecords != static_cast<int64_t>(H.info.recordCount);
}

bool hasRecords() { return H.info.recordLength > 0 && recordsHeld() > 0; }

void setHeaderForTest(const TableInfo& info, const FieldDesc* fields, int count) {
  H = Header{};
  H.info = info;
  H.fields.assign(fields, fields + count);
  H.info.fieldCount = count;
  computeEnds();
}

}  // namespace table
