/*
 * Decodes the raw bytes of table records into typed values that an SQL writer can use. A layout is
 * built once per table, fixing column names, types and byte offsets; recordValues then applies it
 * to one record after another, refilling the same vector of values. Within a record, null flags
 * are looked at first, then the field type picks the decoding, and number or date bytes that do
 * not parse are kept as text. The layout holds a pointer to the table, so the table must outlive
 * it.
 */
#include "print/export_typed.h"

#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/codepage.h"
#include "table/memo.h"
#include "table/values.h"

namespace typed {
namespace {

// This module keeps no state: a layout is passed in.

using fieldtypes::SqlType;

bool isBlank(unsigned char c) { return c == ' ' || c == 0; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// [b, e) without blanks (and NULs) around it.
void trim(const unsigned char*& b, const unsigned char*& e) {
  while (e > b && isBlank(e[-1])) --e;
  while (b < e && isBlank(*b)) ++b;
}

// Bytes of code page `page` as UTF-8 text into v (ASCII copied as it is).
void setText(const codepage::CodePage& page, Value& v, const unsigned char* b, const unsigned char* e) {
  // Pure ASCII skips the code page conversion; one byte from 0x80 up sends the whole text through
  // it.
  v.kind = Kind::text;
  bool ascii = true;
  for (const unsigned char* p = b; p < e && ascii; ++p) ascii = *p < 0x80;
  if (ascii)
    v.bytes.assign(reinterpret_cast<const char*>(b), static_cast<size_t>(e - b));
  else
    v.bytes = codepage::toUtf8(page, std::string_view(reinterpret_cast<const char*>(b), static_cast<size_t>(e - b)));
}

void setBytes(Value& v, const unsigned char* b, size_t n) {
  v.kind = Kind::bytes;
  v.bytes.assign(reinterpret_cast<const char*>(b), n);
}

// A number as stored ("  +012.50", "-.5", "1.5E+10") in v: an integer when
// `integer` and it has no point or exponent and fits, else a double; text as
// stored when it is no number.
void setNumber(const codepage::CodePage& page, Value& v, const unsigned char* b, const unsigned char* e, bool integer) {
  const char* first = reinterpret_cast<const char*>(b);
  const char* last = reinterpret_cast<const char*>(e);
  // from_chars accepts a leading "-" but no "+", so the plus is stepped over here.
  if (first < last && *first == '+') ++first;
  if (integer) {
    int64_t n = 0;
    const auto r = std::from_chars(first, last, n);
    // The whole text must be used up: "12.50" stops at the point, and twenty nines overflow; both
    // go on to be read as a double.
    if (r.ec == std::errc() && r.ptr == last) {
      v.kind = Kind::integer;
      v.integer = n;
      return;
    }
  }
  // from_chars takes no leading ".": "-.5" is read as "-0.5".
  char text[80];
  const size_t length = static_cast<size_t>(last - first);
  // Leaves room for the added zero. A text of 79 characters or more does not fit and is kept as
  // text.
  if (length + 2 > sizeof text) return setText(page, v, b, e);
  size_t n = 0;
  // The sign is copied before the zero so that the zero lands between sign and point: "-.5" gives
  // "-", then "-0", then "-0.5".
  if (first < last && *first == '-') text[n++] = *first++;
  if (first < last && *first == '.') text[n++] = '0';
  std::memcpy(text + n, first, static_cast<size_t>(last - first));
  n += static_cast<size_t>(last - first);
  const std::string_view d(text, n);
  // A number has a digit; a double the decoder wrote may also be inf or nan.
  bool digits = d == "inf" || d == "-inf" || d == "nan" || d == "-nan";
  for (const char c : d) digits = digits || isDigit(static_cast<unsigned char>(c));
  double x = 0;
  const auto r = std::from_chars(text, text + n, x);
  // A number out of a double's range, such as "1E+999", fails here and stays text.
  if (digits && r.ec == std::errc() && r.ptr == text + n) {
    v.kind = Kind::real;
    v.real = x;
    return;
  }
  // Uses the stored bytes, not the copy in the buffer, so a leading "+" is kept.
  setText(page, v, b, e);
}

// True when the 8 bytes at p are a date YYYYMMDD of the calendar.
bool calendarDate(const unsigned char* p) {
  // All eight bytes must be digits before the arithmetic below means anything; a blank inside the
  // date fails here.
  for (int i = 0; i < 8; ++i)
    if (!isDigit(p[i])) return false;
  auto number = [p](int at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[at + i] - '0');
    return v;
  };
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = number(0, 4), m = number(4, 2), d = number(6, 2);
  if (m < 1 || m > 12 || d < 1) return false;
  // 1900 divides by 100 but not by 400, so 19000229 is refused, while 20000229 is accepted.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// True for an empty range too, so the caller tests for that itself.
bool onlyStars(const unsigned char* b, const unsigned char* e) {
  for (; b < e; ++b)
    if (*b != '*') return false;
  return true;
}

// Blanks, NULs and zero digits in any mix count as pointing to no memo.
bool noMemoPointer(const unsigned char* b, size_t width) {
  for (size_t i = 0; i < width; ++i)
    if (b[i] != ' ' && b[i] != 0 && b[i] != '0') return false;
  return true;
}

// The whole of a memo (its stored bytes, up to the memo reader's limit).
std::string memoBytes(const memo::Memo& m) {
  std::string out;
  constexpr size_t piece = size_t{64} << 10;
  int64_t from = 0;
  for (;;) {
    // The buffer grows by one piece before each read and is cut to the bytes received at the end.
    // A memo of 100,000 bytes takes reads of 65,536 and 34,464; one of exactly 65,536 needs a
    // second read that returns 0.
    out.resize(static_cast<size_t>(from) + piece);
    const size_t got = memo::readMemo(m, from, reinterpret_cast<unsigned char*>(out.data()) + from, piece);
    from += static_cast<int64_t>(got);
    if (got < piece) break;
  }
  out.resize(static_cast<size_t>(from));
  return out;
}

// A memo field's value: its text (M) or bytes (others); null when it cannot be
// read (counted), and for no memo an empty text (M) or null.
void setMemo(const Layout& layout, int64_t& unread, Value& v, const Column& c, const table::FieldDesc& d, const unsigned char* b) {
  const memo::Memo m = memo::wholeMemo(memo::locateMemo(layout.table->memo, b, c.width, d.fieldType));
  // With no memo file, a field that still holds a pointer has lost its memo and is counted; a
  // blank pointer has lost nothing.
  const bool lost = m.status == memo::Status::unreadable ||
                    (m.status == memo::Status::noFile && !noMemoPointer(b, c.width));
  if (lost) ++unread;
  if (m.status != memo::Status::ok) {
    v.kind = lost || d.fieldType != 'M' ? Kind::null : Kind::text;
    // Values are reused from record to record, so the text of an earlier memo must be cleared.
    v.bytes.clear();
    return;
  }
  const std::string all = memoBytes(m);
  const auto* p = reinterpret_cast<const unsigned char*>(all.data());
  if (d.fieldType == 'M')
    setText(*layout.page, v, p, p + all.size());
  else
    setBytes(v, p, all.size());
}

// The text the record view (or the export, where it differs) shows.
std::string shownText(const table::FieldDesc& d, uint8_t version, const unsigned char* b, size_t width) {
  const fieldtypes::FieldType& type = fieldtypes::typeOf(d.fieldType, version);
  // A type's own export decoder goes before the general one.
  if (type.exportDecode != nullptr) return type.exportDecode(d, b, width).text;
  return values::decodeField(d, version, b, width).text;
}

void setValue(const Layout& layout, int64_t& unread, Value& v, const Column& c, const unsigned char* r) {
  const table::Table& tb = *layout.table;
  const table::FieldDesc& d = tb.field(c.field);
  const uint8_t version = tb.tableInfo().version;
  const fieldtypes::FieldType& type = fieldtypes::typeOf(d.fieldType, version);
  const unsigned char* b = r + c.offset;
  const unsigned char* e = b + c.width;
  const codepage::CodePage& page = *layout.page;
  // Null is set first, so the paths below that return without storing anything leave the value
  // null.
  v.kind = Kind::null;
  if (type.memo) return setMemo(layout, unread, v, c, d, b);
  switch (type.exportKind) {
    // Cuts blanks at the end only; leading blanks belong to the text.
    case fieldtypes::ExportKind::text:
      while (e > b && isBlank(e[-1])) --e;
      return setText(page, v, b, e);
    case fieldtypes::ExportKind::number:
      trim(b, e);
      // A number field that is blank or filled with stars holds no number and stays null.
      if (b == e || onlyStars(b, e)) return;
      return setNumber(page, v, b, e, c.type == SqlType::integer);
    case fieldtypes::ExportKind::date: {
      trim(b, e);
      if (b == e || (c.width == 8 && std::memcmp(b, "00000000", 8) == 0)) return;
      // 20240307 becomes 2024-03-07. Eight digits that are no calendar date, such as 20240230, are
      // kept as text below.
      if (e - b == 8 && calendarDate(b)) {
        v.kind = Kind::text;
        v.bytes.resize(10);
        std::memcpy(v.bytes.data(), b, 4);
        v.bytes[4] = '-';
        std::memcpy(v.bytes.data() + 5, b + 4, 2);
        v.bytes[7] = '-';
        std::memcpy(v.bytes.data() + 8, b + 6, 2);
        return;
      }
      return setText(page, v, b, e);
    }
    case fieldtypes::ExportKind::logical:
      trim(b, e);
      if (e - b != 1) return;
      // strchr also matches the NUL that ends its string, hence the test against 0. A letter in
      // neither set, such as "?", leaves the value null.
      if (std::strchr("TtYy", *b) != nullptr && *b != 0) {
        v.kind = Kind::integer;
        v.integer = 1;
      } else if (std::strchr("FfNn", *b) != nullptr && *b != 0) {
        v.kind = Kind::integer;
        v.integer = 0;
      }
      return;
    case fieldtypes::ExportKind::memoText:
      return;
    case fieldtypes::ExportKind::shown:
      break;
  }
  // Binary columns take the field's full width undecoded and untrimmed, since blanks and NULs are
  // data there.
  if (c.type == SqlType::blob) return setBytes(v, b, c.width);
  const std::string text = shownText(d, version, b, c.width);
  if (text.empty()) return;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  // The decoded text is parsed back into a number, so a numeric column gets a number and not its
  // display form.
  if (c.type == SqlType::integer || c.type == SqlType::real)
    return setNumber(page, v, t, t + text.size(), c.type == SqlType::integer);
  setText(page, v, t, t + text.size());
}

}  // namespace

Layout layoutOf(const table::Table& tb, bool withDeleted) { return layoutOf(tb, withDeleted, codepage::activePage()); }

Layout layoutOf(const table::Table& tb, bool withDeleted, codepage::Page page) {
  Layout layout;
  layout.table = &tb;
  layout.page = std::move(page);
  const table::TableInfo& t = tb.tableInfo();
  // Folds ASCII letters only; the names are compared after conversion to UTF-8.
  auto folded = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, int> nextTried;
  if (withDeleted) {
    Column c;
    c.name = "_deleted";
    c.type = SqlType::logical;
    layout.columns.push_back(c);
    taken.insert(folded(c.name));
  }
  for (int k = 1; k <= t.fieldCount; ++k) {
    const table::FieldDesc& d = tb.field(k);
    Column c;
    c.field = k;
    // A field starts one byte past the end of the field before it.
    c.offset = static_cast<size_t>(tb.fieldEnd(k - 1)) + 1;
    c.width = d.fieldWidth;
    c.type = fieldtypes::typeOf(d.fieldType, t.version).sqlType;
    if (c.type == SqlType::byDecimals) {
      c.type = d.fieldDecimals > 0 ? SqlType::real : SqlType::integer;
      // The decimals and their point take up part of the width: width 10 with 2 decimals leaves 7
      // whole digits, width 20 with none leaves 20.
      c.wholeDigits = d.fieldWidth - (d.fieldDecimals > 0 ? d.fieldDecimals + 1 : 0);
    }
    std::string name = d.fieldName.empty() ? "FIELD" + std::to_string(k) : codepage::toUtf8(*layout.page, d.fieldName);
    std::string unique = name;
    // The counter belongs to the folded name and carries on from its last suffix: NAME, name, Name
    // become NAME, name_2, Name_3. A suffixed name that an earlier column has is skipped.
    int& n = nextTried.try_emplace(folded(name), 2).first->second;
    while (taken.count(folded(unique)) != 0) unique = name + "_" + std::to_string(n++);
    taken.insert(folded(unique));
    c.name = unique;
    layout.columns.push_back(c);
  }
  // The number of bytes a record needs for its last field to be complete.
  layout.reach = static_cast<size_t>(tb.fieldEnd(t.fieldCount)) + 1;
  return layout;
}

void recordValues(const Layout& layout, const unsigned char* record, size_t size, std::vector<Value>& values,
                  int64_t& memosUnread) {
  const table::Table& tb = *layout.table;
  const table::TableInfo& t = tb.tableInfo();
  // A short record's missing bytes read as blanks.
  thread_local std::vector<unsigned char> padded;
  const unsigned char* r = record;
  if (size < layout.reach) {
    // Refilling the whole buffer keeps bytes of an earlier short record from showing through. The
    // buffer is kept per thread to save allocations.
    padded.assign(layout.reach, ' ');
    std::memcpy(padded.data(), record, size);
    r = padded.data();
  }
  const unsigned char* nullFlags = nullptr;
  size_t nullWidth = 0;
  if (t.nullFlagsField > 0) {
    nullFlags = r + tb.fieldEnd(t.nullFlagsField - 1) + 1;
    nullWidth = tb.field(t.nullFlagsField).fieldWidth;
  }
  // Resizing keeps the old elements, so the loop must set the kind of each one anew.
  values.resize(layout.columns.size());
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    const Column& c = layout.columns[i];
    Value& v = values[i];
    // Table fields count from 1, so 0 marks the deleted column, which is read from the record's
    // first byte.
    if (c.field == 0) {
      v.kind = Kind::integer;
      v.integer = table::isDeleted(r[0]) ? 1 : 0;
      continue;
    }
    const table::FieldDesc& d = tb.field(c.field);
    // The flag is tested before the field is decoded, so whatever bytes a null field holds are
    // ignored, and a null memo is neither read nor counted as unread.
    if (nullFlags != nullptr && d.nullBit >= 0 && values::flagBitSet(nullFlags, nullWidth, d.nullBit)) {
      v.kind = Kind::null;
      continue;
    }
    setValue(layout, memosUnread, v, c, r);
  }
}

}  // namespace typed
