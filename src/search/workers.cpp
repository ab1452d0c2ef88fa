// The search's workers.
//
// What. A run of scanning ahead covers the blocks 0, 1, 2, ... after the walk's
// position. Each worker claims the next 16 block numbers from a shared counter
// and, for each of them in turn, reads the block with pread into its own
// buffer, examines it with summarizeBlock, and puts the result into slot
// k % ringSize of a ring. The walk
// takes the results in block order and decides from them; a result says only
// what the block's bytes say, so nothing about a hit depends on which thread
// examined it or on how many there are. While the block it needs is not in, the
// walk claims and examines the next block itself, as a worker would. In a run
// of one or two workers it takes its blocks in place, from a mapped window of
// its own (read like a worker's when the table does not map): it examines a
// third of the blocks or more then, and in place they cost no copy. With more
// workers its share is small, a window it maps serves it for a few blocks only,
// and each unmapping interrupts every worker's core (the TLB shootdown), so it
// reads its blocks like the workers. A run
// calls two workers at once and twice as many each time the walk has taken 4,
// 8, 16, ... blocks, so a search that ends a few blocks on wakes few threads
// and a long one soon has them all.
//
// Threads and hand-overs. The workers are a crew of the worker pool
// (platform/pool), called into the run's job; every worker owns its buffer (on
// its stack), the walk its own. A
// slot is written only by the thread that claimed its block, and published by a
// store of its tag (block number + 1); the walk reads it after an acquire load
// of that tag, then releases the slot by a release store of `consumed`. A block
// k is claimed only while k < consumed + ringSize, so a slot is never written
// while the walk may still read it. The run's set-up (file, block size, terms,
// slots, counters) is written by the walk before it calls a worker, and handed
// to it by the pool's call (pool::call); the end of a run is handed back by
// pool::finish, which waits for every worker that has begun and calls off one
// called but not yet up with no wait. So outside a run the walk owns everything
// here. Pool threads block every signal: handlers run on the walk's thread, and
// the terminal is never touched from a worker. Sleeping is the futex's
// (pool::sleepWhile), on the word waited for, and every sleep within a run is a
// nap of at most 10 ms after which the sleeper looks again, so a wake-up that
// goes astray costs a nap, never a hang (with std::atomic's wait, a search
// under load was once seen stuck at its end, every thread asleep).
//
// Why fast. Page-cache reads into small private buffers scale with the cores
// (mappings do not: their page-table work serialises), each scan runs on
// bytes still in the core's cache, the claim is one atomic increment per 16
// blocks, and nobody sleeps while results or room are there. A claim of 1 MiB
// of the file keeps each worker on page-cache folios of its own most of the
// time: workers that take turns block by block read the same 2 MiB folio at
// once, and the cache line of its reference count, which every read takes and
// drops, goes from core to core (three threads reading 64 KiB turns got a
// quarter less through than with 1 MiB turns). The walk
// waits on a slot only when its block is not in yet and no block is left to
// claim (spinning for about a block's time first, then asleep, saying so in
// walkSleeps), a worker only when the ring is full, and a result's wake-up is
// signalled only to a walk that sleeps on it, so a block costs no system call
// but its read (room in the ring is signalled once every 64 blocks).
// The ring is deep (32 MiB of blocks) so that a worker held up by the
// scheduler holds up only the walk, which waits for that one block, not the
// other workers.
//
// Worst case. A run that ends at a hit has read up to ringSize blocks past it
// (32 MiB) for nothing; the walk waits for at most one block per called worker
// to end. Memory: a 64 KiB buffer per worker (on its pool thread's stack), a
// run of 16 KiB of slots and the walk's 64 KiB buffer and window (its size and
// at most 2 MiB on either side), whatever the table.
#include "search/workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace search {
namespace {

constexpr uint32_t ringSize = 512;          // results a run may hold ahead of the walk
constexpr uint32_t claimBlocks = 16;        // consecutive blocks a worker claims at a time (1 MiB)
constexpr size_t bufferSize = 65536;        // a block buffer: the largest block
constexpr int spinTurns = 4096;  // pauses the walk spins for a result before it sleeps
constexpr long napNanoseconds = 10'000'000;  // the longest sleep within a run before a thread looks again
constexpr int firstCall = 2;     // workers a run calls at once; twice as many at 4, 8, 16, ... blocks
constexpr int mappedWalkWorkers = 2;  // the walk maps its own blocks in runs of at most this many workers

}  // namespace

