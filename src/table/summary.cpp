/*
 * Scans the rows in parallel, each worker hashing the values it meets into its own 64 hash tables
 * while row counts, sums and ranges collect per block. Once the scan is done, the blocks are
 * folded in order and each partition is merged across workers, cut to a fixed size and ranked on
 * its own. The partition winners then compete for the final list, and their texts are read back
 * from the table, since the hash tables hold only hash, count and first row.
 */
#include "table/summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/files.h"

namespace table {
namespace {

// This module keeps no state: every summary's state is its own.

constexpr int partitionBits = 6;
constexpr size_t partitions = size_t{1} << partitionBits;
// 1000000 / 64 + 1 = 15626 values, so 64 full partitions hold 1000064, just over the limit.
constexpr size_t keptPerPartition = static_cast<size_t>(exactDistinctLimit) / partitions + 1;

// Each step can be undone, so different inputs give different outputs; two instants can share a
// hash only through hashOf turning 0 into 1.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Takes whole 8-byte words, then the rest as one zero-padded word: 11 bytes make one word and a
// 3-byte tail. The length in the seed tells apart texts that differ only by zero bytes at the end.
uint64_t hashBytes(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ULL ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = mix(h ^ w);
  }
  uint64_t tail = 0;
  for (size_t k = 0; i < n; ++i, ++k) tail |= static_cast<uint64_t>(p[i]) << (8 * k);
  return mix(h ^ tail ^ 0x9e3779b97f4a7c15ULL);
}

uint64_t hashOf(const Typed& v, ValueKind kind) {
  uint64_t h = 0;
  switch (kind) {
    case ValueKind::text: h = hashBytes(v.text, v.length); break;
    case ValueKind::number: {
      uint64_t bits;
      std::memcpy(&bits, &v.number, 8);
      h = mix(bits ^ 0x1234567ULL);
      break;
    }
    case ValueKind::instant: h = mix(static_cast<uint64_t>(v.instant) ^ 0x7654321ULL); break;
    case ValueKind::logical: h = mix(v.truth ? 2 : 1); break;
    case ValueKind::none: break;
  }
  // 0 marks an empty slot, so no value may hash to it.
  return h == 0 ? 1 : h;
}

struct Slot {
  uint64_t hash = 0;  // 0: empty
  int64_t count = 0;
  int32_t first = 0;
};

// The distinct values of one hash partition: an open-addressed table that keeps
// the values of the smallest hashes once it holds too many.
struct Part {
  std::vector<Slot> slots = std::vector<Slot>(16);
  size_t used = 0;
  uint64_t limit = std::numeric_limits<uint64_t>::max();  // hashes above it are no longer kept
  bool pruned = false;                                     // values were dropped

  // Equal hashes count as the same value. The probe ends only because add keeps the table at most
  // half full, and the mask needs a power-of-two size. The slot comes from bits 7 up, as the top
  // six are the same throughout a partition.
  void insert(uint64_t h, int32_t first, int64_t n) {
    const size_t mask = slots.size() - 1;
    for (size_t i = (h >> 7) & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.hash == h) {
        s.count += n;
        // Rows may arrive in any order across blocks and workers, so the smallest record number is
        // kept, not the earliest seen.
        s.first = std::min(s.first, first);
        return;
      }
      if (s.hash == 0) {
        s = Slot{h, n, first};
        ++used;
        return;
      }
    }
  }

  void rebuild(std::vector<Slot> kept, size_t capacity) {
    slots.assign(capacity, Slot{});
    used = 0;
    for (const Slot& s : kept) insert(s.hash, s.first, s.count);
  }

  std::vector<Slot> all() const {
    std::vector<Slot> v;
    v.reserve(used);
    for (const Slot& s : slots)
      if (s.hash != 0) v.push_back(s);
    return v;
  }

