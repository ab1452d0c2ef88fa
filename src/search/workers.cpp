// The search's workers.
//
// What. A run of scanning ahead covers the blocks 0, 1, 2, ... after the walk's
// position. Each worker claims the next 16 block numbers from a shared counter
// and, for each of them in turn, reads the block with pread into its own
// buffer, examines it with summarizeBlock, and puts the result into slot
// k % ring of a ring. The walk takes the results in block order and
// decides from them; a result says only what the block's bytes say, so nothing
// about a hit depends on which thread examined it, on how many there are, or
// on whether two of them examined the same block. While the block it needs is
// not in, the walk claims and examines the next block itself, as a worker
// would. In a run of one or two workers it takes its blocks in place, from a
// mapped window of its own (read like a worker's when the table does not map):
// it examines a third of the blocks or more then, and in place they cost no
// copy. With more workers its share is small, a window it maps serves it for a
// few blocks only, and each unmapping interrupts every worker's core (the TLB
// shootdown), so it reads its blocks like the workers. A run calls two workers
// at once and twice as many each time the walk has taken 4, 8, 16, ... blocks,
// so a search that ends a few blocks on wakes few threads and a long one soon
// has them all.
//
// A worker held up. A worker that shares its core with another busy thread
// (another process, or one thread too many of ours) is held up for the
// scheduler's slices, milliseconds at a time, with the rest of its claim
// waiting behind the block it holds. Two things keep the others going:
//  - The ring is deep, 256 blocks (16 MiB of 64 KiB blocks) for each worker
//    the run may call, at least 32 and at most 256 MiB: more than the other
//    workers get through in such a slice, so they do not run out of room; the
//    walk goes on examining unclaimed blocks meanwhile.
//  - A result the walk has waited for idly for 100 microseconds (about ten
//    blocks' time) is late, and the walk examines its block itself, and the
//    blocks after it that are not in at once (the rest of that claim, most
//    likely) after a shorter wait; a worker skips a block of its claim that
//    the walk has already taken.
// With the ring of 32 MiB and no such step, a default search (a worker for
// each core) with one core kept busy by another process took twice as long as
// one with 12 threads; now the two take the same time.
//
// Threads and hand-overs. The workers are a crew of the worker pool
// (platform/pool), called into the run's job; every worker owns its buffer (on
// its stack), the walk its own. A slot is one 64-bit word: a block number and,
// once it is in, that block's result (its fill, the summary, or the read's
// errno). The walk sets slot k % ring to "block k, empty" before block k
// may be claimed, and the thread that has examined block k publishes its
// result by a compare-exchange (release) of exactly that for "block k, this
// result"; the walk reads it with an acquire load, then sets the slot to
// "block k + ring, empty" and releases it by a release store of `consumed`.
// A block k is claimed only while k < consumed + ring. So a result lands
// only in its own block's slot while the walk waits for that block: a worker
// that comes late, after the walk has examined the block itself and gone on,
// finds the slot changed and drops its result. The run's set-up (file, block
// size, terms, slots, counters) is written by the walk before it calls a
// worker, and handed to it by the pool's call (pool::call); the end of a run
// is handed back by pool::finish, which waits for every worker that has begun
// and calls off one called but not yet up with no wait. So outside a run the
// walk owns everything here. Pool threads block every signal: handlers run on
// the walk's thread, and the terminal is never touched from a worker. A worker
// waits for room in the ring asleep on the futex (pool::sleepWhile) in naps of
// at most 10 ms after which it looks again, so a wake-up that goes astray
// costs a nap, never a hang (with std::atomic's wait, a search under load was
// once seen stuck at its end, every thread asleep). The walk never sleeps in
// a run: a block it waits for either comes in or becomes late.
//
// Why fast. Page-cache reads into small private buffers scale with the cores
// (mappings do not: their page-table work serialises), each scan runs on
// bytes still in the core's cache, the claim is one atomic increment per 16
// blocks, and nobody sleeps while results or room are there. A claim of 1 MiB
// of the file keeps each worker on page-cache folios of its own most of the
// time: workers that take turns block by block read the same 2 MiB folio at
// once, and the cache line of its reference count, which every read takes and
// drops, goes from core to core (three threads reading 64 KiB turns got a
// quarter less through than with 1 MiB turns). A block costs no system call
// but its read (room in the ring is signalled once every 64 blocks).
//
// Worst case. A run that ends at a hit has read up to `ring` blocks past it
// (at most 256 MiB) for nothing, when workers ran that far ahead of a walk held up
// (without that, about 16 blocks a worker); the walk waits for at most one
// block per called worker to end. A block is examined twice at most once per
// late result. Memory: a 64 KiB buffer per worker (on its pool thread's
// stack), a run of 32 KiB of slots and the walk's 64 KiB buffer and window
// (its size and at most 2 MiB on either side), whatever the table.
#include "search/workers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <string>

