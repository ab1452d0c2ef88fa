/*
 * Sorts a table's rows by one or more fields and returns their record numbers in order.
 * parseSortFields turns the user's text into fields and directions. sortRecords then has
 * scanRecords write one key of fixed width per row, built so that comparing bytes gives the wanted
 * order whatever the field kinds and directions. Small entries holding the key's start and the
 * row's index are sorted in runs on several threads and merged in rounds. The keys must stay in
 * place until the last merge, because entries with equal starts are compared through them.
 */
#include "table/sort.h"

#include <algorithm>
#include <cstring>

namespace table {
namespace {

// This module keeps no state: every sort's state is its own.

constexpr uint8_t blankMark = 0;
// The mark is the first byte of each field's key, so blanks come before all values when ascending
// and after them when descending.
constexpr uint8_t valueMark = 1;

// The bytes a field takes in the key after its mark. sortKeyWidth and writeSortKey both use it and
// must agree, or one row's key would run into the next.
size_t payloadWidth(ValueKind kind, size_t width) {
  switch (kind) {
    case ValueKind::number:
    case ValueKind::instant: return 8;
    case ValueKind::logical: return 1;
    case ValueKind::text: return width;
    case ValueKind::none: return 0;
  }
  return 0;
}

// The highest byte goes first because memcmp decides at the first byte that differs.
void putBigEndian(uint64_t v, uint8_t* out) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// A number's bits in an order that memcmp keeps: negative numbers inverted,
// positive ones with the sign bit set.
uint64_t orderedBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  constexpr uint64_t top = uint64_t{1} << 63;
  // 1.0 is 3FF0... and becomes BFF0...; -1.0 is BFF0... and becomes 400F...; -2.0 is C000... and
  // becomes 3FFF.... Compared as unsigned numbers they stand in the order -2, -1, 1.
  return (bits & top) ? ~bits : bits | top;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Ignores case for the letters a to z only; any other byte, such as an accented letter, must match
// exactly.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    const char y = (b[i] >= 'a' && b[i] <= 'z') ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// An entry of the sort: the key's first bytes as a number, and the row.
struct Entry {
  // Most comparisons can end on this number without a visit to the key array. The row is an index
  // into the row set, not a record number.
  uint64_t prefix;
  uint32_t row;
};

}  // namespace

int findField(const Table& t, std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return 0;
  // Of two fields with the same name the first is found. Fields count from 1, which leaves 0 free
  // to mean none.
  for (int f = 1; f <= t.info.fieldCount; ++f)
    if (sameText(t.field(f).fieldName, name)) return f;
  return 0;
}

bool canSortBy(const Table& t, int f, std::string& error) {
  if (valueKind(t, f) != ValueKind::none) return true;
  const FieldDesc& d = t.field(f);
  const std::string word = trimmed(values::typeWord(d.fieldType, t.info.version));
  error = d.fieldName + " is a " + word + " field: it has no values to compare";
  return false;
}

bool parseSortFields(const Table& t, std::string_view text, std::vector<SortField>& fields, std::string& error) {
  fields.clear();
  size_t at = 0;
  // The test is <= so that an empty part after a last comma is still looked at: "NAME," fails with
  // a missing name instead of passing as one field.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    std::string part = trimmed(text.substr(at, comma - at));
    SortField sf;
    const size_t colon = part.find(':');
    if (colon != std::string::npos) {
      const std::string dir = trimmed(std::string_view(part).substr(colon + 1));
      if (sameText(dir, "desc") || sameText(dir, "d") || sameText(dir, "descending")) {
        // Ascending is the default, but a colon must be followed by a direction: "NAME:" is
        // refused, because the empty word matches none of them.
        sf.descending = true;
      } else if (!sameText(dir, "asc") && !sameText(dir, "a") && !sameText(dir, "ascending")) {
        error = "unknown direction '" + dir + "' (asc or desc)";
        return false;
      }
      // trimmed returns a new string, so part can be assigned from a view of itself.
      part = trimmed(std::string_view(part).substr(0, colon));
    }
    if (part.empty()) {
      error = text.find_first_not_of(" \t") == std::string_view::npos ? "no field to sort by" : "a field name is missing";
      return false;
    }
    sf.field = findField(t, part);
    if (sf.field == 0) {
      error = "no field named '" + part + "'";
      return false;
    }
    // On failure, fields still holds the parts accepted so far, so callers must go by the return
    // value.
    if (!canSortBy(t, sf.field, error)) return false;
    fields.push_back(sf);
    at = comma + 1;
  }
  return true;
}

