/*
 * Opens index files of five formats and walks the keys of their tags in order. openIndex lets the
 * format's reader fill the tags; first or seek then places a Cursor, and next hands out one entry
 * at a time, loading pages onto the cursor's stack as it descends. The cursor keeps a pointer to
 * the IndexFile, which must stay open and in place meanwhile. soughtKey turns typed text into the
 * stored form that seek compares byte by byte, and keyText goes the other way for display.
 */
#include "table/index.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "table/index_coding.h"

namespace ix {
namespace {

// The deepest tree a walk follows; a deeper one is a loop or damage.
constexpr size_t maxDepth = 64;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string lowerExtension(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string e(fileName.substr(dot + 1));
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

bool readPage(const IndexFile& f, int tag, int64_t at, Cursor::Frame& fr, std::string* err) {
  fr = Cursor::Frame{};
  fr.at = at;
  switch (f.format) {
    case Format::ndx: return readNdxPage(f, tag, at, fr, err);
    case Format::ntx: return readNtxPage(f, tag, at, fr, err);
    case Format::mdx: return readMdxPage(f, tag, at, fr, err);
    default: return readFoxPage(f, tag, at, fr, err);
  }
}

// Loads the page at `at` onto the cursor's stack, with the loop guards.
bool push(Cursor& c, int64_t at, std::string* err) {
  const IndexFile& f = *c.file;
  // A sound tree needs a page once, so a cursor may load no more than the file's pages plus 64:
  // 10240 bytes in pages of 512 allow 21 + 64 = 85. This ends a walk that damaged links keep
  // sending to the same pages without going deep.
  const int64_t pages = f.size / f.pageSize + 1;
  if (c.stack.size() >= maxDepth || ++c.loads > pages + static_cast<int64_t>(maxDepth)) {
    *err = damagedAt(f, c.tag, at);
    c.atEnd = true;
    return false;
  }
  c.stack.emplace_back();
  if (!readPage(f, c.tag, at, c.stack.back(), err)) {
    c.stack.clear();
    c.atEnd = true;
    return false;
  }
  return true;
}

// Resets the cursor and loads the tag's root page. tag must be a valid position in f.tags. A tag
// already marked damaged is refused with its own message.
bool start(Cursor& c, const IndexFile& f, int tag, std::string* err) {
  c = Cursor{};
  c.file = &f;
  c.tag = tag;
  const Tag& t = f.tags[static_cast<size_t>(tag)];
  if (!t.damage.empty()) {
    *err = t.damage;
    return false;
  }
  if (f.file.fd < 0) {
    *err = f.name + ": the index file is closed";
    return false;
  }
  c.atEnd = false;
  return push(c, t.root, err);
}

}  // namespace

IndexFile::~IndexFile() { closeIndex(*this); }

// Goes by the name's extension, in upper or lower case; *format stays untouched when it is
// unknown.
bool formatForName(std::string_view fileName, Format* format) {
  const std::string e = lowerExtension(fileName);
  if (e == "ndx") *format = Format::ndx;
  else if (e == "ntx") *format = Format::ntx;
  else if (e == "mdx") *format = Format::mdx;
  else if (e == "idx") *format = Format::idx;
  else if (e == "cdx") *format = Format::cdx;
  else return false;
  return true;
}

// True means that the file could be opened, not that its tags are usable: the header readers
// return nothing here, and start refuses a tag whose damage text is set.
bool openIndex(IndexFile& f, const std::string& path, Format format, const std::vector<FieldHint>& fields,
               std::string* err) {
  closeIndex(f);
  f.tags.clear();
  f.damage.clear();
  f.path = path;
  const size_t slash = path.rfind('/');
  f.name = slash == std::string::npos ? path : path.substr(slash + 1);
  f.format = format;
  const int e = files::openSideFile(f.file, path);
  if (e != 0) {
    *err = f.name + ": " + std::strerror(e);
    return false;
  }
  f.size = files::sideFileSize(f.file);
  switch (format) {
    case Format::ndx: readNdxHeader(f, fields); break;
    case Format::ntx: readNtxHeader(f, fields); break;
    case Format::mdx: readMdxHeader(f, fields); break;
    default: readFoxHeader(f, fields); break;
  }
  return true;
}

void closeIndex(IndexFile& f) { files::closeSideFile(f.file); }

// Gives copy a file handle of its own without reading the headers again; the size is taken over
// from f, not measured.
bool reopenIndex(IndexFile& copy, const IndexFile& f, std::string* err) {
  closeIndex(copy);
  copy.path = f.path;
  copy.name = f.name;
  copy.format = f.format;
  copy.size = f.size;
  copy.pageSize = f.pageSize;
  copy.grain = f.grain;
  copy.tags = f.tags;
  copy.damage = f.damage;
  const int e = files::openSideFile(copy.file, f.path);
  if (e != 0) {
    *err = f.name + ": " + std::strerror(e);
    return false;
  }
  return true;
}

// Gives the names in upper case, without repeats, in order of first appearance.
// UPPER(CUST->NAME)+DTOS(DAY)+NAME gives NAME and DAY: the functions and the alias drop out.
std::vector<std::string> expressionFields(std::string_view x) {
  std::vector<std::string> out;
  bool afterArrow = false;
  for (size_t i = 0; i < x.size();) {
    const auto c = static_cast<unsigned char>(x[i]);
    if (c == '"' || c == '\'' || c == '[') {  // a literal
      const char close = c == '[' ? ']' : static_cast<char>(c);
      const size_t end = x.find(close, i + 1);
      i = end == std::string_view::npos ? x.size() : end + 1;
      afterArrow = false;
      continue;
    }
    if (c == '-' && i + 1 < x.size() && x[i + 1] == '>') {
      afterArrow = true;
      i += 2;
      continue;
    }
    if (c == '.' ) {  // .AND. .T. and the like
      const size_t end = x.find('.', i + 1);
      // The limit of 4 fits .AND. and .NOT., whose dots are 4 apart; without the skip, AND would
      // be taken for a field.
      if (end != std::string_view::npos && end - i <= 4) {
        i = end + 1;
        continue;
      }
    }
    if (std::isalpha(c) || c == '_') {
      size_t j = i;
      while (j < x.size() && (std::isalnum(static_cast<unsigned char>(x[j])) || x[j] == '_')) ++j;
      size_t k = j;
      while (k < x.size() && x[k] == ' ') ++k;
      const bool call = k < x.size() && x[k] == '(';
      const bool alias = k + 1 < x.size() && x[k] == '-' && x[k + 1] == '>';
      if (!call && !alias) {
        const std::string w = upper(x.substr(i, j - i));
        bool seen = false;
        for (const std::string& s : out) seen = seen || s == w;
        if (!seen) out.push_back(w);
      }
      (void)afterArrow;
      afterArrow = false;
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

// Compares what follows the last arrow with the field names: CUST->AGE takes the type of AGE,
// while UPPER(NAME) matches no plain name and gets fallback.
KeyType typeForExpression(std::string_view expression, const std::vector<FieldHint>& fields, KeyType fallback) {
  std::string x = upper(expression);
  while (!x.empty() && x.back() == ' ') x.pop_back();
  while (!x.empty() && x.front() == ' ') x.erase(0, 1);
  const size_t arrow = x.rfind("->");
  if (arrow != std::string::npos) x = x.substr(arrow + 2);
  for (const FieldHint& h : fields) {
    if (upper(h.name) != x) continue;
    switch (h.type) {
      case 'N': case 'F': case 'I': case 'Y': case 'B': case '+': case 'O': return KeyType::numeric;
      case 'D': case 'T': case '@': return KeyType::date;
      default: return KeyType::character;
    }
  }
  return fallback;
}

std::string damagedAt(const IndexFile& f, int tag, int64_t at) {
  std::string m = f.name + ": ";
  if (tag >= 0 && (f.format == Format::mdx || f.format == Format::cdx) && !f.tags[static_cast<size_t>(tag)].name.empty())
    m += "tag " + f.tags[static_cast<size_t>(tag)].name + ": ";
  return m + "damaged page at byte " + std::to_string(at);
}

// A short read counts as failure, so on true dest holds all count bytes.
bool readBytes(const IndexFile& f, int64_t at, unsigned char* dest, size_t count) {
  return at >= 0 && files::readSideFile(f.file, at, dest, count) == static_cast<int64_t>(count);
}

// The whole page must fit: with a size of 2048 and a grain and page of 512, 1536 passes and 2048
// fails. grain must not be 0.
bool pageInFile(const IndexFile& f, int64_t at, int64_t lowest) {
  return at >= lowest && at % f.grain == 0 && at <= f.size - f.pageSize;
}

std::string storedText(const unsigned char* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Loads just the root; the first call of next goes down to the first entry.
bool first(Cursor& c, const IndexFile& f, int tag, std::string* err) { return start(c, f, tag, err); }

// Places the cursor before the first entry whose key does not come before sought. True says
// nothing about a match: the caller must compare the key that next returns.
bool seek(Cursor& c, const IndexFile& f, int tag, std::string_view sought, std::string* err) {
  if (!start(c, f, tag, err)) return false;
  const bool descending = f.tags[static_cast<size_t>(tag)].descending;
  for (;;) {
    Cursor::Frame& fr = c.stack.back();
    size_t i = 0;
    for (; i < fr.entries.size(); ++i) {
      if (!fr.emits[i] && fr.entries[i].key.empty()) break;  // the last child: past every key
      int cmp = compareKeys(fr.entries[i].key, sought);
      if (descending) cmp = -cmp;
      if (cmp >= 0) break;
    }
    fr.next = i;
    fr.childDone = false;
    if (i >= fr.entries.size() || fr.children[i] == 0) return true;
    // The child goes on the stack now, so next must not load it again; once the child is used up,
    // next comes back to entry i itself.
    fr.childDone = true;
    const int64_t child = fr.children[i];
    if (!push(c, child, err)) return false;
  }
}

// False means either the end or a failure; err is left alone at the plain end.
bool next(Cursor& c, Entry* e, std::string* err) {
  while (!c.atEnd) {
    if (c.stack.empty()) {
      c.atEnd = true;
      break;
    }
    Cursor::Frame& fr = c.stack.back();
    if (fr.next >= fr.entries.size()) {
      c.stack.pop_back();
      continue;
    }
    const size_t i = fr.next;
    if (fr.children[i] != 0 && !fr.childDone) {
      // The child's entries come before entry i. The mark is set before push, as growing the stack
      // can move the frame that fr refers to.
      fr.childDone = true;
      if (!push(c, fr.children[i], err)) return false;
      continue;
    }
    fr.next = i + 1;
    fr.childDone = false;
    if (fr.emits[i]) {
      *e = fr.entries[i];
      return true;
    }
  }
  return false;
}

// Not symmetric: the stored key goes first. SMITHSON against SMITH gives 0, since b is a prefix,
// while SM against SMITH gives -1. So a seek with a short text stops at the first key that begins
// with it.
int compareKeys(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  const int cmp = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (cmp != 0) return cmp < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : 0;
}

bool soughtKey(const Tag& t, std::string_view typed, std::string* key, std::string* err) {
  // The text is cut to the key length but not padded, so that a short text works as a prefix in
  // compareKeys.
  if (t.type == KeyType::character) {
    *key = std::string(typed.substr(0, static_cast<size_t>(t.keyLength)));
    return true;
  }
  std::string s(typed);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  if (t.type == KeyType::date) {
    int y, m, d;
    if (!parseDate(s, &y, &m, &d)) {
      *err = "A date is YYYY-MM-DD";
      return false;
    }
    const int64_t jd = julianDay(y, m, d);
    if (t.coding == KeyCoding::text) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
      *key = buf;
    } else if (t.coding == KeyCoding::sortableInt) {
      *key = sortableInt(static_cast<int32_t>(jd));
    } else {
      *key = sortableDouble(static_cast<double>(jd));
    }
    return true;
  }
  // A comma is taken as the decimal mark: 3,5 becomes 3.5, while 1,234.5 turns into 1.234.5 and is
  // refused because strtod does not use all of it.
  for (char& c : s)
    if (c == ',') c = '.';
  char* end = nullptr;
  const double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) {
    *err = "A number is digits with an optional sign and decimals";
    return false;
  }
  // For an integer key the value is held to the 32-bit range before the cast, which is undefined
  // outside it: 1e12 becomes 2147483647, and 2.7 becomes 2.
  if (t.coding == KeyCoding::ntxNumber)
    *key = ntxNumberKey(v, t.keyLength, t.decimals);
  else if (t.coding == KeyCoding::sortableInt)
    *key = sortableInt(static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, v))));
  else
    *key = sortableDouble(v);
  return true;
}

// Undoes the coding that soughtKey applies. A sortable key with too few bytes for its coding is
// read as the number 0.
std::string keyText(const Tag& t, std::string_view key) {
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  double v = 0;
  if (t.coding == KeyCoding::text) return std::string(key);
  if (t.coding == KeyCoding::ntxNumber) {
    v = ntxNumber(key);
  } else if (t.coding == KeyCoding::sortableInt && key.size() >= 4) {
    v = fromSortableInt(p);
  } else if (key.size() >= 8) {
    v = fromSortable(p);
  }
  if (t.type == KeyType::date) return julianDate(static_cast<int64_t>(std::llround(v)));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Builds one line such as NAME: UPPER(NAME) FOR ACTIVE, unique, character key of 20 bytes.
std::string describeTag(const IndexFile& f, const Tag& t) {
  std::string s = t.name + ": " + t.expression;
  if (!t.forCondition.empty()) s += " FOR " + t.forCondition;
  if (t.descending) s += ", descending";
  if (t.unique) s += ", unique";
  const char* type = t.type == KeyType::numeric ? "numeric" : t.type == KeyType::date ? "date" : "character";
  s += std::string(", ") + type + " key of " + std::to_string(t.keyLength) + " bytes";
  (void)f;
  return s;
}

}  // namespace ix