  // Keeps the keptPerPartition values of the smallest hashes.
  void prune() {
    std::vector<Slot> v = all();
    std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(keptPerPartition - 1), v.end(),
                     [](const Slot& a, const Slot& b) { return a.hash < b.hash; });
    v.resize(keptPerPartition);
    limit = std::max_element(v.begin(), v.end(), [](const Slot& a, const Slot& b) { return a.hash < b.hash; })->hash;
    pruned = true;
    rebuild(std::move(v), slots.size());
  }

  void add(uint64_t h, int32_t first, int64_t n) {
    if (h > limit) return;
    insert(h, first, n);
    // The 9th value grows 16 slots to 32, and so on up to 65536. There the 32769th value exceeds
    // 15626 * 5 / 4 = 19532, so the table is pruned at the same size instead of doubled.
    if (used * 2 > slots.size()) {
      if (used > keptPerPartition * 5 / 4) prune();
      else rebuild(all(), slots.size() * 2);
    }
  }
};

// What one block of rows adds up to, kept per block so that sums are added in
// block order whatever thread did them.
struct BlockStats {
  int64_t rows = 0, blanks = 0, values = 0;
  double sum = 0, minNumber = 0, maxNumber = 0;
  int64_t minInstant = 0, maxInstant = 0;
};

std::string valueText(const FieldReader& r, const Typed& v) {
  switch (r.kind) {
    case ValueKind::text: return std::string(reinterpret_cast<const char*>(v.text), v.length);
    case ValueKind::number: return numberText(v.number);
    // A date-time at exactly midnight is listed as a date alone, while the range in summarize
    // writes the time for every letter but D.
    case ValueKind::instant: return instantText(v.instant, r.letter != 'D' && v.instant % msPerDay != 0);
    case ValueKind::logical: return v.truth ? "true" : "false";
    case ValueKind::none: return "";
  }
  return "";
}

}  // namespace