// The result is for reading and cannot be given back to parseSortFields, which expects the
// direction after a colon.
std::string sortFieldsText(const Table& t, const std::vector<SortField>& fields) {
  std::string s;
  for (const SortField& f : fields) {
    if (!s.empty()) s += ", ";
    s += t.field(f.field).fieldName;
    if (f.descending) s += " desc";
  }
  return s;
}

size_t sortKeyWidth(const Table& t, const std::vector<SortField>& fields) {
  size_t w = 0;
  // A number and a text of width 10 take 9 + 11 = 20 bytes.
  for (const SortField& f : fields) w += 1 + payloadWidth(valueKind(t, f.field), t.field(f.field).fieldWidth);
  return w;
}

void writeSortKey(const std::vector<FieldReader>& readers, const std::vector<SortField>& fields,
                  const TextFold& fold, const uint8_t* record, size_t size, uint8_t* out) {
  uint8_t scratch[256];
  for (size_t i = 0; i < readers.size(); ++i) {
    const FieldReader& r = readers[i];
    const size_t width = 1 + payloadWidth(r.kind, r.width);
    const Typed v = readTyped(r, record, size, scratch);
    // Zeroing gives all blanks in a field the same bytes, so they compare equal and the next field
    // decides.
    std::memset(out, 0, width);
    out[0] = v.blank ? blankMark : valueMark;
    if (!v.blank) {
      switch (r.kind) {
        case ValueKind::number: putBigEndian(orderedBits(v.number), out + 1); break;
        // Flipping the sign bit puts negative instants below positive ones as unsigned bytes: -1
        // becomes 7FFF... and 0 becomes 8000....
        case ValueKind::instant: putBigEndian(static_cast<uint64_t>(v.instant) ^ (uint64_t{1} << 63), out + 1); break;
        case ValueKind::logical: out[1] = v.truth ? 1 : 0; break;
        case ValueKind::text: foldBytes(fold, v.text, v.length, out + 1); break;
        case ValueKind::none: break;
      }
    }
    // Inverting every byte, the mark included, reverses this field's order alone, so one key can
    // mix directions.
    if (fields[i].descending)
      for (size_t k = 0; k < width; ++k) out[k] = static_cast<uint8_t>(~out[k]);
    out += width;
  }
}

