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
// Threads and hand-overs. Every worker owns its buffer, the walk its own. A
// slot is written only by the thread that claimed its block, and published by a
// store of its tag (block number + 1); the walk reads it after an acquire load
// of that tag, then releases the slot by a release store of `consumed`. A block
// k is claimed only while k < consumed + ringSize, so a slot is never written
// while the walk may still read it. The run's set-up (file, block size, terms,
// slots, counters) is written by the walk while no worker is in a run and
// handed to a worker by the release store that calls it (its `state`); the end
// of a run is handed back by each running worker's release store of idle,
// which the walk waits for before it returns, while a worker called but not
// yet up is called off with no wait. So outside a run the walk owns everything
// here. Workers block every signal: handlers run
// on the walk's thread, and the terminal is never touched from a worker.
// Sleeping is the futex's, on the word waited for, and every sleep within a run
// is a nap of at most 10 ms after which the sleeper looks again, so a wake-up
// that goes astray costs a nap, never a hang (with std::atomic's wait, a search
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
// to end. Memory: a 64 KiB buffer and a 512 KiB stack per worker, 16 KiB of
// slots and the walk's window (its size and at most 2 MiB on either side),
// whatever the table.
#include "search/workers.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <string>

namespace search {
namespace {

constexpr uint32_t ringSize = 512;          // results a run may hold ahead of the walk
constexpr uint32_t claimBlocks = 16;        // consecutive blocks a worker claims at a time (1 MiB)
constexpr size_t bufferSize = 65536;        // a worker's buffer: the largest block
constexpr size_t stackSize = size_t{512} << 10;  // a worker's stack

// One block's result.
struct Slot {
  std::atomic<uint32_t> tag{0};  // block number + 1 of the result held; 0: none this run
  AheadResult result;            // the result, valid once tag says so
};

// One worker thread.
struct Worker {
  pthread_t thread{};               // the thread
  unsigned char* buffer = nullptr;  // its block buffer, bufferSize bytes
  std::atomic<uint32_t> state{0};   // idle, called, running or ending (the values below)
};

// The workers' state. Fields above the atomics are the walk's outside a run and
// only read by the workers during one.
struct Pool {
  int wanted = 0;                    // setSearchThreads' count; 0: the default
  int running = 0;                   // workers started (never fewer than a run asked for before)
  int runWorkers = 0;                // workers the run may call: the first runWorkers
  int joined = 0;                    // workers called into the run so far: the first `joined`
  uint32_t nextCall = 0;             // the run calls more workers once the walk has taken this many blocks
  unsigned char* walkBuffer = nullptr;  // the walk's block buffer, when it examines a block ahead itself
  files::MappedTable walkMap;        // the walk's window of the table, for the blocks it examines itself
  size_t walkWindowBytes = 0;        // the size of its windows; 0: it reads its blocks too
  pid_t owner = 0;                   // the process that started them (not a forked child)
  bool endHookSet = false;           // endWorkers runs at the program's end
  bool runUnderway = false;          // startScanAhead was called and stopScanAhead not yet
  files::TableFile file;             // the table of the run
  int64_t headerLength = 0;          // its header's length
  int64_t recordStart = 0;           // record-area offset of block 0
  size_t blockSize = 0;              // bytes of one block
  std::string pattern1, pattern2;    // the run's texts, held for `terms`
  SearchTerms terms;                 // what the run looks for (views into the texts above)
  Worker workers[maxSearchThreads];  // the threads

