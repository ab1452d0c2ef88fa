// The search's workers: threads of the worker pool that read and examine the
// blocks ahead of the walk, each into a buffer of its own, so that a long
// search uses every core.
// The walk (search/driver) takes their results in block order. These threads
// never touch the terminal, the shared state or the record buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/files.h"
#include "platform/pool.h"
#include "search/blocks.h"

namespace search {

// The most threads a search uses.
constexpr int maxSearchThreads = pool::maxThreads;

// Sets the number of threads that scan a long search: 1 (the walk alone, no
// worker) to maxSearchThreads; 0 or less chooses defaultSearchThreads(), more is
// cut to maxSearchThreads. Takes effect at the next search.
void setSearchThreads(int count);

// The number in force: as set, or the default.
int searchThreads();

// The worker pool's default size (pool::defaultSize).
int defaultSearchThreads();

// Sets the pool whose threads scan a long search ahead of the walk; nullptr
// (the start) searches with the walk alone. main sets the program's pool, and
// takes it away again before the pool ends.
void setWorkerPool(pool::Pool* pool);

// The pool set, or nullptr.
pool::Pool* workerPool();

// ---- Scanning ahead, for the walk -------------------------------------------------

// Blocks a run of scanning ahead can cover; the walk goes on alone past them.
constexpr uint32_t maxAheadBlocks = uint32_t{1} << 28;

// One run of scanning ahead: its blocks' results, its counters and the walk's
// window; the walk's from startScanAhead until it is ended.
struct AheadRun;

// Ends a run (stopScanAhead) and frees it.
struct EndAheadRun {
  void operator()(AheadRun* run) const;
};
using AheadRunPtr = std::unique_ptr<AheadRun, EndAheadRun>;

// Sets up to `workers` threads of `pool` on blocks 0, 1, 2, ... of a search:
// block k is the `blockSize` bytes at record-area offset recordStart + k *
// blockSize of `file` (file position headerLength + that), examined for `terms`
// as summarizeBlock does. The blocks the walk examines itself, while it waits,
// are taken in place from mapped windows of `walkWindowBytes`
// (files::mapTableBytes, with its rule for a file that shrinks under them) when
// the run has at most two workers; 0, more workers, or a table that does not
// map reads them like the workers' blocks. The mapping is gone when the run ends.
// A run calls the pool's threads that are free (other crews may hold some).
// REQUIRES: workers > 1, 0 < blockSize <= 65,535.
// `file` and the terms' texts are copied. Null when not one thread of the pool
// could be called.
AheadRunPtr startScanAhead(pool::Pool& pool, int workers, const files::TableFile& file, int64_t headerLength,
                           int64_t recordStart, size_t blockSize, const SearchTerms& terms,
                           size_t walkWindowBytes);

// What a worker found in one block.
struct AheadResult {
  size_t fill = 0;        // bytes the read delivered (fewer than blockSize at the end)
  int error = 0;          // errno of a failed read, 0 when it worked
  BlockSummary summary;   // the block's examination (nothing when fill is 0)
};

// Block k's result, waiting for it when it is not in yet.
// REQUIRES: k is 0 at first and one more at each call; the blocks before k had
// blockSize bytes each; k < maxAheadBlocks; the run not ended.
AheadResult takeAhead(AheadRun& run, uint32_t k);

// How long takeAhead waits for a result that is not in before the walk
// examines the block itself (the worker that has it being held up): a
// negative value restores the default (100 microseconds), 0 has the walk
// examine every block whose result is not in at once. For tests.
void setLateWait(int64_t nanoseconds);

// Ends the run. Returns once no worker reads or examines anything of it; their
// threads are then free in the pool. Safe on a run already ended.
void stopScanAhead(AheadRun& run);

}  // namespace search
