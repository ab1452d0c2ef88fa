// Index files beside a table, read-only: dBASE III .ndx, Clipper .ntx, dBASE IV
// .mdx (several tags), FoxPro .idx (plain and compact) and .cdx (compact, several
// tags). An index file is opened, its tags listed with what their headers say
// (key expression and FOR condition as stored, descending and unique flags, key
// type and length), and a tag's leaf entries walked in its order, giving record
// numbers and keys, or sought by its tree to the first key at or after a value.
// Key expressions are never evaluated: the order is the one the leaf pages hold.
//
// Nothing stored is trusted. Every page offset is checked against the file's size
// and page grain, every count against its page, every decoded key against its
// page's bytes; a walk or a seek that loads more pages than the file holds (a
// loop in the tree) stops. What does not hold is one message naming the file,
// the tag of a compound file and the page: "orders.cdx: tag CUSTNO: damaged page
// at byte 5120". Record numbers are checked by the caller against its table (a
// stale index may name records past the end). Reads go by position, so one open
// file serves any number of cursors; no call ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace ix {

enum class Format : uint8_t { ndx, ntx, mdx, idx, idxCompact, cdx };

// The kind of value a tag's keys hold, as this reader compares them.
enum class KeyType : uint8_t { character, numeric, date };

// How the key bytes of a tag are stored (the reader turns each into the
// comparable form that Entry::key holds).
enum class KeyCoding : uint8_t {
  text,        // bytes as stored, compared bytewise
  doubleLE,    // 8-byte little-endian double (.ndx numbers and dates, .mdx dates)
  bcd,         // 12-byte dBASE IV BCD (.mdx numbers)
  sortable,    // FoxPro's bytewise-sortable 8-byte double, kept as stored
  sortableInt, // FoxPro's 4-byte integer key, kept as stored
  ntxNumber,   // Clipper's numeric text, kept as stored (it sorts bytewise)
};

// What a table tells the reader about its fields, for key types the index file
// does not store (a key expression that is a bare field name takes that field's
// type).
struct FieldHint {
  std::string name;  // as stored
  char type = 'C';   // the type letter
};

// One tag: a single-tag file's one, or one of a compound file's.
struct Tag {
  std::string name;           // the tag's name (a single-tag file: its file name's stem, upper case)
  std::string expression;     // the key expression as stored
  std::string forCondition;   // the FOR condition as stored, empty when none
  bool descending = false;    // the tag orders its keys from high to low
  bool unique = false;        // the tag keeps one key of each value
  KeyType type = KeyType::character;
  KeyCoding coding = KeyCoding::text;
  int keyLength = 0;          // stored bytes of a key
  int decimals = 0;           // .ntx: decimals of a numeric key
  std::string damage;         // empty, or the message of a tag whose header does not hold
  // Where its tree is, for the reader.
  int64_t headerAt = 0;       // byte offset of the tag's header
  int64_t root = 0;           // byte offset of its root page
  int groupLength = 0;        // bytes per entry where entries have a fixed size
  int maxKeys = 0;            // .ntx: entries a page may hold, as its header says
};

// An index file, open read-only.
struct IndexFile {
  IndexFile() = default;
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  files::SideFile file;       // the file, open while the value lives (fd -1 when closed)
  std::string path;           // the path it was opened by
  std::string name;           // its file name, as messages show it
  Format format = Format::ndx;
  int64_t size = 0;           // its size when opened
  int pageSize = 512;         // bytes of one page (a .mdx block)
  int grain = 512;            // page offsets are multiples of this
  std::vector<Tag> tags;      // its tags, in the file's order
  std::string damage;         // empty, or the message of a file that does not read as an index
};

// The format an index file's name says (.ndx, .ntx, .mdx, .idx, .cdx in any
// case); false for another name. An .idx is told plain or compact by its header.
bool formatForName(std::string_view fileName, Format* format);

// Opens `path` read-only as an index of `format` and reads its header and tags.
// The field hints give key types that the file does not store. False when the
// file does not open (err: "NAME: reason"); true otherwise, with f.damage set
// when its header is damaged or foreign (f.tags may then be empty), and a tag's
// damage when only that tag's header is.
bool openIndex(IndexFile& f, const std::string& path, Format format, const std::vector<FieldHint>& fields,
               std::string* err);

// Closes the file; the tags stay. Safe when closed.
void closeIndex(IndexFile& f);

// Opens `copy` as a second handle on the file of `f` with f's header as read
// (its tags and their roots, not read again), for a walk that outlives f or
// goes on on another thread. False with err when the file does not open again.
// REQUIRES: f was opened.
bool reopenIndex(IndexFile& copy, const IndexFile& f, std::string* err);

