// The worker pool.
//
// A pool thread is in one of five states, held in its `state` word:
//   free     in no crew, asleep;
//   called   given a crew and an index by call(), not yet begun;
//   running  running the crew's job;
//   done     the job has returned; still its crew's until finish();
//   ending   stop() asks it to return.
//
// Hand-overs. Only the pool's caller (one thread at a time) moves a thread out
// of free, done and called, and writes its crew and index; the thread itself
// moves only called -> running and running -> done.
//  - call() writes the crew and index of a free thread, then stores `called`
//    (release) and wakes it. The thread's compare-exchange of called for
//    running (acquire) begins the job, so the job sees everything the caller
//    wrote before call().
//  - The job's end is the thread's release store of `done`; finish() waits for
//    it with acquire loads, so the caller sees everything the job wrote, then
//    gives the thread back (free).
//  - finish() calls off a thread that has not begun by a compare-exchange of
//    called for free: exactly one of that and the thread's own exchange wins,
//    so a called-off thread never runs the job and a begun one is waited for.
//  - A thread stays its crew's until finish() or stop() gives it back, so it
//    is never in two crews, and a late finish() of a crew that stop() has
//    ended finds its threads no longer its (their crew or index differ).
//
// Sleeping is the futex's, on the state word. A free thread sleeps with no
// timeout (an open viewer makes no periodic wake-ups); finish() and stop()
// wait for a running job in naps of at most 10 ms, after which they look
// again, so a wake-up that goes astray costs a nap, never a hang.
//
// Ways out. stop() joins every thread; ~Pool calls it, and main's pool is a
// local of main, so every return from main joins them before the process's
// static state is destroyed. files::fatalError and the fatal-signal handlers
// end the process with _Exit or the signal's default action: no destructor
// runs then, static or other, so no worker can run into destroyed state;
// workers that are still reading vanish with the process. Pool threads block
// every signal, so the handlers run on the program's own thread.
#include "platform/pool.h"

#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>

namespace pool {
namespace {

constexpr uint32_t freeState = 0, called = 1, running = 2, done = 3, ending = 4;
constexpr size_t stackSize = size_t{512} << 10;  // a thread's stack (jobs may use 256 KiB of it)
constexpr long napNanoseconds = 10'000'000;     // the longest wait for a job before looking again

// The futex works on the word of a std::atomic<uint32_t>.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void* threadMain(void* arg) {
  Thread& t = *static_cast<Thread*>(arg);
  for (;;) {
    uint32_t st = t.state.load(std::memory_order_acquire);
    if (st == ending) return nullptr;
    if (st != called) {
      sleepWhile(t.state, st, 0);
      continue;
    }
    if (!t.state.compare_exchange_strong(st, running, std::memory_order_acquire)) continue;  // called off
    Crew& c = *t.crew;
    c.job(c.context, t.index);
    t.state.store(done, std::memory_order_release);
    wake(t.state);
  }
}

// A pool copied into a forked child: its parent's threads are not here.
void forgetIfForked(Pool& p) {
  if (p.started == 0 || p.owner == ::getpid()) return;
  for (Thread& t : p.threads) {
    t.state.store(freeState, std::memory_order_relaxed);
    t.crew = nullptr;
  }
  p.started = 0;
}

// Starts thread p.started. False when it cannot be started.
bool startThread(Pool& p) {
  Thread& t = p.threads[p.started];
  t.state.store(freeState, std::memory_order_relaxed);
  t.crew = nullptr;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);  // the thread inherits it
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize);
  const bool ok = pthread_create(&t.handle, &attr, threadMain, &t) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!ok) return false;
  p.owner = ::getpid();
  ++p.started;
  return true;
}

// Waits until thread t, in its crew, is no longer running; true when it ran
// the job, false when it was called off here (or had not been called).
bool endCall(Thread& t) {
  uint32_t st = called;
  if (t.state.compare_exchange_strong(st, freeState, std::memory_order_acquire)) return false;
  while ((st = t.state.load(std::memory_order_acquire)) == running) sleepWhile(t.state, running, napNanoseconds);
  return st == done;
}

struct Loop {
  std::atomic<int64_t> next{0};             // the next index to take
  int64_t count = 0;                        // indexes 0 .. count - 1
  void (*body)(void*, int64_t) = nullptr;   // the loop's body
  void* context = nullptr;                  // handed to it
};

void runLoop(void* loop, int) {
  Loop& l = *static_cast<Loop*>(loop);
  for (int64_t i = l.next.fetch_add(1, std::memory_order_relaxed); i < l.count;
       i = l.next.fetch_add(1, std::memory_order_relaxed))
    l.body(l.context, i);
}

}  // namespace

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::max(n, 1);
}

int defaultSize() { return std::min(cores(), maxThreads); }

Pool::Pool(int threads) : size(std::clamp(threads, 0, maxThreads)) {}

Pool::~Pool() { stop(*this); }

int call(Pool& p, Crew& c, int count) {
  forgetIfForked(p);
  c.pool = &p;
  int got = 0;
  for (int i = 0; i < p.size && got < count && c.called < maxThreads; ++i) {
    if (i == p.started && !startThread(p)) break;  // the threads before are taken
    Thread& t = p.threads[i];
    if (t.state.load(std::memory_order_acquire) != freeState) continue;
    t.crew = &c;
    t.index = c.called;
    c.members[c.called++] = static_cast<int8_t>(i);
    t.state.store(called, std::memory_order_release);
    wake(t.state);
    ++got;
  }
  return got;
}

int finish(Crew& c) {
  int ran = 0;
  if (c.pool != nullptr) {
    Pool& p = *c.pool;
    forgetIfForked(p);
    for (int k = 0; k < c.called; ++k) {
      Thread& t = p.threads[c.members[k]];
      if (c.members[k] >= p.started || t.crew != &c || t.index != k) continue;  // given back by stop()
      if (endCall(t)) ++ran;
      t.crew = nullptr;
      t.state.store(freeState, std::memory_order_release);
    }
  }
  c.called = 0;
  c.pool = nullptr;
  return ran;
}

void stop(Pool& p) {
  forgetIfForked(p);
  for (int i = 0; i < p.started; ++i) {
    Thread& t = p.threads[i];
    endCall(t);
    t.crew = nullptr;
    t.state.store(ending, std::memory_order_release);
    wake(t.state);
  }
  for (int i = 0; i < p.started; ++i) {
    pthread_join(p.threads[i].handle, nullptr);
    p.threads[i].state.store(freeState, std::memory_order_relaxed);
  }
  p.started = 0;
}

void forEachIndex(Pool& p, int threads, int64_t count, void (*body)(void*, int64_t), void* context) {
  if (count <= 0) return;
  Loop loop;
  loop.count = count;
  loop.body = body;
  loop.context = context;
  Crew crew;
  crew.job = runLoop;
  crew.context = &loop;
  if (threads > 1 && count > 1) call(p, crew, static_cast<int>(std::min<int64_t>(threads - 1, count - 1)));
  runLoop(&loop, 0);
  finish(crew);
}

void sleepWhile(std::atomic<uint32_t>& word, uint32_t old, long nanoseconds) {
  timespec nap{0, nanoseconds};
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, old,
            nanoseconds != 0 ? &nap : nullptr, nullptr, 0);
}

void wake(std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace pool
