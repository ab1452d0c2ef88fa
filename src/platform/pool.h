// The worker pool: the threads that run the program's parallel work (the
// search's scanning ahead, the export's formatting, sorting and filtering), so
// that no part of the program starts threads of its own. main owns the one pool
// of the process and hands it by pointer to what uses it.
//
// A job runs on a crew: threads of the pool called into it, each running the
// job once with an index of its own (call, finish). forEach runs a loop of
// indexes on the calling thread and a crew, and returns when all are done.
//
// The pool's functions are called by one thread at a time (the program's own,
// in practice), never from a job. Jobs never touch the terminal: pool threads
// block every signal, so handlers run on the program's own thread.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace pool {

// The most threads a pool holds.
constexpr int maxThreads = 16;

// The cores this process may run on (sched_getaffinity), at least 1.
int cores();

// The pool's size when the command line names none: one thread for every core
// the process may run on, at most maxThreads.
int defaultSize();

struct Crew;

// One thread of a pool; the pool's own.
struct alignas(64) Thread {
  pthread_t handle{};              // the thread, once started
  std::atomic<uint32_t> state{0};  // free, called, running, done or ending (pool.cpp)
  Crew* crew = nullptr;            // the crew it is called into, while not free
  int index = 0;                   // its index in that crew
};

// A pool: up to `size` threads, each started when a crew first needs it and
// then kept, asleep while free, until stop(). Not copied or moved.
struct Pool {
  explicit Pool(int threads);  // 0 to maxThreads threads (cut to that); none start here
  ~Pool();                     // stop(*this)
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int size = 0;                  // the most threads it runs
  int started = 0;               // threads started: the first `started` of `threads`
  pid_t owner = 0;               // the process that started them (not a forked child)
  Thread threads[maxThreads];    // the threads
};

// A job and the threads of a pool called into it. Set `job` and `context`,
// then call(); finish() before the crew or what the job uses goes away.
struct Crew {
  void (*job)(void* context, int index) = nullptr;  // what each thread called runs once
  void* context = nullptr;                          // handed to it
  Pool* pool = nullptr;                             // the pool of the threads called (set by call)
  int called = 0;                                   // threads called so far: indexes 0 .. called - 1
  int8_t members[maxThreads] = {};                  // the pool's thread for each index
};

// Calls up to `count` more free threads of `pool` into `crew`, starting threads
// as needed up to the pool's size. Each runs crew.job(crew.context, i) once,
// with i = crew.called at the call, then one more for each; everything the
// caller wrote before call() is seen by the job. A thread called begins when
// the scheduler lets it, so a job must not count on any of them beginning soon,
// or at all (finish may call it off first). Returns how many it called: fewer
// when the pool's other threads are in other crews, or when a thread cannot be
// started, 0 when none is free.
// REQUIRES: crew.job set; every call of one crew names the same pool.
int call(Pool& pool, Crew& crew, int count);

// Ends `crew`: a thread called but not yet begun is called off (it never runs
// the job), and those that have begun are waited for until their job returns.
// Afterwards every write of the jobs is seen by the caller, the threads are
// free, and the crew may be called again. Returns how many threads ran the job.
// Safe on a crew that called none, and after stop().
int finish(Crew& crew);

// Ends every thread of the pool and joins it: calls under way are ended as
// finish() ends them (waiting for jobs that have begun to return by themselves),
// so a crew's later finish() returns at once. The threads start again when a
// crew calls them. Safe on a pool that started none, and in a forked child
// (which has none of its parent's threads: they are forgotten, not joined).
void stop(Pool& pool);

// Runs body(i) once for every i in 0 .. count - 1, on the calling thread and on
// up to `threads` - 1 threads of the pool, each taking the next index in turn;
// returns when every body has returned, its writes seen by the caller. The
// calling thread alone runs them when the pool has no free thread.
void forEachIndex(Pool& pool, int threads, int64_t count, void (*body)(void* context, int64_t i), void* context);

// forEachIndex with any callable: body(int64_t i).
template <class Body>
void forEach(Pool& pool, int threads, int64_t count, Body&& body) {
  using B = std::remove_reference_t<Body>;
  forEachIndex(
      pool, threads, count, [](void* b, int64_t i) { (*static_cast<B*>(b))(i); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

// ---- Waiting within a job ---------------------------------------------------------------

// Sleeps while `word` holds `old`, until wake(word), or for `nanoseconds` at most
// when that is not 0; may also return sooner, so the caller looks again at what
// it waits for. The futex itself: a wake that follows the store a sleeper waits
// for is never lost.
void sleepWhile(std::atomic<uint32_t>& word, uint32_t old, long nanoseconds);

// Wakes every thread asleep on `word` in sleepWhile.
void wake(std::atomic<uint32_t>& word);

}  // namespace pool
