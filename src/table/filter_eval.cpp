// The evaluation of filter conditions (table/filter.h).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "table/filter.h"
#include "table/values.h"

namespace table {
namespace {

// This module keeps no state: every evaluation's state is its own.

template <typename T>
int threeWay(T a, T b) {
  // For truth values false sorts before true.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// `order` is the stored value against the filter's value: negative when the stored one comes
// first. Only its sign matters.
bool holds(Compare c, int order) {
  switch (c) {
    case Compare::eq: return order == 0;
    case Compare::ne: return order != 0;
    case Compare::lt: return order < 0;
    case Compare::le: return order <= 0;
    case Compare::gt: return order > 0;
    case Compare::ge: return order >= 0;
  }
  return false;
}

int compareBytes(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
  // Only the common length is compared, as unsigned bytes. When that ties, the shorter one comes
  // first: "AB" before "ABC".
  const int c = std::memcmp(a, b, std::min(an, bn));
  if (c != 0) return c < 0 ? -1 : 1;
  return threeWay(an, bn);
}

Truth of(bool b) { return b ? Truth::yes : Truth::no; }

// The text CONTAINS and STARTS WITH look at: a text field's bytes, else the
// value as the record view shows it, blanks around it cut.
bool textOf(const Filter& filter, const FieldReader& r, const uint8_t* record, size_t size, uint8_t* scratch,
            std::string& shown, std::string_view& text) {
  // False means there is no text to search, which the caller turns into unknown. `text` may be a
  // view into `shown`, so the caller owns that string and must keep it as long as it uses the
  // view.
  if (r.kind == ValueKind::text) {
    const Typed v = readTyped(r, record, size, scratch);
    if (v.blank) return false;
    text = std::string_view(reinterpret_cast<const char*>(v.text), v.length);
    return true;
  }
  if (readTyped(r, record, size, scratch).blank) return false;
  const uint8_t* p = fieldSpan(r, record, size, scratch);
  // r.field counts from 1, the vector from 0.
  const values::FieldValue fv = values::decodeField(filter.fields[static_cast<size_t>(r.field - 1)], filter.version, p, r.width);
  // With asStored set the decoder leaves the text to the caller, so the field's raw bytes are
  // taken.
  shown = fv.asStored ? std::string(reinterpret_cast<const char*>(p), r.width) : fv.text;
  size_t a = 0, b = shown.size();
  while (a < b && shown[a] == ' ') ++a;
  while (b > a && shown[b - 1] == ' ') --b;
  text = std::string_view(shown).substr(a, b - a);
  return !text.empty();
}

Truth test(const Filter& filter, const FilterNode& n, const uint8_t* record, size_t size) {
  uint8_t scratch[256];
  const FieldReader& r = n.reader;
  if (n.op == FilterOp::isBlank) {
    bool blank;
    // Such a field has no typed value to ask, so it is blank when null or when its bytes are all
    // spaces or zeros. The loop stops at the first other byte.
    if (r.kind == ValueKind::none) {
      blank = isNull(r, record, size);
      const uint8_t* p = fieldSpan(r, record, size, scratch);
      if (!blank) {
        blank = true;
        for (size_t i = 0; i < r.width && blank; ++i) blank = p[i] == ' ' || p[i] == 0;
      }
    } else {
      blank = readTyped(r, record, size, scratch).blank;
    }
    // Flips the answer for IS NOT BLANK: a filled field gives false != true, so yes. Unknown never
    // comes out of this test.
    return of(blank != n.negate);
  }
  if (n.op == FilterOp::contains || n.op == FilterOp::startsWith) {
    std::string shown;
    std::string_view text;
    if (!textOf(filter, r, record, size, scratch, shown, text)) return Truth::unknown;
    std::string_view needle = n.text;
    uint8_t foldedText[512];
    std::string foldedLong;
    // The needle was folded beforehand, so only the field's text is folded here, into a buffer of
    // equal size: the stack for up to 512 bytes, the string beyond that. Both buffers are declared
    // outside this block because `text` points into one of them afterwards.
    if (!filter.exactCase) {
      needle = n.folded;
      uint8_t* out = foldedText;
      if (text.size() > sizeof foldedText) {
        foldedLong.resize(text.size());
        out = reinterpret_cast<uint8_t*>(foldedLong.data());
      }
      foldBytes(filter.fold, reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
      text = std::string_view(reinterpret_cast<const char*>(out), text.size());
    }
    // A text shorter than the needle yields a shorter substr, which compares unequal, so the
    // answer is no.
    if (n.op == FilterOp::startsWith) return of(text.substr(0, needle.size()) == needle);
    return of(text.find(needle) != std::string_view::npos);
  }
  const Typed v = readTyped(r, record, size, scratch);
  // Has to precede the comparison: a blank number must not be compared as if it held a value.
  if (v.blank) return Truth::unknown;
  int order = 0;
  switch (r.kind) {
    case ValueKind::number: order = threeWay(v.number, n.number); break;
    case ValueKind::instant:
      // When the filter gave only a date, both sides are reduced to whole days, so the time of day
      // in the record does not spoil an equality.
      order = n.dayOnly ? threeWay(v.instant / msPerDay, n.instant / msPerDay) : threeWay(v.instant, n.instant);
      break;
    case ValueKind::logical: order = threeWay(v.truth, n.truth); break;
    case ValueKind::text: {
      const auto* value = reinterpret_cast<const uint8_t*>(n.text.data());
      if (n.compare == Compare::eq || n.compare == Compare::ne) {
        // Equality is in exact case and needs no order, so any difference is simply 1; holds only
        // asks whether it is zero. Checking the lengths first keeps memcmp inside both texts.
        order = v.length == n.text.size() && std::memcmp(v.text, value, v.length) == 0 ? 0 : 1;
        break;
      }
      uint8_t folded[256];
      foldBytes(filter.fold, v.text, v.length, folded);
      order = compareBytes(folded, v.length, reinterpret_cast<const uint8_t*>(n.folded.data()), n.folded.size());
      // Exact bytes break a tie of the folds. Where the fold makes "ABC" and "abc" equal, "ABC"
      // still comes first, since 'A' is 0x41 and 'a' is 0x61.
      if (order == 0) order = compareBytes(v.text, v.length, value, n.text.size());
      break;
    }
    case ValueKind::none: return Truth::unknown;
  }
  return of(holds(n.compare, order));
}

// Walks the tree by recursion; `node` and the operands are indexes into filter.nodes and must be
// valid ones.
Truth evaluate(const Filter& filter, int node, const uint8_t* record, size_t size) {
  const FilterNode& n = filter.nodes[static_cast<size_t>(node)];
  switch (n.op) {
    case FilterOp::andOp: {
      const Truth a = evaluate(filter, n.left, record, size);
      // Only a no settles AND early. After an unknown the right side must still be evaluated,
      // because a no there makes the whole no.
      if (a == Truth::no) return Truth::no;
      const Truth b = evaluate(filter, n.right, record, size);
      if (b == Truth::no) return Truth::no;
      return a == Truth::yes && b == Truth::yes ? Truth::yes : Truth::unknown;
    }
    case FilterOp::orOp: {
      const Truth a = evaluate(filter, n.left, record, size);
      // The mirror of AND: a yes settles it, and unknown OR yes is yes, while unknown OR no stays
      // unknown.
      if (a == Truth::yes) return Truth::yes;
      const Truth b = evaluate(filter, n.right, record, size);
      if (b == Truth::yes) return Truth::yes;
      return a == Truth::no && b == Truth::no ? Truth::no : Truth::unknown;
    }
    case FilterOp::notOp: {
      const Truth a = evaluate(filter, n.left, record, size);
      // Unknown passes through unchanged, so a row with a blank field is kept by neither a test
      // nor its NOT.
      return a == Truth::unknown ? a : (a == Truth::yes ? Truth::no : Truth::yes);
    }
    default: return test(filter, n, record, size);
  }
}

}  // namespace

Truth evaluateFilter(const Filter& filter, const uint8_t* record, size_t size) {
  // A filter without nodes keeps its default root of -1 and holds for every record.
  if (filter.root < 0) return Truth::yes;
  return evaluate(filter, filter.root, record, size);
}

SelectOutcome selectRecords(const Table& t, const Filter& filter, const RowSet& rows, bool skipDeleted,
                            const Workers& workers, Progress* progress) {
  SelectOutcome outcome;
  // One list per block, so that joining them in block order gives the same result in whatever
  // order the workers finish.
  std::vector<std::vector<uint32_t>> kept(blockCount(t, rows));
  outcome.job = scanRecords(t, rows, workers, progress,
                            [&](int, size_t block, size_t, int32_t record, const uint8_t* bytes, size_t size) {
                              // The first byte is the deletion flag; the size test keeps an empty
                              // record from being read.
                              if (skipDeleted && size > 0 && isDeleted(bytes[0])) return;
                              // Unknown drops the row just as no does.
                              if (evaluateFilter(filter, bytes, size) == Truth::yes) kept[block].push_back(static_cast<uint32_t>(record));
                            });
  // A scan that did not finish returns its status with no records, never a partial selection.
  if (outcome.job.status != JobStatus::done) return outcome;
  size_t total = 0;
  for (const auto& k : kept) total += k.size();
  outcome.records.reserve(total);
  for (auto& k : kept) {
    outcome.records.insert(outcome.records.end(), k.begin(), k.end());
    // Swapping with an empty vector frees the block's memory at once, which clear() would not do,
    // so the two copies of the row numbers do not both stay whole.
    std::vector<uint32_t>().swap(k);
  }
  return outcome;
}

}  // namespace table