// The field names a key expression uses (upper case, in order, each once): the
// words of letters, digits and '_' that start with a letter or '_' and are not
// followed by '(' (function names) and do not follow "->" (alias names are
// dropped; the field after them kept).
std::vector<std::string> expressionFields(std::string_view expression);

// One leaf entry.
struct Entry {
  uint32_t record = 0;  // the record number as stored (not checked against a table)
  std::string key;      // the key in comparable form (see KeyCoding)
};

// A position in a tag's order: the pages from the root down to the current leaf.
struct Cursor {
  struct Frame {
    int64_t at = 0;                 // byte offset of the page
    std::vector<int64_t> children;  // per entry, the child page's offset (0 for none)
    std::vector<Entry> entries;     // per entry, its key and record
    std::vector<bool> emits;        // per entry, whether it is an entry of the order
    size_t next = 0;                // the entry the walk takes next
    bool childDone = false;         // whether entry `next`'s child was walked
  };
  const IndexFile* file = nullptr;
  int tag = -1;
  std::vector<Frame> stack;  // root first
  int64_t loads = 0;         // pages loaded since the walk started (loop guard)
  bool atEnd = true;         // no entry left
};

// Puts `c` before the first entry of tag `tag` of `f`. False with err on a
// damaged page. REQUIRES: f open, 0 <= tag < f.tags.size().
bool first(Cursor& c, const IndexFile& f, int tag, std::string* err);

// Puts `c` before the first entry whose key is at or after `sought` in the tag's
// order (for a descending tag: at or below it), by the tree. `sought` is in the
// comparable form (soughtKey); a character key is compared on its first
// sought.size() bytes, so a prefix finds the first key that starts with it. At
// the end when no key is at or after it. False with err on a damaged page.
bool seek(Cursor& c, const IndexFile& f, int tag, std::string_view sought, std::string* err);

// The next entry. False at the end (c.atEnd) or on a damaged page (err set).
bool next(Cursor& c, Entry* e, std::string* err);

// Compares key `a` with the sought key `b` in comparable form: negative, 0 or
// positive as a sorts before, with, or after b (a character key on its first
// b.size() bytes). Ascending; a descending tag negates it.
int compareKeys(std::string_view a, std::string_view b);

// The typed text of a seek as a sought key of tag t: character keys as the
// bytes given, numbers as a decimal number (a '.' or ',' before decimals),
// dates as YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD. False with err saying what
// was expected.
bool soughtKey(const Tag& t, std::string_view typed, std::string* key, std::string* err);

// A key in comparable form as text: character keys as stored (trailing blanks
// kept), numbers in the shortest form that reads back, dates as YYYY-MM-DD.
std::string keyText(const Tag& t, std::string_view key);

// The words of a tag for lists: "CUSTNO: UPPER(NAME) FOR .NOT.DELETED()
// descending unique", its type and key length.
std::string describeTag(const IndexFile& f, const Tag& t);

// ---- For the format readers (index_*.cpp) --------------------------------------

// The message for a damaged page at byte `at` of tag `tag` (-1: of the file).
std::string damagedAt(const IndexFile& f, int tag, int64_t at);
// Reads `count` bytes at `at` into `dest`; false when the file does not hold them.
bool readBytes(const IndexFile& f, int64_t at, unsigned char* dest, size_t count);
// True when `at` is a page offset of the file: at least `lowest`, a multiple of
// f.grain and a whole page inside the file.
bool pageInFile(const IndexFile& f, int64_t at, int64_t lowest);
// A NUL-ended text of at most `max` bytes at p, blanks at its end dropped.
std::string storedText(const unsigned char* p, size_t max);
// The key type for a key expression that is a bare field name of the table
// (N, F, I, Y, B numeric; D, T date; else character); fallback when it is no
// bare field name.
KeyType typeForExpression(std::string_view expression, const std::vector<FieldHint>& fields, KeyType fallback);

// Each format's header reader fills f.pageSize and f.tags (or f.damage); its
// page reader decodes one page of tag `tag` into a frame (false with err when
// the page is damaged).
bool readNdxHeader(IndexFile& f, const std::vector<FieldHint>& fields);
bool readNtxHeader(IndexFile& f, const std::vector<FieldHint>& fields);
bool readMdxHeader(IndexFile& f, const std::vector<FieldHint>& fields);
bool readFoxHeader(IndexFile& f, const std::vector<FieldHint>& fields);
bool readNdxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err);
bool readNtxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err);
bool readMdxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err);
bool readFoxPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err);

}  // namespace ix
