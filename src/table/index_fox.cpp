// FoxPro .idx (plain and compact) and .cdx (compact, several tags): 512-byte
// pages at byte offsets. A tag's header holds its root page's offset (0-3), the
// key length (12-13) and options (14: 0x01 unique, 0x08 a FOR condition, 0x20
// compact, 0x40 compound). A plain header has the key expression at 16 and the
// FOR condition at 236 (220 bytes each); a compact one is 1024 bytes, with the
// order at 502 (1 descending) and the key expression, a NUL and the FOR
// condition from byte 512. A .cdx starts with a compact tag whose keys are the
// tag names and whose record numbers are the offsets of the tags' headers.
//
// A page holds its kind (0-1: bit 1 a leaf), its count of keys (2-3) and its
// siblings (4-11). Plain pages hold entries of the key and a big-endian number
// (a leaf's record, an inner page's child offset); compact inner pages hold the
// key, the record and the child. A compact leaf holds (12-23) its free bytes,
// the record mask, the duplicate and trailing masks, the bits of the record
// number, duplicate count and trailing count, and the bytes of an entry; from 24
// the entries, each those bits packed little-endian; the keys are packed from
// the page's end backwards, each without the bytes it shares with the key
// before it (the duplicate count) and its trailing blanks (character keys) or
// zero bytes (others). Each key of an inner page is the last key of its child.
// Numbers and dates are stored to sort bytewise (index_coding's sortable form).
#include "table/index.h"
#include "table/index_coding.h"

namespace ix {
namespace {

bool compact(const IndexFile& f) { return f.format != Format::idx; }

void readTagHeader(IndexFile& f, int64_t at, const std::vector<FieldHint>& fields, Tag& t) {
  unsigned char h[1024] = {};
  const size_t want = compact(f) ? 1024 : 512;
  t.headerAt = at;
  if (!readBytes(f, at, h, want)) {
    t.damage = damagedAt(f, -1, at);
    if (!t.name.empty()) t.damage = f.name + ": tag " + t.name + ": damaged tag header at byte " + std::to_string(at);
    return;
  }
  t.root = getU32(h);
  t.keyLength = static_cast<int>(getU16(h + 12));
  const unsigned char options = h[14];
  t.unique = (options & 0x01) != 0;
  if (compact(f)) {
    t.descending = getU16(h + 502) == 1;
    t.expression = storedText(h + 512, 512);
    size_t n = 0;
    while (n < 512 && h[512 + n] != 0) ++n;
    if ((options & 0x08) && n + 1 < 512) t.forCondition = storedText(h + 512 + n + 1, 512 - n - 1);
  } else {
    t.expression = storedText(h + 16, 220);
    if (options & 0x08) t.forCondition = storedText(h + 236, 220);
  }
  t.type = typeForExpression(t.expression, fields, KeyType::character);
  if (t.type == KeyType::character) t.coding = KeyCoding::text;
  else if (t.keyLength == 4) t.coding = KeyCoding::sortableInt;
  else if (t.keyLength == 8) t.coding = KeyCoding::sortable;
  else t.type = KeyType::character;  // a number in a form this reader does not know: compared as bytes
  t.groupLength = t.keyLength + (compact(f) ? 8 : 4);
  if (t.keyLength < 1 || t.keyLength > 240 || 12 + t.groupLength > 512 || !pageInFile(f, t.root, 512)) {
    t.damage = f.name + ": damaged index header at byte " + std::to_string(at);
    if (f.format == Format::cdx && !t.name.empty())
      t.damage = f.name + ": tag " + t.name + ": damaged tag header at byte " + std::to_string(at);
  }
}

std::string tagName(const std::string& key) {
  size_t n = key.size();
  while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == '\0')) --n;
  return key.substr(0, n);
}