SortOutcome sortRecords(const Table& t, const std::vector<SortField>& fields, const TextFold& fold,
                        const RowSet& rows, const Workers& workers, Progress* progress) {
  SortOutcome outcome;
  const size_t n = rows.list ? rows.list->size() : (rows.last >= rows.first ? static_cast<size_t>(rows.last - rows.first) + 1 : 0);
  const size_t width = sortKeyWidth(t, fields);
  std::vector<FieldReader> readers;
  for (const SortField& f : fields) readers.push_back(fieldReader(t, f.field));

  // Every row's key, in row order.
  std::vector<uint8_t> keys(n * width);
  std::vector<Entry> entries(n);
  outcome.job = scanRecords(t, rows, workers, progress,
                            [&](int, size_t, size_t index, int32_t, const uint8_t* bytes, size_t size) {
                              // Workers finish blocks in any order, but the index gives each row
                              // its own place in keys and entries, so no lock is needed.
                              uint8_t* key = keys.data() + index * width;
                              writeSortKey(readers, fields, fold, bytes, size, key);
                              uint8_t head[8] = {};
                              std::memcpy(head, key, std::min<size_t>(width, 8));
                              uint64_t prefix = 0;
                              // Built highest byte first, so comparing two prefixes as numbers
                              // equals memcmp on the first 8 key bytes. Shorter keys are padded
                              // with zeros, the same for every row.
                              for (uint8_t b : head) prefix = (prefix << 8) | b;
                              entries[index] = Entry{prefix, static_cast<uint32_t>(index)};
                            });
  if (outcome.job.status != JobStatus::done) return outcome;

  const uint8_t* keyBytes = keys.data();
  const size_t rest = width > 8 ? width - 8 : 0;
  auto less = [keyBytes, width, rest](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (rest > 0) {
      const int c = std::memcmp(keyBytes + a.row * width + 8, keyBytes + b.row * width + 8, rest);
      if (c != 0) return c < 0;
    }
    // Rows with equal keys keep their order in the row set, in descending sorts too.
    return a.row < b.row;
  };

  // Runs sorted in parallel, then merged pairwise in rounds. The order is
  // total (the row decides ties), so any split gives the same result.
  const size_t runs = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(std::max(workers.threads, 1)), n / 4096 + 1));
  std::vector<size_t> bounds(runs + 1);
  // Run i covers entries bounds[i] up to bounds[i + 1]. With 10,000 rows and 4 threads there are 3
  // runs, with bounds 0, 3333, 6666 and 10000.
  for (size_t i = 0; i <= runs; ++i) bounds[i] = n * i / runs;
  runTasks(workers, runs, [&](int, size_t run) {
    std::sort(entries.begin() + static_cast<ptrdiff_t>(bounds[run]),
              entries.begin() + static_cast<ptrdiff_t>(bounds[run + 1]), less);
  });
  // The sort and merge tasks do not look at stop themselves, so a stop takes effect once the
  // current round is over.
  if (progress && progress->stop.load()) {
    outcome.job.status = JobStatus::stopped;
    return outcome;
  }
  std::vector<Entry> merged(runs > 1 ? n : 0);
  while (bounds.size() > 2) {
    // Three runs make one pair and an odd run: the first round merges 0 to 6666 and copies the
    // rest, the second merges the two that remain.
    const size_t pairs = (bounds.size() - 1) / 2;
    const bool odd = (bounds.size() - 1) % 2 != 0;
    runTasks(workers, pairs + (odd ? 1 : 0), [&](int, size_t p) {
      const auto at = [&](size_t i) { return static_cast<ptrdiff_t>(bounds[i]); };
      if (p == pairs) {  // the odd run out is copied as it is
        // The copy is needed because merged takes the place of entries after the round and must
        // hold every row.
        std::copy(entries.begin() + at(2 * p), entries.begin() + at(2 * p + 1), merged.begin() + at(2 * p));
        return;
      }
      std::merge(entries.begin() + at(2 * p), entries.begin() + at(2 * p + 1), entries.begin() + at(2 * p + 1),
                 entries.begin() + at(2 * p + 2), merged.begin() + at(2 * p), less);
    });
    std::vector<size_t> next;
    for (size_t i = 0; i < bounds.size(); i += 2) next.push_back(bounds[i]);
    // Taking every second bound misses the end when the number of runs was odd, so n is added
    // back.
    if (next.back() != n) next.push_back(n);
    bounds.swap(next);
    entries.swap(merged);
    if (progress && progress->stop.load()) {
      outcome.job.status = JobStatus::stopped;
      return outcome;
    }
  }
  // Frees the keys before the result is allocated, to lower peak memory. less points into them and
  // must not be called from here on.
  std::vector<uint8_t>().swap(keys);
  outcome.records.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t row = entries[i].row;
    // Turns the index back into a record number: the list's entry, or the distance from the first
    // record.
    outcome.records[i] = rows.list ? (*rows.list)[row] : static_cast<uint32_t>(rows.first) + row;
  }
  return outcome;
}

}  // namespace table
