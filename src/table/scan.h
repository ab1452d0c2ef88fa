// The walk that sorting, filtering and summaries share: the records of a table,
// or a chosen set of them, read in blocks of about 1 MiB straight from the
// file (never into the table's record buffer) and handed to a function on
// several threads at once. The table is never loaded: each thread holds one
// block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pool.h"
#include "table/table.h"

namespace table {

// The threads a job may run on: the calling thread and up to threads - 1 of
// the program's pool (the calling thread alone when pool is nullptr).
struct Workers {
  pool::Pool* pool = nullptr;  // the program's worker pool
  int threads = 1;             // threads at most, the calling one included
};

// Work done so far and the stop asked for, shared between a job and whoever
// waits for it (the viewer's progress bar).
struct Progress {
  std::atomic<int64_t> done{0};   // records examined so far
  std::atomic<bool> stop{false};  // set to stop: the job ends at its next block
  std::function<void()> poll;     // when set, called on the calling thread between its blocks
                                  // (it may draw progress and set stop)
};

// The rows a job works on: the records first..last, or, when `list` is given,
// only those of them that it holds (ascending record numbers).
struct RowSet {
  int32_t first = 1;                          // the first record
  int32_t last = 0;                           // the last record (first - 1: none)
  const std::vector<uint32_t>* list = nullptr;  // only these records, ascending
};

// Every record of `t` that the viewer shows: 1..recordLimit().
RowSet allRows(const Table& t);

// How a job ended.
enum class JobStatus : uint8_t {
  done,     // every row was worked on
  stopped,  // Progress::stop was set
  failed,   // a read failed, or the table shrank under the job: `error` says why
};

struct JobResult {
  JobStatus status = JobStatus::done;
  int error = 0;  // errno of a failed read (EIO for a table that shrank)
};

// Runs body(worker, task) for every task 0..tasks-1 on the calling thread
// (worker 0) and threads of the pool, each taking the next task in turn, and
// returns when all are done, their writes seen. Worker numbers run from 0 to
// workers.threads - 1, so a body may keep state per worker. `between`, when
// given, runs on the calling thread after each of its tasks.
void runTasks(const Workers& workers, size_t tasks, const std::function<void(int worker, size_t task)>& body,
              const std::function<void()>* between = nullptr);

// The blocks a walk over `rows` takes: record ranges of blockRecords(t) records
// from the first row on. Block b's records are first + b * blockRecords ...
size_t blockRecords(const Table& t);
size_t blockCount(const Table& t, const RowSet& rows);

// Called for each row: the worker, the row's block, its index in the row set
// (record - first, or its place in the list), its record number and its bytes
// (`size` bytes, the record length; the deletion flag first).
using RecordFn = std::function<void(int worker, size_t block, size_t index, int32_t record, const uint8_t* bytes,
                                    size_t size)>;

// Walks `rows` of `t` in blocks on the workers and calls fn for each row; the
// rows of one block go in record order on one thread, blocks go on any thread
// in any order. Progress::done grows by each block's rows; stop is looked at
// before each block, and poll called between the calling thread's blocks. A read that fails, or that delivers fewer
// bytes than the block's records need (the file shrank since its header was
// read), ends the job as failed with that errno (EIO). Reads through
// files::readTableAt, so any number of jobs may walk one table.
// REQUIRES: t's file open (openTable); rows within 1..recordLimit().
JobResult scanRecords(const Table& t, const RowSet& rows, const Workers& workers, Progress* progress,
                      const RecordFn& fn);

}  // namespace table
