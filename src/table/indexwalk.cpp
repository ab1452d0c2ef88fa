#include "table/indexwalk.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "table/index.h"

namespace table {
namespace {

constexpr int chunkShift = 16;                    // rows are kept in chunks of 65536
constexpr int64_t chunkRows = int64_t{1} << chunkShift;
constexpr int64_t mostRows = int64_t{2147483647};  // a row is an int32_t in the views
constexpr int64_t workerPiece = 8192;             // rows a worker reads between looks at `stop`
constexpr int64_t waiterPiece = 65536;            // rows awaitWalk reads where no worker does
constexpr long waitersPause = 200 * 1000;          // ns the worker sleeps while another walks

}  // namespace

// The shared state of one walk. Written once at the start: file, tag, forTag,
// limit, label, chunks' size, workers. Then `lock` guards the cursor, seen,
// the chunks' filling, counts, error and the phase; `ready` publishes rows to
// readers without the lock (release after the row's record is written) and
// `ended` the end (release after counts and error are final).
struct IndexWalk {
  ix::IndexFile file;          // the walk's own handle on the index file
  int tag = 0;                 // the tag walked
  bool forTag = false;         // the tag has a FOR condition: nothing lacking is appended
  uint32_t limit = 0;          // the table's records: entries past it are left out
  std::string label;           // the tag's label (tagLabel)

  std::mutex lock;
  ix::Cursor cursor;
  bool lacking = false;        // the index's entries are done; the records it lacks follow
  uint32_t nextLacking = 1;    // the next record looked at for lacking
  std::vector<uint64_t> seen;  // a bit per record 0..limit: shown by a row already
  std::vector<std::unique_ptr<uint32_t[]>> chunks;  // chunk k: rows k * chunkRows + 1 ...
  IndexOrderCounts counts;
  std::string error;           // the damage met, when it ended on one

  std::atomic<int64_t> ready{0};   // rows written and readable
  std::atomic<uint32_t> ended{0};  // 1 once the walk is over (a futex word)
  std::atomic<bool> stop{false};   // set when the order goes: the worker returns
  std::atomic<bool> begun{false};  // the worker's job has begun
  std::atomic<int> waiters{0};     // threads that need rows not read yet: the worker lets go of the lock

  pool::Pool* pool = nullptr;  // the pool of the worker called, or none
  pool::Crew crew;             // the one worker

