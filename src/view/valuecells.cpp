/*
 * Turns one field of a raw record into the short text a cell shows, together with the record
 * position each character came from. shownValueOf tries the null flag first, then memos, then
 * dates, then the remaining types, either copied from the record or decoded. `source` is either
 * empty, for text with no direct place in the record, or exactly as long as `text`; each step that
 * trims, cuts or inserts has to keep it so. The decimal helpers work afterwards on a finished
 * number text.
 */
#include "view/valuecells.h"

#include <algorithm>

#include "table/fieldtypes.h"
#include "table/memo.h"
#include "table/values.h"

namespace view {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes [from, to) of the record as the value, with their positions.
void copied(const unsigned char* record, size_t size, size_t from, size_t to, ShownValue& out) {
  // A range that is empty or reversed gives an empty value. Positions beyond `size`, or a null
  // record, read as blanks but still get their source position.
  out.text.resize(to > from ? to - from : 0);
  out.source.resize(out.text.size());
  for (size_t k = from; k < to; ++k) {
    out.text[k - from] = record && k < size ? static_cast<char>(record[k]) : ' ';
    out.source[k - from] = static_cast<int32_t>(k);
  }
}

void trimTrailingBlanks(ShownValue& v) {
  size_t n = v.text.size();
  while (n > 0 && v.text[n - 1] == ' ') --n;
  v.text.resize(n);
  if (!v.source.empty()) v.source.resize(n);
}

void trimLeadingBlanks(ShownValue& v) {
  size_t n = 0;
  while (n < v.text.size() && v.text[n] == ' ') ++n;
  v.text.erase(0, n);
  if (!v.source.empty()) v.source.erase(v.source.begin(), v.source.begin() + static_cast<ptrdiff_t>(n));
}

// The first line of a text memo: its bytes up to the first line end, each tab a
// blank; reads at most 4 * maxCells + 2 bytes of it.
std::string firstLine(const memo::Memo& m, size_t maxCells) {
  // With maxCells 20 this reads at most 82 bytes, however long the memo is.
  std::string bytes(4 * maxCells + 2, '\0');
  const size_t got = memo::readMemo(m, 0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  bytes.resize(got);
  for (size_t k = 0; k < bytes.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(bytes[k]);
    // Byte 0x8D ends the line only when a line feed follows; alone, or as the last byte read, it
    // stays in the text as an ordinary character.
    if (c == '\n' || c == '\r' || (c == 0x8D && k + 1 < bytes.size() && bytes[k + 1] == '\n')) {
      bytes.resize(k);
      break;
    }
    if (c == '\t') bytes[k] = ' ';
  }
  return bytes;
}

}  // namespace

ValueKind valueKind(const table::Table& tb, int f) {
  const uint8_t type = tb.field(f).fieldType;
  // The numeric test comes first and takes the table version, since it decides before any type
  // letter is compared. Date-times that are not numeric fall through to text.
  if (fieldtypes::typeOf(type, tb.tableInfo().version).numeric) return ValueKind::number;
  if (type == 'D') return ValueKind::date;
  if (type == 'L') return ValueKind::logical;
  return ValueKind::text;
}

int kindWidth(ValueKind kind) {
  // Ten cells hold a date with its dashes, as 2024-03-15. A 0 means that the kind alone sets no
  // width.
  if (kind == ValueKind::date) return 10;
  if (kind == ValueKind::logical) return 1;
  return 0;
}

void shownValueOf(const table::Table& tb, const unsigned char* record, size_t size, int f,
                  size_t maxCells, ShownValue& out) {
  out.text.clear();
  out.source.clear();
  const table::FieldDesc& d = tb.field(f);
  const table::TableInfo& t = tb.tableInfo();
  // The field covers the bytes [from, from + width), starting right after the last byte of the
  // field before it.
  const size_t from = static_cast<size_t>(tb.fieldEnd(f - 1)) + 1;
  const size_t width = d.fieldWidth;
  // Tested before the type, because the field's own bytes do not tell that it is null. `source`
  // stays empty for this text.
  if (d.nullBit >= 0 && t.nullFlagsField > 0) {
    const std::string bits = table::fieldBytesOf(tb, record, size, t.nullFlagsField);
    if (values::flagBitSet(reinterpret_cast<const uint8_t*>(bits.data()), bits.size(), d.nullBit)) {
      out.text = ".NULL.";
      return;
    }
  }
  if (memo::isMemoField(d.fieldType, t.version)) {
    const std::string bytes = table::fieldBytesOf(tb, record, size, f);
    const memo::Memo m = memo::locateMemo(tb.memo, reinterpret_cast<const unsigned char*>(bytes.data()),
                                          bytes.size(), d.fieldType);
    // Only a readable memo of type M is cut to its first line; other types and other states get
    // the text shownValue has for them.
    out.text = d.fieldType == 'M' && m.status == memo::Status::ok ? firstLine(m, maxCells)
                                                                   : memo::shownValue(m, d.fieldType, maxCells);
    trimTrailingBlanks(out);
    return;
  }
  const ValueKind kind = valueKind(tb, f);
  if (kind == ValueKind::date) {
    copied(record, size, from, from + width, out);
    // A blank or damaged date fails this test and is shown as stored, without dashes.
    if (out.text.size() == 8 && std::all_of(out.text.begin(), out.text.end(), isDigit)) {
      // Each dash is marked with the digit after it.
      out.text.insert(6, 1, '-');
      // The later dash went in first, so offset 4 still counts from the original digits. 20240315
      // at positions 10 to 17 becomes 2024-03-15 with sources 10, 11, 12, 13, 14, 14, 15, 16, 16,
      // 17.
      out.text.insert(4, 1, '-');
      out.source.insert(out.source.begin() + 6, out.source[6]);
      out.source.insert(out.source.begin() + 4, out.source[4]);
      return;
    }
    trimTrailingBlanks(out);
    return;
  }
  // The forms shown as stored are copied straight from the record.
  const bool stored = d.fieldType == 'C' || d.fieldType == 'N' || d.fieldType == 'F' || d.fieldType == 'V';
  values::FieldValue v{true, {}};
  if (!stored) {
    const std::string bytes = table::fieldBytesOf(tb, record, size, f);
    v = values::decodeField(d, t.version, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  if (v.asStored) {
    // A long text field is taken as far as a screen of cells can need.
    const size_t take = kind == ValueKind::text ? std::min(width, 4 * maxCells + 4) : width;
    // Numbers are copied at full width: their leading blanks go only later, and an early cut could
    // lose digits.
    copied(record, size, from, from + take, out);
  } else {
    // `source` stays empty here, as a decoded character has no single record byte behind it.
    out.text = v.text;
    // Date-times read as dates do.
    if ((d.fieldType == 'T' || d.fieldType == '@') && out.text.size() >= 10 && out.text[4] == '/' && out.text[7] == '/')
      out.text[4] = out.text[7] = '-';
  }
  trimTrailingBlanks(out);
  if (kind == ValueKind::number) trimLeadingBlanks(out);
  // A decoded value (the hexadecimal of a long field) is cut as far as a screen can show.
  if (out.text.size() > 4 * maxCells + 4) {
    out.text.resize(4 * maxCells + 4);
    if (!out.source.empty()) out.source.resize(out.text.size());
  }
}

// Counts the decimals left once trailing zeros are dropped: "12.500" gives 1 and "3.00" gives 0.
// Text without a point, a lone point, or anything besides sign, digits and point, such as "1.5E3",
// gives -1.
int neededDecimals(std::string_view text) {
  size_t k = 0;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  const size_t digitsFrom = k;
  while (k < text.size() && isDigit(text[k])) ++k;
  if (k >= text.size() || text[k] != '.') return -1;
  const size_t point = k++;
  while (k < text.size() && isDigit(text[k])) ++k;
  if (k != text.size() || (point == digitsFrom && k == point + 1)) return -1;
  size_t last = text.size();
  while (last > point + 1 && text[last - 1] == '0') --last;
  return static_cast<int>(last - point - 1);
}

void cutDecimals(ShownValue& v, int decimals) {
  const int needed = neededDecimals(v.text);
  if (needed < 0) return;
  // The value is never changed: "12.345" cut to 2 keeps all three decimals, while "12.500" becomes
  // "12.50".
  decimals = std::max(decimals, needed);  // only zeros go
  const size_t point = v.text.find('.');
  // With no decimals left the point goes too, so "3.00" becomes "3".
  const size_t keep = decimals <= 0 ? point : point + 1 + static_cast<size_t>(decimals);
  // Short texts are not padded: "7.5" with 2 decimals stays as it is.
  if (keep >= v.text.size()) return;
  v.text.resize(keep);
  if (!v.source.empty()) v.source.resize(keep);
}

}  // namespace view