namespace search {
namespace {

constexpr uint32_t ringPerWorker = 256;     // results a run may hold ahead of the walk, for each worker it may call
constexpr uint32_t minRing = 512, maxRing = 4096;  // and at least and at most (32 and 256 MiB of 64 KiB blocks)
constexpr uint32_t claimBlocks = 16;        // consecutive blocks a worker claims at a time (1 MiB)
constexpr size_t bufferSize = 65536;        // a block buffer: the largest block
constexpr int64_t defaultLate = 100'000;  // a result not in after this long is late: the walk examines its block itself
constexpr int64_t defaultChain = 20'000;  // the same, for the block after one the walk examined itself
constexpr long napNanoseconds = 10'000'000;  // the longest sleep within a run before a thread looks again
constexpr int firstCall = 2;     // workers a run calls at once; twice as many at 4, 8, 16, ... blocks
constexpr int mappedWalkWorkers = 2;  // the walk maps its own blocks in runs of at most this many workers

// A slot's word: a block's number and, once it is in, its result.
constexpr int tagShift = 36;                          // bits 36-63: the block number (28 bits)
constexpr uint64_t inBit = uint64_t{1} << 32;         // the result is in
constexpr uint64_t decidesBit = uint64_t{1} << 33;    // summary.decides
constexpr uint64_t examinedBit = uint64_t{1} << 34;   // summary.examined
constexpr uint64_t errorBit = uint64_t{1} << 35;      // the read failed: bits 16-31 hold its errno
static_assert(maxAheadBlocks <= uint32_t{1} << (64 - tagShift));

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
  bool tookLast = false;             // the walk examined the last block it took itself, the result being late
  unsigned char* walkBuffer = nullptr;  // the walk's block buffer, when it examines a block ahead itself
  files::MappedTable walkMap;        // the walk's window of the table, for the blocks it examines itself
  size_t walkWindowBytes = 0;        // the size of its windows; 0: it reads its blocks too
  files::TableFile file;             // the table of the run
  int64_t headerLength = 0;          // its header's length
  int64_t recordStart = 0;           // record-area offset of block 0
  size_t blockSize = 0;              // bytes of one block
  uint32_t ring = 0;                 // slots in use, a power of 2: results the run may hold ahead of the walk
  std::string pattern1, pattern2;    // the run's texts, held for `terms`
  SearchTerms terms;                 // what the run looks for (views into the texts above)