  IndexWalk() = default;
  IndexWalk(const IndexWalk&) = delete;
  IndexWalk& operator=(const IndexWalk&) = delete;
  ~IndexWalk() {
    stop.store(true, std::memory_order_relaxed);
    if (pool) pool::finish(crew);
  }
};

namespace {

void endWalk(IndexWalk& w) {
  w.ended.store(1, std::memory_order_release);
  pool::wake(w.ended);
}

bool seenBefore(const IndexWalk& w, uint32_t record) { return (w.seen[record >> 6] >> (record & 63)) & 1; }

// Appends row `row` (ready + 1) showing `record`. REQUIRES: the lock held.
void append(IndexWalk& w, int64_t row, uint32_t record) {
  const auto k = static_cast<size_t>((row - 1) >> chunkShift);
  if (!w.chunks[k]) w.chunks[k] = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(chunkRows));
  w.chunks[k][static_cast<size_t>((row - 1) & (chunkRows - 1))] = record;
  w.seen[record >> 6] |= uint64_t{1} << (record & 63);
  w.ready.store(row, std::memory_order_release);
}

// Walks on until `target` rows are read or the walk ends (or, for the worker,
// `yield`, until another thread waits for rows). REQUIRES: the lock held.
void walkTo(IndexWalk& w, int64_t target, bool yield = false) {
  if (w.ended.load(std::memory_order_relaxed) != 0) return;
  int64_t row = w.ready.load(std::memory_order_relaxed);
  target = std::min(target, mostRows);
  std::string err;
  ix::Entry e;
  while (row < target && !(yield && w.waiters.load(std::memory_order_relaxed) != 0)) {
    if (!w.lacking) {
      if (ix::next(w.cursor, &e, &err)) {
        ++w.counts.listed;
        if (e.record < 1 || e.record > w.limit) {
          ++w.counts.pastEnd;
          continue;
        }
        if (seenBefore(w, e.record)) ++w.counts.twice;
        append(w, ++row, e.record);
        continue;
      }
      if (!err.empty()) {
        w.error = err;
        endWalk(w);
        return;
      }
      w.lacking = true;  // the entries are done
    }
    while (!w.forTag && w.nextLacking <= w.limit && seenBefore(w, w.nextLacking)) ++w.nextLacking;
    if (w.forTag || w.nextLacking > w.limit) {
      endWalk(w);
      return;
    }
    ++w.counts.lacking;
    append(w, ++row, w.nextLacking++);
  }
  if (row >= mostRows) endWalk(w);
}

// The worker: walks piece by piece until the end or until the order goes.
void workerJob(void* context, int) {
  auto& w = *static_cast<IndexWalk*>(context);
  w.begun.store(true, std::memory_order_relaxed);
  while (!w.stop.load(std::memory_order_relaxed) && w.ended.load(std::memory_order_acquire) == 0) {
    if (w.waiters.load(std::memory_order_relaxed) != 0) {
      pool::sleepWhile(w.ended, 0, waitersPause);  // the one that waits walks to its row first
      continue;
    }
    std::lock_guard<std::mutex> hold(w.lock);
    walkTo(w, w.ready.load(std::memory_order_relaxed) + workerPiece, true);
  }
}

// Rows up to `want` read (or the walk ended), walking on the calling thread
// when they are not.
void need(IndexWalk& w, int64_t want) {
  if (w.ready.load(std::memory_order_acquire) >= want || w.ended.load(std::memory_order_acquire) != 0) return;
  w.waiters.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> hold(w.lock);
    walkTo(w, want);
  }
  w.waiters.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

int64_t walkRecord(IndexWalk& w, int64_t row) {
  if (row < 1) return 0;
  need(w, row);
  if (row > w.ready.load(std::memory_order_acquire)) return 0;
  return w.chunks[static_cast<size_t>((row - 1) >> chunkShift)][static_cast<size_t>((row - 1) & (chunkRows - 1))];
}

int64_t walkRowsUpTo(IndexWalk& w, int64_t want) {
  need(w, want);
  return std::min(want, w.ready.load(std::memory_order_acquire));
}

int64_t walkRowsNow(const IndexWalk& w) { return w.ready.load(std::memory_order_acquire); }

bool startIndexWalk(const Table& t, IndexTag it, pool::Pool* workers, Order* out, std::string* err) {
  auto w = std::make_shared<IndexWalk>();
  const ix::IndexFile& f = *t.indexes[static_cast<size_t>(it.file)];
  if (!ix::reopenIndex(w->file, f, err)) return false;
  w->tag = it.tag;
  w->forTag = !f.tags[static_cast<size_t>(it.tag)].forCondition.empty();
  w->limit = static_cast<uint32_t>(std::max<int32_t>(t.recordLimit(), 0));
  w->label = tagLabel(t, it);
  w->seen.assign(size_t{w->limit} / 64 + 1, 0);
  w->chunks.resize(static_cast<size_t>(mostRows / chunkRows + 1));
  err->clear();
  if (!ix::first(w->cursor, w->file, it.tag, err)) return false;
  if (workers) {
    w->crew.job = workerJob;
    w->crew.context = w.get();
    if (pool::call(*workers, w->crew, 1) > 0) w->pool = workers;
  }
  *out = Order{};
  out->name = w->label;
  out->walk = std::move(w);
  return true;
}

WalkState settleWalk(Order& o, bool wait, std::string* err, std::vector<uint32_t>* rowsOfRecord,
                     IndexOrderCounts* counts) {
  if (!o.walk) return WalkState::done;
  IndexWalk& w = *o.walk;
  if (wait) need(w, INT64_MAX);
  if (w.ended.load(std::memory_order_acquire) == 0) return WalkState::reading;
  std::shared_ptr<IndexWalk> keep;  // the walk goes once its lock is let go
  {
    std::lock_guard<std::mutex> hold(w.lock);  // the worker's last piece has let go of it
    if (!w.error.empty()) {
      *err = w.error;
      return WalkState::damaged;
    }
    const int64_t rows = w.ready.load(std::memory_order_relaxed);
    std::vector<uint32_t> records(static_cast<size_t>(rows));
    for (int64_t from = 0; from < rows; from += chunkRows)
      std::copy_n(w.chunks[static_cast<size_t>(from >> chunkShift)].get(), std::min(chunkRows, rows - from),
                  records.begin() + from);
    if (rowsOfRecord) {
      rowsOfRecord->assign(size_t{w.limit} + 1, 0);
      for (size_t i = records.size(); i-- > 0;) (*rowsOfRecord)[records[i]] = static_cast<uint32_t>(i + 1);
    }
    if (counts) *counts = w.counts;
    std::string name = w.label;
    if (w.counts.lacking > 0) name += ", lacks " + std::to_string(w.counts.lacking);
    keep = std::move(o.walk);
    o = listOrder(std::move(records), std::move(name));
  }
  return WalkState::done;
}

bool awaitWalk(const Order& o, long nanoseconds) {
  if (!o.walk) return true;
  IndexWalk& w = *o.walk;
  if (w.ended.load(std::memory_order_acquire) != 0) return true;
  if (w.pool && w.begun.load(std::memory_order_relaxed)) {
    pool::sleepWhile(w.ended, 0, nanoseconds);
  } else {
    std::lock_guard<std::mutex> hold(w.lock);
    walkTo(w, w.ready.load(std::memory_order_relaxed) + waiterPiece);
  }
  return w.ended.load(std::memory_order_acquire) != 0;
}

}  // namespace table