// A compact leaf's entries.
bool readCompactLeaf(const IndexFile& f, int tag, int64_t at, const unsigned char* p, Cursor::Frame& fr,
                     std::string* err) {
  const Tag& t = f.tags[static_cast<size_t>(tag)];
  const uint32_t n = getU16(p + 2);
  const unsigned recordBits = p[20], dupBits = p[21], trailBits = p[22], entryBytes = p[23];
  const size_t kl = static_cast<size_t>(t.keyLength);
  if (entryBytes < 1 || entryBytes > 8 || recordBits > 32 || dupBits > 16 || trailBits > 16 ||
      recordBits + dupBits + trailBits > 8 * entryBytes || 24 + size_t{n} * entryBytes > 512) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  const char fill = t.type == KeyType::character ? ' ' : '\0';
  fr.children.assign(n, 0);
  fr.entries.resize(n);
  fr.emits.assign(n, true);
  size_t keyEnd = 512;  // keys are taken from here backwards
  const size_t entriesEnd = 24 + size_t{n} * entryBytes;
  std::string previous;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t v = getPacked(p + 24 + i * entryBytes, entryBytes);
    const uint64_t record = v & ((uint64_t{1} << recordBits) - 1);
    const size_t dup = (v >> recordBits) & ((uint64_t{1} << dupBits) - 1);
    const size_t trail = (v >> (recordBits + dupBits)) & ((uint64_t{1} << trailBits) - 1);
    if (dup + trail > kl || dup > previous.size() || (i == 0 && dup != 0)) {
      *err = damagedAt(f, tag, at);
      return false;
    }
    const size_t stored = kl - dup - trail;
    if (keyEnd < entriesEnd + stored) {
      *err = damagedAt(f, tag, at);
      return false;
    }
    keyEnd -= stored;
    std::string key = previous.substr(0, dup);
    key.append(reinterpret_cast<const char*>(p + keyEnd), stored);
    key.append(trail, fill);
    fr.entries[i].record = static_cast<uint32_t>(record);
    fr.entries[i].key = key;
    previous = std::move(key);
  }
  return true;
}

}  // namespace

bool readFoxHeader(IndexFile& f, const std::vector<FieldHint>& fields) {
  f.pageSize = 512;
  f.grain = 512;
  unsigned char h[16];
  if (!readBytes(f, 0, h, sizeof h)) {
    f.damage = f.name + ": no index header (the file is short)";
    return false;
  }
  if (f.format == Format::idx && (h[14] & 0x20)) f.format = Format::idxCompact;
  if (f.format != Format::cdx) {
    Tag t;
    t.name = f.name.substr(0, f.name.rfind('.'));
    for (char& c : t.name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    readTagHeader(f, 0, fields, t);
    if (!t.damage.empty()) {
      f.damage = t.damage;
      return false;
    }
    f.tags.push_back(t);
    return true;
  }
  if (!(h[14] & 0x20)) {
    f.damage = f.name + ": damaged index header at byte 0";
    return false;
  }
  // The tag directory: a compact tag of names, walked as any tag.
  Tag directory;
  readTagHeader(f, 0, {}, directory);
  directory.type = KeyType::character;
  directory.coding = KeyCoding::text;
  if (!directory.damage.empty()) {
    f.damage = directory.damage;
    return false;
  }
  f.tags.push_back(directory);
  std::vector<std::pair<std::string, int64_t>> found;
  Cursor c;
  Entry e;
  std::string err;
  bool ok = first(c, f, 0, &err);
  while (ok && next(c, &e, &err)) {
    if (found.size() >= 4096) break;
    found.emplace_back(tagName(e.key), e.record);
  }
  f.tags.clear();
  if (!err.empty()) {
    f.damage = err;
    return false;
  }
  for (const auto& [name, at] : found) {
    Tag t;
    t.name = name;
    if (at < 1024 || at % 512 != 0) {
      t.damage = f.name + ": tag " + name + ": damaged tag header at byte " + std::to_string(at);
    } else {
      readTagHeader(f, at, fields, t);
    }
    f.tags.push_back(t);
  }
  return true;
}

bool readFoxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err) {
  const Tag& t = f.tags[static_cast<size_t>(tag)];
  unsigned char p[512];
  if (!pageInFile(f, at, 512) || !readBytes(f, at, p, sizeof p)) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  const uint32_t kind = getU16(p);
  const uint32_t n = getU16(p + 2);
  const bool leaf = (kind & 2) != 0;
  if (kind > 3) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  if (leaf && compact(f)) return readCompactLeaf(f, tag, at, p, fr, err);
  const size_t kl = static_cast<size_t>(t.keyLength);
  const size_t g = static_cast<size_t>(t.groupLength);
  if (12 + n * g > 512) {
    *err = damagedAt(f, tag, at);
    return false;
  }
  fr.children.assign(n, 0);
  fr.entries.resize(n);
  fr.emits.assign(n, leaf);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* e = p + 12 + i * g;
    fr.entries[i].key.assign(reinterpret_cast<const char*>(e), kl);
    const uint32_t number = getU32BE(e + kl);
    if (leaf) {
      fr.entries[i].record = number;
      continue;
    }
    const int64_t child = compact(f) ? getU32BE(e + kl + 4) : number;
    fr.entries[i].record = compact(f) ? number : 0;
    if (!pageInFile(f, child, 512)) {
      *err = damagedAt(f, tag, at);
      return false;
    }
    fr.children[i] = child;
  }
  return true;
}

}  // namespace ix