// One run: the walk's fields, then the counters and slots it shares with its
// workers. Fields above the atomics are written by the walk before it calls a
// worker and only read by the workers.
struct AheadRun {
  pool::Pool* pool = nullptr;        // the pool its workers come from
  pool::Crew crew;                   // its workers: the threads called so far
  int runWorkers = 0;                // workers the run may call
  uint32_t nextCall = 0;             // the run calls more workers once the walk has taken this many blocks
  bool underway = false;             // not yet ended
  unsigned char* walkBuffer = nullptr;  // the walk's block buffer, when it examines a block ahead itself
  files::MappedTable walkMap;        // the walk's window of the table, for the blocks it examines itself
  size_t walkWindowBytes = 0;        // the size of its windows; 0: it reads its blocks too
  files::TableFile file;             // the table of the run
  int64_t headerLength = 0;          // its header's length
  int64_t recordStart = 0;           // record-area offset of block 0
  size_t blockSize = 0;              // bytes of one block
  std::string pattern1, pattern2;    // the run's texts, held for `terms`
  SearchTerms terms;                 // what the run looks for (views into the texts above)

  std::atomic<uint32_t> next{0};        // the next block number to claim
  std::atomic<uint32_t> limit{0};       // no block from this number on is claimed
  std::atomic<uint32_t> consumed{0};    // blocks the walk has taken
  std::atomic<bool> stop{false};        // the run is over
  std::atomic<uint32_t> walkSleeps{0};  // block number + 1 the walk sleeps on, 0: it does not sleep
  struct Slot {
    std::atomic<uint32_t> tag{0};  // block number + 1 of the result held; 0: none this run
    AheadResult result;            // the result, valid once tag says so
  } slots[ringSize];               // the results, block k in slot k % ringSize
};

namespace {

int wantedThreads = 0;  // setSearchThreads' count, for the whole program; 0: the default
pool::Pool* programPool = nullptr;  // setWorkerPool's pool, for the whole program

using pool::sleepWhile;
using pool::wake;

// One turn of a spin-wait.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void lowerLimit(AheadRun& run, uint32_t to) {
  uint32_t now = run.limit.load(std::memory_order_relaxed);
  while (to < now && !run.limit.compare_exchange_weak(now, to, std::memory_order_relaxed)) {
  }
}

// The walk's view of block k in its own mapped window, when it has one: the
// bytes and their fill as a read would deliver them. False when the table does
// not map (the walk then reads its blocks like the workers, for the rest of the run).
bool walkMapped(AheadRun& run, int64_t position, const unsigned char*& bytes, size_t& fill) {
  files::MappedTable& t = run.walkMap;
  if (run.walkWindowBytes == 0) return false;
  if (t.fd < 0 && !files::openMappedTable(t, run.file)) {
    run.walkWindowBytes = 0;
    return false;
  }
  const files::MappedBytes b = files::mapTableBytes(t, position, run.blockSize, run.walkWindowBytes);
  if (!b.mapped) {
    run.walkWindowBytes = 0;
    files::closeMappedTable(t);
    return false;
  }
  bytes = b.bytes;
  fill = b.fill;
  return true;
}

// Reads block k into `buffer` (the walk: takes it from its mapping when it has
// one, else reads it into its buffer), examines it and publishes its result.
// REQUIRES: block k claimed by the caller; k < consumed + ringSize.
void examineAhead(AheadRun& run, uint32_t k, unsigned char* buffer, bool walk) {
  AheadRun::Slot& s = run.slots[k % ringSize];
  AheadResult& r = s.result;
  const int64_t start = run.recordStart + static_cast<int64_t>(k) * static_cast<int64_t>(run.blockSize);
  const unsigned char* bytes = buffer;
  r.error = 0;
  if (!walk || !walkMapped(run, run.headerLength + start, bytes, r.fill)) {
    const ptrdiff_t n = files::readTableAt(run.file, run.headerLength + start, buffer, run.blockSize);
    r.error = n < 0 ? (errno != 0 ? errno : EIO) : 0;
    r.fill = n < 0 ? 0 : static_cast<size_t>(n);
  }
  r.summary = BlockSummary{};
  if (r.fill > 0) {
    BlockCursor c;
    startBlock(c, bytes, r.fill, start);
    r.summary = summarizeBlock(c, run.terms);
  }
  if (r.fill < run.blockSize) lowerLimit(run, k + 1);  // the end of the file: nothing after it
  s.tag.store(k + 1, std::memory_order_seq_cst);
  if (run.walkSleeps.load(std::memory_order_seq_cst) == k + 1) wake(s.tag);
}

// A worker's job: claims, reads and examines blocks until the run ends.
void scanBlocks(void* context, int) {
  AheadRun& run = *static_cast<AheadRun*>(context);
  alignas(64) unsigned char buffer[bufferSize];
  for (;;) {
    if (run.stop.load(std::memory_order_acquire)) return;
    const uint32_t first = run.next.fetch_add(claimBlocks, std::memory_order_relaxed);
    for (uint32_t k = first; k != first + claimBlocks; ++k) {
      if (k >= run.limit.load(std::memory_order_relaxed)) return;
      for (uint32_t c = run.consumed.load(std::memory_order_acquire); k - c >= ringSize;
           c = run.consumed.load(std::memory_order_acquire)) {
        if (run.stop.load(std::memory_order_acquire)) return;
        sleepWhile(run.consumed, c, napNanoseconds);
      }
      if (run.stop.load(std::memory_order_acquire)) return;
      examineAhead(run, k, buffer, false);
    }
  }
}