  std::atomic<uint32_t> next{0};        // the next block number to claim
  std::atomic<uint32_t> limit{0};       // no block from this number on is claimed
  std::atomic<uint32_t> consumed{0};    // blocks the walk has taken
  std::atomic<bool> stop{false};        // the run is over
  std::atomic<uint32_t> walkSleeps{0};  // block number + 1 the walk sleeps on, 0: it does not sleep
  Slot slots[ringSize];                 // the results, block k in slot k % ringSize
};

Pool P;

constexpr int spinTurns = 4096;  // pauses the walk spins for a result before it sleeps
constexpr long napNanoseconds = 10'000'000;  // the longest sleep within a run before a thread looks again
// A worker's states. The walk moves it from idle to called (or ending), and
// back from called to idle when the run ends before the worker is up; the
// worker moves itself from called to running and, at the end of its run, to idle.
constexpr uint32_t idle = 0, called = 1, running = 2, ending = 3;
constexpr int firstCall = 2;     // workers a run calls at once; twice as many at 4, 8, 16, ... blocks
constexpr int mappedWalkWorkers = 2;  // the walk maps its own blocks in runs of at most this many workers

// The futex works on the word of a std::atomic<uint32_t>.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Sleeps while `word` holds `old`, or until woken (wake), or, when `nanoseconds`
// is not 0, for that long at most; may return at any time, so every caller
// looks again at what it waits for. The futex itself, not std::atomic's wait:
// every wake is a system call that reaches a sleeper, and a sleeper in a run
// looks again after a nap, so a lost wake-up costs a nap, never a hang.
void sleepWhile(std::atomic<uint32_t>& word, uint32_t old, long nanoseconds) {
  timespec nap{0, nanoseconds};
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, old,
            nanoseconds != 0 ? &nap : nullptr, nullptr, 0);
}

// Wakes every thread asleep on `word` in sleepWhile.
void wake(std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// One turn of a spin-wait.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void lowerLimit(uint32_t to) {
  uint32_t now = P.limit.load(std::memory_order_relaxed);
  while (to < now && !P.limit.compare_exchange_weak(now, to, std::memory_order_relaxed)) {
  }
}

// The walk's view of block k in its own mapped window, when it has one: the
// bytes and their fill as a read would deliver them. False when the table does
// not map (the walk then reads its blocks like the workers, for the rest of the run).
bool walkMapped(int64_t position, const unsigned char*& bytes, size_t& fill) {
  files::MappedTable& t = P.walkMap;
  if (P.walkWindowBytes == 0) return false;
  if (t.fd < 0 && !files::openMappedTable(t, P.file)) {
    P.walkWindowBytes = 0;
    return false;
  }
  const files::MappedBytes b = files::mapTableBytes(t, position, P.blockSize, P.walkWindowBytes);
  if (!b.mapped) {
    P.walkWindowBytes = 0;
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
void examineAhead(uint32_t k, unsigned char* buffer, bool walk) {
  Slot& s = P.slots[k % ringSize];
  AheadResult& r = s.result;
  const int64_t start = P.recordStart + static_cast<int64_t>(k) * static_cast<int64_t>(P.blockSize);
  const unsigned char* bytes = buffer;
  r.error = 0;
  if (!walk || !walkMapped(P.headerLength + start, bytes, r.fill)) {
    const ptrdiff_t n = files::readTableAt(P.file, P.headerLength + start, buffer, P.blockSize);
    r.error = n < 0 ? (errno != 0 ? errno : EIO) : 0;
    r.fill = n < 0 ? 0 : static_cast<size_t>(n);
  }
  r.summary = BlockSummary{};
  if (r.fill > 0) {
    BlockCursor c;
    startBlock(c, bytes, r.fill, start);
    r.summary = summarizeBlock(c, P.terms);
  }
  if (r.fill < P.blockSize) lowerLimit(k + 1);  // the end of the file: nothing after it
  s.tag.store(k + 1, std::memory_order_seq_cst);
  if (P.walkSleeps.load(std::memory_order_seq_cst) == k + 1) wake(s.tag);
}

// Claims, reads and examines blocks until the run ends.
void scanBlocks(Worker& w) {
  for (;;) {
    if (P.stop.load(std::memory_order_acquire)) return;
    const uint32_t first = P.next.fetch_add(claimBlocks, std::memory_order_relaxed);
    for (uint32_t k = first; k != first + claimBlocks; ++k) {
      if (k >= P.limit.load(std::memory_order_relaxed)) return;
      for (uint32_t c = P.consumed.load(std::memory_order_acquire); k - c >= ringSize;
           c = P.consumed.load(std::memory_order_acquire)) {
        if (P.stop.load(std::memory_order_acquire)) return;
        sleepWhile(P.consumed, c, napNanoseconds);
      }
      if (P.stop.load(std::memory_order_acquire)) return;
      examineAhead(k, w.buffer, false);
    }
  }
}

void* workerMain(void* arg) {
  Worker& w = *static_cast<Worker*>(arg);
  for (;;) {
    uint32_t st = w.state.load(std::memory_order_acquire);
    if (st == idle) {
      sleepWhile(w.state, idle, 0);
      continue;
    }
    if (st == ending) return nullptr;
    if (!w.state.compare_exchange_strong(st, running, std::memory_order_acq_rel)) continue;  // called off
    scanBlocks(w);
    w.state.store(idle, std::memory_order_release);
    wake(w.state);
  }
}

// Calls `count` more workers into the run (as many as it may call).
void callWorkers(int count) {
  for (const int until = std::min(P.joined + count, P.runWorkers); P.joined < until; ++P.joined) {
    Worker& w = P.workers[P.joined];
    w.state.store(called, std::memory_order_release);
    wake(w.state);
  }
}

void endAtExit() { endWorkers(); }

// Starts workers until searchThreads() of them run.
void ensureWorkers() {
  const int want = searchThreads();
  if (P.owner != ::getpid()) P.running = 0;  // a forked child: its parent's threads are not here
  if (P.running >= want) return;
  P.owner = ::getpid();
  if (!P.endHookSet) {
    std::atexit(endAtExit);
    P.endHookSet = true;
  }
  if (P.walkBuffer == nullptr) P.walkBuffer = files::allocateBlock(bufferSize);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);  // the workers inherit it
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize);
  for (int i = P.running; i < want; ++i) {
    Worker& w = P.workers[i];
    w.buffer = files::allocateBlock(bufferSize);
    w.state.store(idle, std::memory_order_relaxed);
    if (pthread_create(&w.thread, &attr, workerMain, &w) != 0) {
      files::releaseBlock(w.buffer);
      w.buffer = nullptr;
      break;  // fewer workers then; at least the walk goes on
    }
    ++P.running;
  }
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

int defaultSearchThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(cores, 1, maxSearchThreads);
}

void setSearchThreads(int count) { P.wanted = std::min(count, maxSearchThreads); }

int searchThreads() { return P.wanted > 0 ? P.wanted : defaultSearchThreads(); }

bool startScanAhead(const files::TableFile& file, int64_t headerLength, int64_t recordStart,
                    size_t blockSize, const SearchTerms& terms, size_t walkWindowBytes) {
  scanPath();  // the scanner chooses its path here, on the walk's thread, not in a worker
  ensureWorkers();
  if (P.running == 0) return false;
  P.file = file;
  P.headerLength = headerLength;
  P.recordStart = recordStart;
  P.blockSize = std::min(blockSize, bufferSize);
  P.walkWindowBytes = walkWindowBytes;
  P.pattern1 = terms.pattern1;
  P.pattern2 = terms.pattern2;
  P.terms = terms;
  P.terms.pattern1 = P.pattern1;
  P.terms.pattern2 = P.pattern2;
  for (Slot& s : P.slots) s.tag.store(0, std::memory_order_relaxed);
  P.next.store(0, std::memory_order_relaxed);
  P.limit.store(maxAheadBlocks, std::memory_order_relaxed);
  P.consumed.store(0, std::memory_order_relaxed);
  P.stop.store(false, std::memory_order_relaxed);
  P.runWorkers = std::min(P.running, searchThreads());
  if (P.runWorkers > mappedWalkWorkers) P.walkWindowBytes = 0;
  P.joined = 0;
  P.nextCall = 2 * firstCall;
  P.runUnderway = true;
  callWorkers(firstCall);
  return true;
}

AheadResult takeAhead(uint32_t k) {
  Slot& s = P.slots[k % ringSize];
  // While block k is not in, the walk examines the next unclaimed block itself
  // (so a run starts at once, before a worker is up), then spins for about a
  // block's time, and sleeps only after that: neither side makes a system call
  // per block.
  for (int spin = 0; s.tag.load(std::memory_order_acquire) != k + 1 && spin < spinTurns; ++spin) {
    uint32_t j = P.next.load(std::memory_order_relaxed);
    if (j < P.limit.load(std::memory_order_relaxed) && j - k < ringSize &&
        P.next.compare_exchange_strong(j, j + 1, std::memory_order_relaxed)) {
      examineAhead(j, P.walkBuffer, true);
      spin = 0;
    } else {
      pause();
    }
  }
  if (s.tag.load(std::memory_order_acquire) != k + 1) {
    wake(P.consumed);  // a worker waiting for room may hold the block
    P.walkSleeps.store(k + 1, std::memory_order_seq_cst);
    for (uint32_t t = s.tag.load(std::memory_order_seq_cst); t != k + 1; t = s.tag.load(std::memory_order_seq_cst))
      sleepWhile(s.tag, t, napNanoseconds);
    P.walkSleeps.store(0, std::memory_order_relaxed);
  }
  const AheadResult r = s.result;
  P.consumed.store(k + 1, std::memory_order_release);
  if (k % 64 == 63) wake(P.consumed);
  if (k + 1 == P.nextCall) {  // a run that goes on calls twice the workers
    callWorkers(P.joined);
    P.nextCall *= 2;
  }
  return r;
}

void stopScanAhead() {
  if (!P.runUnderway) return;
  files::closeMappedTable(P.walkMap);
  P.runUnderway = false;
  P.stop.store(true, std::memory_order_release);
  P.consumed.fetch_add(1, std::memory_order_release);  // wakes the workers waiting for room
  wake(P.consumed);
  for (int i = 0; i < P.joined; ++i) {  // a worker not up yet is called off, one at work waited for
    Worker& w = P.workers[i];
    uint32_t st = called;
    if (w.state.compare_exchange_strong(st, idle, std::memory_order_acq_rel)) continue;
    while ((st = w.state.load(std::memory_order_acquire)) != idle) sleepWhile(w.state, st, napNanoseconds);
  }
  P.joined = 0;
}

void endWorkers() {
  if (P.owner != ::getpid() || P.running == 0) return;
  stopScanAhead();
  for (int i = 0; i < P.running; ++i) {
    P.workers[i].state.store(ending, std::memory_order_release);
    wake(P.workers[i].state);
  }
  for (int i = 0; i < P.running; ++i) {
    pthread_join(P.workers[i].thread, nullptr);
    files::releaseBlock(P.workers[i].buffer);
    P.workers[i].buffer = nullptr;
  }
  P.running = 0;
}

}  // namespace search
