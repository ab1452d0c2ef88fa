// The search's workers: threads that read and examine the blocks ahead of the
// walk, each into a buffer of its own, so that a long search uses every core.
// The walk (search/driver) takes their results in block order. These threads
// never touch the terminal, the shared state or the record buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "search/blocks.h"

namespace search {

// The most threads a search uses.
constexpr int maxSearchThreads = 16;

// Sets the number of threads that scan a long search: 1 (the walk alone, no
// worker) to maxSearchThreads; 0 or less chooses defaultSearchThreads(), more is
// cut to maxSearchThreads. Takes effect at the next search.
void setSearchThreads(int count);

// The number in force: as set, or the default.
int searchThreads();

// The cores this process may run on (sched_getaffinity), 1 to maxSearchThreads.
int defaultSearchThreads();

// ---- Scanning ahead, for the walk -------------------------------------------------

// Blocks a run of scanning ahead can cover; the walk goes on alone past them.
constexpr uint32_t maxAheadBlocks = uint32_t{1} << 31;

// Sets searchThreads() workers on blocks 0, 1, 2, ... of a search: block k is the
// `blockSize` bytes at record-area offset recordStart + k * blockSize of `file`
// (file position headerLength + that), examined for `terms` as summarizeBlock
// does. The workers are started at the first call and wait between searches.
// The blocks the walk examines itself, while it waits, are taken in place from
// mapped windows of `walkWindowBytes` (files::mapTableBytes, with its rule for a
// file that shrinks under them) when the run has at most two workers; 0, more
// workers, or a table that does not map reads them like the workers' blocks.
// The mapping is gone when the run ends.
// REQUIRES: searchThreads() > 1, no run under way, 0 < blockSize <= 65,535.
// `file` and the terms' texts are copied. False, with no run under way, when not
// one worker could be started.
bool startScanAhead(const files::TableFile& file, int64_t headerLength, int64_t recordStart,
                    size_t blockSize, const SearchTerms& terms, size_t walkWindowBytes);

// What a worker found in one block.
struct AheadResult {
  size_t fill = 0;        // bytes the read delivered (fewer than blockSize at the end)
  int error = 0;          // errno of a failed read, 0 when it worked
  BlockSummary summary;   // the block's examination (nothing when fill is 0)
};

// Block k's result, waiting for it when it is not in yet.
// REQUIRES: a run under way; k is 0 at first and one more at each call; the
// blocks before k had blockSize bytes each; k < maxAheadBlocks.
AheadResult takeAhead(uint32_t k);

// Ends the run. Returns once no worker reads or examines anything of it; the
// workers then wait for the next run. Safe when no run is under way.
void stopScanAhead();

// Ends the workers (joined). They start again at the next run that needs them.
// Called by itself at the program's end.
void endWorkers();

}  // namespace search