// Calls `count` more workers into the run (as many as it may call).
void callWorkers(AheadRun& run, int count) {
  const int room = run.runWorkers - run.crew.called;
  if (room > 0) pool::call(*run.pool, run.crew, std::min(count, room));
}

}  // namespace

int defaultSearchThreads() { return pool::defaultSize(); }

void setSearchThreads(int count) { wantedThreads = std::min(count, maxSearchThreads); }

int searchThreads() { return wantedThreads > 0 ? wantedThreads : defaultSearchThreads(); }

void setWorkerPool(pool::Pool* pool) { programPool = pool; }

pool::Pool* workerPool() { return programPool; }

void EndAheadRun::operator()(AheadRun* run) const {
  stopScanAhead(*run);
  files::releaseBlock(run->walkBuffer);
  delete run;
}

AheadRunPtr startScanAhead(pool::Pool& pool, int workers, const files::TableFile& file, int64_t headerLength,
                           int64_t recordStart, size_t blockSize, const SearchTerms& terms,
                           size_t walkWindowBytes) {
  scanPath();  // the scanner chooses its path here, on the walk's thread, not in a worker
  AheadRunPtr p(new AheadRun);
  AheadRun& run = *p;
  run.pool = &pool;
  run.crew.job = scanBlocks;
  run.crew.context = &run;
  run.walkBuffer = files::allocateBlock(bufferSize);
  run.file = file;
  run.headerLength = headerLength;
  run.recordStart = recordStart;
  run.blockSize = std::min(blockSize, bufferSize);
  run.walkWindowBytes = walkWindowBytes;
  run.pattern1 = terms.pattern1;
  run.pattern2 = terms.pattern2;
  run.terms = terms;
  run.terms.pattern1 = run.pattern1;
  run.terms.pattern2 = run.pattern2;
  run.limit.store(maxAheadBlocks, std::memory_order_relaxed);
  run.runWorkers = std::min(workers, maxSearchThreads);
  if (run.runWorkers > mappedWalkWorkers) run.walkWindowBytes = 0;
  run.nextCall = 2 * firstCall;
  run.underway = true;
  callWorkers(run, firstCall);
  if (run.crew.called == 0) p.reset();
  return p;
}

AheadResult takeAhead(AheadRun& run, uint32_t k) {
  AheadRun::Slot& s = run.slots[k % ringSize];
  // While block k is not in, the walk examines the next unclaimed block itself
  // (so a run starts at once, before a worker is up), then spins for about a
  // block's time, and sleeps only after that: neither side makes a system call
  // per block.
  for (int spin = 0; s.tag.load(std::memory_order_acquire) != k + 1 && spin < spinTurns; ++spin) {
    uint32_t j = run.next.load(std::memory_order_relaxed);
    if (j < run.limit.load(std::memory_order_relaxed) && j - k < ringSize &&
        run.next.compare_exchange_strong(j, j + 1, std::memory_order_relaxed)) {
      examineAhead(run, j, run.walkBuffer, true);
      spin = 0;
    } else {
      pause();
    }
  }
  if (s.tag.load(std::memory_order_acquire) != k + 1) {
    wake(run.consumed);  // a worker waiting for room may hold the block
    run.walkSleeps.store(k + 1, std::memory_order_seq_cst);
    for (uint32_t t = s.tag.load(std::memory_order_seq_cst); t != k + 1; t = s.tag.load(std::memory_order_seq_cst))
      sleepWhile(s.tag, t, napNanoseconds);
    run.walkSleeps.store(0, std::memory_order_relaxed);
  }
  const AheadResult r = s.result;
  run.consumed.store(k + 1, std::memory_order_release);
  if (k % 64 == 63) wake(run.consumed);
  if (k + 1 == run.nextCall) {  // a run that goes on calls twice the workers
    callWorkers(run, run.crew.called);
    run.nextCall *= 2;
  }
  return r;
}

void stopScanAhead(AheadRun& run) {
  if (!run.underway) return;
  files::closeMappedTable(run.walkMap);
  run.underway = false;
  run.stop.store(true, std::memory_order_release);
  run.consumed.fetch_add(1, std::memory_order_release);  // wakes the workers waiting for room
  wake(run.consumed);
  pool::finish(run.crew);  // a worker not up yet is called off, one at work waited for
}

}  // namespace search
