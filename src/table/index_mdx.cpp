// dBASE IV .mdx: blocks of n x 512 bytes (n in header bytes 20-21), block
// numbers counted in 512 bytes from the start of the file. The header holds the
// tags in use (28-29) and the bytes of a tag table entry (26); the tag table
// starts at byte 544: per tag its header's block (0-3), its name (4, 11 bytes),
// its key format (15: 0x08 descending, 0x40 unique) and key type (20: C, N or
// D). A tag's header holds its root block (0-3), key format (8), key type (9),
// key length (12-13), bytes per entry (18-19), unique flag (23), key
// expression (24, up to 220 bytes) and FOR condition (244, up to 220 bytes).
// Bytes 0-23 are the ones every reader of the format agrees on; the place of
// the FOR condition rests on the expression's 220 bytes before it and is
// checked by its bytes: only text (printable ASCII, NUL-ended or filling its
// 220 bytes) is taken as a condition, and anything else leaves the tag without
// one, so that stray bytes there never hide the records an index lacks.
// A block holds its count of keys (0-3), then from byte 8 entries of the entry
// length: a number (the record in a leaf, the child block in an inner block) and
// the key; an inner block has one child more, its number after the last entry,
// and a leaf has 0 there. Each key of an inner block is the last key of its
// child. Character keys are text, numbers 12-byte BCD, dates doubles of their
// Julian day.
#include "table/index.h"
#include "table/index_coding.h"

namespace ix {
namespace {

// The FOR condition stored at p: its text when the bytes up to the first NUL
// (or all `max` of them) are printable ASCII, else empty.
std::string conditionText(const unsigned char* p, size_t max) {
  for (size_t i = 0; i < max && p[i] != 0; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return {};
  return storedText(p, max);
}

}  // namespace

bool readMdxHeader(IndexFile& f, const std::vector<FieldHint>& fields) {
  (void)fields;
  f.grain = 512;
  unsigned char h[544];
  if (!readBytes(f, 0, h, sizeof h)) {
    f.damage = f.name + ": no index header (the file is short)";
    return false;
  }
  const uint32_t blocks = getU16(h + 20);
  const uint32_t entryLength = h[26];
  const uint32_t used = getU16(h + 28);
  if (blocks < 1 || blocks > 64 || entryLength < 24 || used > 256) {
    f.damage = f.name + ": damaged index header at byte 0";
    return false;
  }
  f.pageSize = static_cast<int>(blocks * 512);
  for (uint32_t i = 0; i < used; ++i) {
    const int64_t at = 544 + int64_t{i} * entryLength;
    unsigned char e[32] = {};
    Tag t;
    if (!readBytes(f, at, e, 24)) {
      f.damage = f.name + ": damaged tag table at byte " + std::to_string(at);
      return false;
    }
    t.name = storedText(e + 4, 11);
    t.headerAt = int64_t{getU32(e)} * 512;
    unsigned char th[512];
    if (t.headerAt < 1024 || !readBytes(f, t.headerAt, th, sizeof th)) {
      t.damage = f.name + ": tag " + t.name + ": damaged tag header at byte " + std::to_string(t.headerAt);
      f.tags.push_back(t);
      continue;
    }
    t.root = int64_t{getU32(th)} * 512;
    const unsigned char format = th[8];
    const unsigned char type = th[9];
    t.keyLength = static_cast<int>(getU16(th + 12));
    t.groupLength = static_cast<int>(getU16(th + 18));
    t.descending = (format & 0x08) != 0;
    t.unique = (format & 0x40) != 0 || th[23] != 0;
    t.expression = storedText(th + 24, 220);
    t.forCondition = conditionText(th + 244, 220);
    if (type == 'C') {
      t.type = KeyType::character;
      t.coding = KeyCoding::text;
    } else if (type == 'N' || type == 'F') {
      t.type = KeyType::numeric;
      t.coding = KeyCoding::bcd;
    } else if (type == 'D') {
      t.type = KeyType::date;
      t.coding = KeyCoding::doubleLE;
    }
    const bool typeOk = type == 'C' || ((type == 'N' || type == 'F') && t.keyLength == 12) ||
                        (type == 'D' && t.keyLength == 8);
    if (!typeOk || t.keyLength < 1 || t.keyLength > 100 || t.groupLength < t.keyLength + 4 ||
        8 + t.groupLength + 4 > f.pageSize || !pageInFile(f, t.root, 1024))
      t.damage = f.name + ": tag " + t.name + ": damaged tag header at byte " + std::to_string(t.headerAt);
    f.tags.push_back(t);
  }
  return true;
}

bool readMdxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err) {
  const Tag& t = f.tags[static_cast<size_t>(tag)];
  const size_t size = static_cast<size_t>(f.pageSize);
  std::string block(size, '\0');
  auto* p = reinterpret_cast<unsigned char*>(block.data());
  if (!pageInFile(f, at, 1024) || !readBytes(f, at, p, size)) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  const uint32_t n = getU32(p);
  const size_t g = static_cast<size_t>(t.groupLength);
  if (n > size / g || 8 + n * g + 4 > size) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  const uint32_t last = getU32(p + 8 + n * g);
  const bool leaf = last == 0;
  const size_t children = leaf ? n : n + 1;
  fr.children.assign(children, 0);
  fr.entries.resize(children);
  fr.emits.assign(children, leaf);
  for (size_t i = 0; i < children; ++i) {
    const unsigned char* e = p + 8 + i * g;
    const uint32_t number = getU32(e);
    if (!leaf) {
      if (!pageInFile(f, int64_t{number} * 512, 1024)) {
        *err = damagedAt(f, tag, at);
        return false;
      }
      fr.children[i] = int64_t{number} * 512;
      if (i == n) break;
    } else {
      fr.entries[i].record = number;
    }
    const unsigned char* k = e + 4;
    if (t.coding == KeyCoding::bcd)
      fr.entries[i].key = sortableDouble(bcdValue(k));
    else if (t.coding == KeyCoding::doubleLE)
      fr.entries[i].key = sortableDouble(getDouble(k));
    else
      fr.entries[i].key.assign(reinterpret_cast<const char*>(k), static_cast<size_t>(t.keyLength));
  }
  return true;
}

}  // namespace ix