std::string numberText(double v) {
  char text[64];
  // The shortest form that reads back as the same double takes at most 24 characters, so 64 are
  // enough. No NUL is written, hence the end pointer.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

SummaryOutcome summarize(const Table& t, int f, const RowSet& rows, bool skipDeleted, const Workers& workers,
                         Progress* progress) {
  SummaryOutcome outcome;
  Summary& s = outcome.summary;
  const FieldReader reader = fieldReader(t, f);
  s.field = f;
  s.kind = reader.kind;
  // One set of partitions per worker, so adding a value needs no lock.
  std::vector<std::vector<Part>> parts(static_cast<size_t>(std::max(1, workers.threads)), std::vector<Part>(partitions));
  std::vector<BlockStats> blocks(blockCount(t, rows));
  outcome.job = scanRecords(t, rows, workers, progress,
                            [&](int worker, size_t block, size_t, int32_t record, const uint8_t* bytes, size_t size) {
                              // Tested before the row is counted, so skipped deleted records are
                              // missing from rows as well as from blanks.
                              if (skipDeleted && size > 0 && isDeleted(bytes[0])) return;
                              BlockStats& b = blocks[block];
                              ++b.rows;
                              uint8_t scratch[256];
                              const Typed v = readTyped(reader, bytes, size, scratch);
                              if (v.blank) {
                                ++b.blanks;
                                return;
                              }
                              const uint64_t h = hashOf(v, reader.kind);
                              // The top six bits choose the partition, so a value lands in the
                              // same one on every worker and partitions can be merged
                              // independently.
                              parts[static_cast<size_t>(worker)][h >> (64 - partitionBits)].add(h, record, 1);
                              if (reader.kind == ValueKind::number) {
                                if (b.values == 0 || v.number < b.minNumber) b.minNumber = v.number;
                                if (b.values == 0 || v.number > b.maxNumber) b.maxNumber = v.number;
                                b.sum += v.number;
                              } else if (reader.kind == ValueKind::instant) {
                                if (b.values == 0 || v.instant < b.minInstant) b.minInstant = v.instant;
                                if (b.values == 0 || v.instant > b.maxInstant) b.maxInstant = v.instant;
                              }
                              // Raised last, because the range tests above take a count of 0 to
                              // mean the first value of the block.
                              ++b.values;
                            });
  if (outcome.job.status != JobStatus::done) return outcome;

  // The blocks, in order.
  int64_t values = 0;
  int64_t minInstant = 0, maxInstant = 0;
  for (const BlockStats& b : blocks) {
    s.rows += b.rows;
    s.blanks += b.blanks;
    // A block of blanks still has 0 as its minimum and maximum; folding it in would turn a range
    // of 5 to 9 into 0 to 9.
    if (b.values == 0) continue;
    if (values == 0 || b.minNumber < s.minNumber) s.minNumber = b.minNumber;
    if (values == 0 || b.maxNumber > s.maxNumber) s.maxNumber = b.maxNumber;
    if (values == 0 || b.minInstant < minInstant) minInstant = b.minInstant;
    if (values == 0 || b.maxInstant > maxInstant) maxInstant = b.maxInstant;
    s.sum += b.sum;
    values += b.values;
  }
  if (values > 0 && reader.kind == ValueKind::number) {
    s.hasRange = true;
    s.mean = s.sum / static_cast<double>(values);
    s.min = numberText(s.minNumber);
    s.max = numberText(s.maxNumber);
  } else if (values > 0 && reader.kind == ValueKind::instant) {
    s.hasRange = true;
    const bool withTime = reader.letter != 'D';
    s.min = instantText(minInstant, withTime);
    s.max = instantText(maxInstant, withTime);
  }

  // The partitions, each merged from every worker's part and cut to the values
  // of its smallest hashes: the same values whatever the split.
  std::vector<Part> merged(partitions);
  std::vector<std::vector<Slot>> tops(partitions);
  // Bytes rather than vector<bool>, whose packed bits would be shared between tasks writing at the
  // same time.
  std::vector<uint8_t> overflow(partitions, 0);
  runTasks(workers, partitions, [&](int, size_t p) {
    Part& m = merged[p];
    for (const auto& w : parts) {
      const Part& part = w[p];
      // A worker's losses must be carried over: the merged part may hold no more than
      // keptPerPartition values and so show no sign of them.
      if (part.pruned) overflow[p] = 1;
      for (const Slot& slot : part.slots)
        if (slot.hash != 0) m.add(slot.hash, slot.first, slot.count);
    }
    if (m.pruned) overflow[p] = 1;
    // add prunes late, so the merged part may hold up to 32768 values, and how many depends on the
    // split. This cut leaves the same set for any number of workers.
    if (m.used > keptPerPartition) {
      m.prune();
      overflow[p] = 1;
    }
    std::vector<Slot> v = m.all();
    // A value lives in one partition only, so one of the overall top 20 is also in its partition's
    // top 20. At most 64 * 20 = 1280 candidates remain.
    const size_t n = std::min(v.size(), topValueCount);
    std::partial_sort(v.begin(), v.begin() + static_cast<ptrdiff_t>(n), v.end(), [](const Slot& a, const Slot& b) {
      return a.count != b.count ? a.count > b.count : a.first < b.first;
    });
    v.resize(n);
    tops[p] = std::move(v);
  });
  std::vector<Slot> top;
  for (size_t p = 0; p < partitions; ++p) {
    s.distinct += static_cast<int64_t>(merged[p].used);
    if (overflow[p]) s.distinctExact = false;
    top.insert(top.end(), tops[p].begin(), tops[p].end());
  }
  std::sort(top.begin(), top.end(), [](const Slot& a, const Slot& b) {
    // Different values have different first rows, so ties are fully settled and the order doesn't
    // depend on the sort.
    return a.count != b.count ? a.count > b.count : a.first < b.first;
  });
  if (top.size() > topValueCount) top.resize(topValueCount);

  // The texts of the values listed, from their first rows.
  std::vector<uint8_t> record(std::max<size_t>(t.info.recordLength, 1));
  for (const Slot& slot : top) {
    ValueCount vc;
    vc.count = slot.count;
    vc.first = slot.first;
    const ptrdiff_t got = files::readTableAt(t.file, recordOffset(t, slot.first), record.data(), record.size());
    if (got != static_cast<ptrdiff_t>(record.size())) {
      // A short read sets no errno, so it is reported as EIO. The job then counts as failed even
      // though the totals are already filled in.
      outcome.job = JobResult{JobStatus::failed, got < 0 ? errno : EIO};
      return outcome;
    }
    uint8_t scratch[256];
    vc.value = valueText(reader, readTyped(reader, record.data(), record.size(), scratch));
    s.top.push_back(std::move(vc));
  }
  return outcome;
}

}  // namespace table
