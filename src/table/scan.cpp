/*
 * Walks a table's rows in parallel. scanRecords cuts the row set into ranges of record numbers,
 * and runTasks lets the calling thread and the pool's threads draw those ranges from one atomic
 * counter. Each worker reads a range into its own buffer and passes the records on to the caller's
 * function. The workers share the result, guarded by a mutex, and a quit flag that turns the
 * remaining blocks into empty tasks.
 */
#include "table/scan.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/files.h"

namespace table {

// This module keeps no state: every job's state is its own.

RowSet allRows(const Table& t) {
  RowSet r;
  r.first = 1;
  // A last of 0 below a first of 1 is the empty set, for which blockCount gives 0.
  r.last = t.hasRecords() ? t.recordLimit() : 0;
  return r;
}

namespace {

// The tasks of one runTasks and the next to take.
struct TaskRun {
  // fetch_add hands each task number to exactly one thread; a thread that draws a number of tasks
  // or more is finished.
  std::atomic<size_t> next{0};
  size_t tasks = 0;
  const std::function<void(int, size_t)>* body = nullptr;
};

void work(TaskRun& run, int worker, const std::function<void()>* between) {
  for (size_t task = run.next.fetch_add(1); task < run.tasks; task = run.next.fetch_add(1)) {
    (*run.body)(worker, task);
    if (between) (*between)();
  }
}

// A pool thread's part: worker index + 1 (the calling thread is worker 0).
void crewJob(void* context, int index) { work(*static_cast<TaskRun*>(context), index + 1, nullptr); }

}  // namespace

void runTasks(const Workers& workers, size_t tasks, const std::function<void(int, size_t)>& body,
              const std::function<void()>* between) {
  TaskRun run;
  run.tasks = tasks;
  run.body = &body;
  // No more threads are called than there are tasks: 8 threads and 3 tasks give 2 extra. With no
  // tasks this is -1, and work returns at once on the calling thread.
  const int extra = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(workers.threads, 1)), tasks)) - 1;
  if (workers.pool == nullptr || extra <= 0) {
    work(run, 0, between);
    return;
  }
  pool::Crew crew;
  crew.job = crewJob;
  crew.context = &run;
  pool::call(*workers.pool, crew, extra);
  work(run, 0, between);
  // The pool's threads use run, crew and the caller's body through pointers, so this wait must
  // come before the function returns.
  pool::finish(crew);
}

size_t blockRecords(const Table& t) {
  const size_t length = std::max<size_t>(t.info.recordLength, 1);
  // Records of 300 bytes give 3,495 to a block; a record longer than 1 MiB would still get a block
  // of its own.
  return std::max<size_t>(1, (size_t{1} << 20) / length);
}

size_t blockCount(const Table& t, const RowSet& rows) {
  if (rows.list != nullptr) {
    if (rows.list->empty()) return 0;
    // The list is divided by record number, not by its length. Records 5 to 20,000 at 3,495 to a
    // block make 6 blocks even if the list holds only those two, and blocks without a listed
    // record are skipped later.
    return static_cast<size_t>(rows.list->back() - rows.list->front()) / blockRecords(t) + 1;
  }
  if (rows.last < rows.first) return 0;
  return static_cast<size_t>(rows.last - rows.first) / blockRecords(t) + 1;
}

JobResult scanRecords(const Table& t, const RowSet& rows, const Workers& workers, Progress* progress,
                      const RecordFn& fn) {
  const size_t per = blockRecords(t);
  const size_t blocks = blockCount(t, rows);
  const size_t length = t.info.recordLength;
  const int32_t base = rows.list ? (rows.list->empty() ? 1 : static_cast<int32_t>(rows.list->front())) : rows.first;
  const int32_t end = rows.list ? (rows.list->empty() ? 0 : static_cast<int32_t>(rows.list->back())) : rows.last;
  std::mutex failure;
  JobResult result;
  std::atomic<bool> quit{false};
  std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(std::max(1, workers.threads)));
  const std::function<void()>* poll = progress && progress->poll ? &progress->poll : nullptr;
  runTasks(workers, blocks, [&](int worker, size_t block) {
    if (quit.load(std::memory_order_relaxed)) return;
    if (progress && progress->stop.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lock(failure);
      // A stop does not replace a failure already noted, while a failure below does replace a
      // stop; of several failures the first is kept.
      if (result.status == JobStatus::done) result.status = JobStatus::stopped;
      quit = true;
      return;
    }
    const int32_t first = static_cast<int32_t>(base + static_cast<int64_t>(block * per));
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(end, static_cast<int64_t>(first) + per - 1));
    // In a list, the rows of this block, and the part of it to read.
    const uint32_t* from = nullptr;
    const uint32_t* to = nullptr;
    int32_t readFirst = first, readLast = last;
    if (rows.list) {
      // The list is ascending, so two binary searches find the part of it that falls within this
      // block.
      from = std::lower_bound(rows.list->data(), rows.list->data() + rows.list->size(), static_cast<uint32_t>(first));
      to = std::upper_bound(from, rows.list->data() + rows.list->size(), static_cast<uint32_t>(last));
      if (from == to) return;
      // The read shrinks to the span from the first to the last listed record; unlisted records
      // between them are read but not passed on.
      readFirst = static_cast<int32_t>(*from);
      readLast = static_cast<int32_t>(*(to - 1));
    }
    std::vector<uint8_t>& buf = buffers[static_cast<size_t>(worker)];
    const size_t want = static_cast<size_t>(readLast - readFirst + 1) * length;
    // The buffer belongs to this worker alone, so it needs no lock, and it only grows, so later
    // blocks reuse it.
    if (buf.size() < want) buf.resize(want);
    size_t got = 0;
    // One read may deliver less than was asked for, so reading goes on until the block is full; 0
    // bytes means the file ended early.
    while (got < want) {
      const ptrdiff_t n = files::readTableAt(t.file, recordOffset(t, readFirst) + static_cast<int64_t>(got),
                                             buf.data() + got, want - got);
      if (n <= 0) {
        std::lock_guard<std::mutex> lock(failure);
        if (result.status != JobStatus::failed) result = JobResult{JobStatus::failed, n < 0 ? errno : EIO};
        quit = true;
        return;
      }
      got += static_cast<size_t>(n);
    }
    int64_t count = 0;
    if (rows.list) {
      for (const uint32_t* p = from; p != to; ++p, ++count)
        fn(worker, block, static_cast<size_t>(p - rows.list->data()), static_cast<int32_t>(*p), buf.data() + static_cast<size_t>(static_cast<int32_t>(*p) - readFirst) * length, length);
    } else {
      // The index is different for every row, so fn can fill a slot of its own in a shared array
      // without locking, as sortRecords does.
      for (int32_t r = readFirst; r <= readLast; ++r, ++count)
        fn(worker, block, static_cast<size_t>(r - rows.first), r, buf.data() + static_cast<size_t>(r - readFirst) * length, length);
    }
    if (progress) progress->done.fetch_add(count, std::memory_order_relaxed);
  }, poll);
  return result;
}

}  // namespace table