  std::atomic<uint32_t> next{0};        // the next block number to claim
  std::atomic<uint32_t> limit{0};       // no block from this number on is claimed
  std::atomic<uint32_t> consumed{0};    // blocks the walk has taken
  std::atomic<bool> stop{false};        // the run is over
  std::atomic<uint64_t> slots[maxRing];  // block k's word in slot k % ring (slotOf)
};

namespace {

int wantedThreads = 0;  // setSearchThreads' count, for the whole program; 0: the default
pool::Pool* programPool = nullptr;  // setWorkerPool's pool, for the whole program
int64_t lateNanoseconds = defaultLate;    // setLateWait's wait for a late result
int64_t chainNanoseconds = defaultChain;  // and for the block after one the walk examined itself

using pool::sleepWhile;
using pool::wake;

// One turn of a spin-wait.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Block k's slot.
std::atomic<uint64_t>& slotOf(AheadRun& run, uint32_t k) { return run.slots[k & (run.ring - 1)]; }

// The word of slot k % ring while block k's result is not in.
uint64_t emptyWord(uint32_t k) { return uint64_t{k % maxAheadBlocks} << tagShift; }

// The word that holds block k's result.
uint64_t resultWord(uint32_t k, const AheadResult& r) {
  uint64_t w = emptyWord(k) | inBit | r.fill;
  if (r.error != 0) return w | errorBit | uint64_t{static_cast<uint16_t>(r.error)} << 16;
  if (r.summary.decides) w |= decidesBit;
  if (r.summary.examined) w |= examinedBit;
  return w | uint64_t{r.summary.lastPos} << 16;
}

bool holds(uint64_t word, uint32_t k) { return (word >> tagShift) == emptyWord(k) >> tagShift && (word & inBit) != 0; }

AheadResult resultOf(uint64_t w) {
  AheadResult r;
  r.fill = w & 0xFFFF;
  if (w & errorBit) {
    r.error = static_cast<int>((w >> 16) & 0xFFFF);
    return r;
  }
  r.summary.decides = (w & decidesBit) != 0;
  r.summary.examined = (w & examinedBit) != 0;
  r.summary.lastPos = static_cast<uint16_t>(w >> 16);
  return r;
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
// one, else reads it into its buffer) and examines it.
AheadResult examineBlock(AheadRun& run, uint32_t k, unsigned char* buffer, bool walk) {
  AheadResult r;
  const int64_t start = run.recordStart + static_cast<int64_t>(k) * static_cast<int64_t>(run.blockSize);
  const unsigned char* bytes = buffer;
  if (!walk || !walkMapped(run, run.headerLength + start, bytes, r.fill)) {
    const ptrdiff_t n = files::readTableAt(run.file, run.headerLength + start, buffer, run.blockSize);
    r.error = n < 0 ? (errno != 0 ? errno : EIO) : 0;
    r.fill = n < 0 ? 0 : static_cast<size_t>(n);
  }
  if (r.fill > 0) {
    BlockCursor c;
    startBlock(c, bytes, r.fill, start);
    r.summary = summarizeBlock(c, run.terms);
  }
  if (r.fill < run.blockSize) lowerLimit(run, k + 1);  // the end of the file: nothing after it
  return r;
}

// Examines block k and puts its result into its slot, unless the walk has
// examined the block itself meanwhile (the slot has gone on to another block).
// REQUIRES: block k claimed by the caller; k < consumed + ring.
void examineAhead(AheadRun& run, uint32_t k, unsigned char* buffer, bool walk) {
  const AheadResult r = examineBlock(run, k, buffer, walk);
  uint64_t empty = emptyWord(k);
  slotOf(run, k).compare_exchange_strong(empty, resultWord(k, r), std::memory_order_release,
                                         std::memory_order_relaxed);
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
      uint32_t c = run.consumed.load(std::memory_order_acquire);
      for (; k - c >= run.ring && k >= c; c = run.consumed.load(std::memory_order_acquire)) {
        if (run.stop.load(std::memory_order_acquire)) return;
        sleepWhile(run.consumed, c, napNanoseconds);
      }
      if (run.stop.load(std::memory_order_acquire)) return;
      if (k < c) continue;  // the walk has taken it, examined itself, while this worker was held up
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

void setLateWait(int64_t nanoseconds) {
  lateNanoseconds = nanoseconds < 0 ? defaultLate : nanoseconds;
  chainNanoseconds = std::min(defaultChain, lateNanoseconds);
}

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
  run.blockSize = std::min<size_t>(blockSize, 65535);  // a fill fits the slot's 16 bits
  run.walkWindowBytes = walkWindowBytes;
  run.pattern1 = terms.pattern1;
  run.pattern2 = terms.pattern2;
  run.terms = terms;
  run.terms.pattern1 = run.pattern1;
  run.terms.pattern2 = run.pattern2;
  run.runWorkers = std::min(workers, maxSearchThreads);
  run.ring = std::clamp(std::bit_ceil(ringPerWorker * static_cast<uint32_t>(std::max(run.runWorkers, 1))), minRing, maxRing);
  for (uint32_t k = 0; k < run.ring; ++k) run.slots[k].store(emptyWord(k), std::memory_order_relaxed);
  run.limit.store(maxAheadBlocks, std::memory_order_relaxed);
  if (run.runWorkers > mappedWalkWorkers) run.walkWindowBytes = 0;
  run.nextCall = 2 * firstCall;
  run.underway = true;
  callWorkers(run, firstCall);
  if (run.crew.called == 0) p.reset();
  return p;
}

AheadResult takeAhead(AheadRun& run, uint32_t k) {
  std::atomic<uint64_t>& slot = slotOf(run, k);
  uint64_t word = slot.load(std::memory_order_acquire);
  AheadResult r;
  if (holds(word, k)) {
    r = resultOf(word);
    run.tookLast = false;
  } else {
    // While block k is not in, the walk examines the next unclaimed block
    // itself (so a run starts at once, before a worker is up) and otherwise
    // spins; neither side makes a system call per block. A result still not in
    // after a while is late: its worker is held up (by the scheduler, most
    // likely, on a core it shares), and the walk examines the block itself
    // rather than wait for it, as it does the block after such a block when
    // that is not in at once.
    const int64_t wait = run.tookLast ? chainNanoseconds : lateNanoseconds;
    int64_t lateAt = nowNanoseconds() + wait;
    for (int turn = 0;; ++turn) {
      word = slot.load(std::memory_order_acquire);
      if (holds(word, k)) {
        r = resultOf(word);
        run.tookLast = false;
        break;
      }
      if (turn % 16 == 15 && nowNanoseconds() >= lateAt) {
        r = examineBlock(run, k, run.walkBuffer, true);
        run.tookLast = true;
        break;
      }
      uint32_t j = run.next.load(std::memory_order_relaxed);
      if (j < run.limit.load(std::memory_order_relaxed) && j - k < run.ring &&
          run.next.compare_exchange_strong(j, j + 1, std::memory_order_relaxed)) {
        examineAhead(run, j, run.walkBuffer, true);
        lateAt = nowNanoseconds() + wait;  // late counts the time the walk waits idle
      } else {
        pause();
      }
    }
  }
  // The slot waits for block k + ring; past the last block a run covers, for
  // none (a word no block's result can be compared against and match).
  slot.store(k + run.ring < maxAheadBlocks ? emptyWord(k + run.ring) : ~uint64_t{0}, std::memory_order_relaxed);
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
