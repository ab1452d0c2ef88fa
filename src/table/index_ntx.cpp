// Clipper .ntx: 1024-byte pages at byte offsets. The header holds a signature
// (0-1), the root page's offset (4-7), the entry size (12-13, the key size plus
// 8), the key size (14-15), its decimals (16-17), the entries a page may hold
// (18-19), the key expression (22, 256 bytes), the unique (278) and descending
// (279) flags, the FOR condition (280, 256 bytes) and a tag name (536, 12
// bytes). A page holds its count of keys (0-1), then the in-page offsets of its
// count + 1 entries (2 bytes each); an entry is the left child's offset (0 for
// none), the record number and the key. The tree holds a key in every page, as a
// B-tree does: a page's order is child 0, key 0, child 1, key 1, ... and the last
// entry's child. Numbers are STR() text (negative ones with each digit d written
// 0x2C - d), dates DTOS() text; the key type comes from the table when the key
// expression is a field.
#include "table/index.h"
#include "table/index_coding.h"

namespace ix {

bool readNtxHeader(IndexFile& f, const std::vector<FieldHint>& fields) {
  f.pageSize = 1024;
  f.grain = 1024;
  unsigned char h[1024];
  if (!readBytes(f, 0, h, sizeof h)) {
    f.damage = f.name + ": no index header (the file is short)";
    return false;
  }
  Tag t;
  const uint32_t signature = getU16(h);
  t.root = getU32(h + 4);
  t.groupLength = static_cast<int>(getU16(h + 12));
  t.keyLength = static_cast<int>(getU16(h + 14));
  t.decimals = static_cast<int>(getU16(h + 16));
  t.maxKeys = static_cast<int>(getU16(h + 18));
  t.expression = storedText(h + 22, 256);
  t.unique = h[278] != 0;
  t.descending = h[279] == 1;
  t.forCondition = storedText(h + 280, 256);
  t.name = storedText(h + 536, 12);
  if (t.name.empty()) {
    t.name = f.name.substr(0, f.name.rfind('.'));
    for (char& c : t.name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  const bool known = signature == 3 || ((signature & 0x06) == 0x06 && signature < 0x100);
  if (!known || t.keyLength < 1 || t.keyLength > 256 || t.groupLength != t.keyLength + 8 || t.maxKeys < 1 ||
      4 + 2 * t.maxKeys > 1024 || !pageInFile(f, t.root, 1024)) {
    f.damage = f.name + ": damaged index header at byte 0";
    return false;
  }
  t.type = typeForExpression(t.expression, fields, KeyType::character);
  t.coding = t.type == KeyType::numeric ? KeyCoding::ntxNumber : KeyCoding::text;
  f.tags.push_back(t);
  return true;
}

bool readNtxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err) {
  const Tag& t = f.tags[static_cast<size_t>(tag)];
  unsigned char p[1024];
  if (!pageInFile(f, at, 1024) || !readBytes(f, at, p, sizeof p)) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  const uint32_t n = getU16(p);
  const size_t table = 2 + 2 * (size_t{n} + 1);
  if (n > static_cast<uint32_t>(t.maxKeys) || table > 1024) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  fr.children.assign(n + 1, 0);
  fr.entries.resize(n + 1);
  fr.emits.assign(n + 1, true);
  fr.emits[n] = false;
  for (size_t i = 0; i <= n; ++i) {
    const size_t o = getU16(p + 2 + 2 * i);
    if (o < table || o + (i < n ? static_cast<size_t>(t.groupLength) : 4) > 1024) {
      *err = damagedAt(f, tag, at);
      return false;
    }
    const int64_t child = getU32(p + o);
    if (child != 0 && !pageInFile(f, child, 1024)) {
      *err = damagedAt(f, tag, at);
      return false;
    }
    fr.children[i] = child;
    if (i == n) break;
    fr.entries[i].record = getU32(p + o + 4);
    fr.entries[i].key.assign(reinterpret_cast<const char*>(p + o + 8), static_cast<size_t>(t.keyLength));
  }
  return true;
}

}  // namespace ix
