// dBASE III .ndx: 512-byte pages, page numbers counted in pages from the start
// of the file. The header (page 0) holds the root page (bytes 0-3), the key
// length (12-13), the key type (16-17: 0 text, 1 a little-endian double for
// numbers and dates), the bytes per entry (18-19), the unique flag (23) and the
// key expression (from 24, NUL-ended). A page holds its count of keys (0-3),
// then entries of the entry length: the child page (0 in a leaf), the record
// number (0 in an inner page) and the key. An inner page has one child more
// than keys, the last one's number after its last entry; each key there is the
// last key of its child.
#include "table/index.h"
#include "table/index_coding.h"

namespace ix {
namespace {

std::string stemName(const std::string& fileName) {
  std::string s = fileName.substr(0, fileName.rfind('.'));
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

bool readNdxHeader(IndexFile& f, const std::vector<FieldHint>& fields) {
  f.pageSize = 512;
  f.grain = 512;
  unsigned char h[512];
  if (!readBytes(f, 0, h, sizeof h)) {
    f.damage = f.name + ": no index header (the file is short)";
    return false;
  }
  Tag t;
  t.name = stemName(f.name);
  t.headerAt = 0;
  t.root = int64_t{getU32(h)} * 512;
  t.keyLength = static_cast<int>(getU16(h + 12));
  const uint32_t type = getU16(h + 16);
  t.groupLength = static_cast<int>(getU16(h + 18));
  t.unique = h[23] != 0;
  t.expression = storedText(h + 24, 488);
  if (t.keyLength < 1 || t.keyLength > 100 || type > 1 || (type == 1 && t.keyLength != 8) ||
      t.groupLength < t.keyLength + 8 || t.groupLength > 504 || !pageInFile(f, t.root, 512)) {
    f.damage = f.name + ": damaged index header at byte 0";
    return false;
  }
  t.type = type == 0 ? KeyType::character : typeForExpression(t.expression, fields, KeyType::numeric);
  if (type == 0) t.type = KeyType::character;
  t.coding = type == 0 ? KeyCoding::text : KeyCoding::doubleLE;
  f.tags.push_back(t);
  return true;
}

bool readNdxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err) {
  const Tag& t = f.tags[static_cast<size_t>(tag)];
  unsigned char p[512];
  if (!pageInFile(f, at, 512) || !readBytes(f, at, p, sizeof p)) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  const uint32_t n = getU32(p);
  const size_t g = static_cast<size_t>(t.groupLength);
  const bool leaf = getU32(p + 4) == 0;
  if (4 + n * g + (leaf ? 0 : 4) > 512) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  const size_t children = leaf ? n : n + 1;
  fr.children.assign(children, 0);
  fr.entries.resize(children);
  fr.emits.assign(children, leaf);
  for (size_t i = 0; i < children; ++i) {
    const unsigned char* e = p + 4 + i * g;
    const uint32_t child = getU32(e);
    if (leaf != (child == 0) || (!leaf && !pageInFile(f, int64_t{child} * 512, 512))) {
      *err = damagedAt(f, tag, at);
      return false;
    }
    fr.children[i] = int64_t{child} * 512;
    if (i == n) break;  // the last child has no key
    fr.entries[i].record = getU32(e + 4);
    const unsigned char* k = e + 8;
    fr.entries[i].key = t.coding == KeyCoding::text
                            ? std::string(reinterpret_cast<const char*>(k), static_cast<size_t>(t.keyLength))
                            : sortableDouble(getDouble(k));
  }
  return true;
}

}  // namespace ix
