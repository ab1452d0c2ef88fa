#include "platform/pool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace {

// The threads of this process as listed now.
int count() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The threads of this process. A joined thread may still be listed for a
// moment after the join returns, so the count is taken once it has held still
// for 20 ms (2 s at most).
int threadsNow() {
  int n = count();
  for (int turn = 0, still = 0; turn < 200 && still < 2; ++turn) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int now = count();
    still = now == n ? still + 1 : 0;
    n = now;
  }
  return n;
}

// The threads of this process once they number `expected`, waiting for that
// up to 5 s (a joined thread can stay listed for a while on a busy machine).
int threadsSettledAt(int expected) {
  int n = count();
  for (int turn = 0; turn < 250 && n != expected; ++turn) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    n = count();
  }
  return n;
}

uint64_t mix(int64_t i) {
  uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15u;
  x ^= x >> 29;
  return x * 0xBF58476D1CE4E5B9u;
}

// Every index is run once, on whatever thread, and the caller sees every
// body's writes: the results are those of the serial loop, for pools and
// thread counts of every size (more threads than the pool holds, none at all).
TEST(Pool, ForEachGivesTheSerialLoopsResults) {
  struct Case {
    int poolSize, threads;
    int64_t count;
  };
  const Case cases[] = {{0, 8, 1000}, {4, 1, 1000}, {4, 4, 1000}, {4, 16, 1000}, {16, 16, 100000},
                        {3, 3, 0},    {3, 3, 1},    {3, 3, 2},    {16, 16, 7}};
  for (const Case& c : cases) {
    pool::Pool p(c.poolSize);
    for (int round = 0; round < 3; ++round) {  // the threads are used again
      std::vector<uint64_t> got(static_cast<size_t>(c.count), 0);
      std::vector<int> runs(static_cast<size_t>(c.count), 0);
      pool::forEach(p, c.threads, c.count, [&](int64_t i) {
        got[static_cast<size_t>(i)] = mix(i + round);
        ++runs[static_cast<size_t>(i)];
      });
      for (int64_t i = 0; i < c.count; ++i) {
        ASSERT_EQ(runs[static_cast<size_t>(i)], 1) << "pool " << c.poolSize << " threads " << c.threads << " index " << i;
        ASSERT_EQ(got[static_cast<size_t>(i)], mix(i + round)) << "pool " << c.poolSize << " index " << i;
      }
    }
    EXPECT_LE(p.started, std::max(0, std::min<int>(c.poolSize, c.threads - 1)));
  }
}

// A crew's threads each run the job once with indexes 0, 1, ...; finish()
// returns once every begun job has returned and says how many ran; threads
// called but not begun are called off and never run it.
TEST(Pool, ACrewRunsItsJobOnceAThreadAndFinishWaitsForIt) {
  struct Context {
    std::atomic<int> ran{0};
    std::atomic<int> returned{0};
    std::atomic<uint32_t> seen{0};  // a bit per index
  };
  pool::Pool p(6);
  for (int round = 0; round < 50; ++round) {
    Context ctx;
    pool::Crew crew;
    crew.job = [](void* context, int index) {
      Context& c = *static_cast<Context*>(context);
      c.ran.fetch_add(1);
      c.seen.fetch_or(1u << index);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      c.returned.fetch_add(1);
    };
    crew.context = &ctx;
    ASSERT_EQ(pool::call(p, crew, 2), 2);
    ASSERT_EQ(pool::call(p, crew, 10), 4);  // the pool's other four
    EXPECT_EQ(pool::call(p, crew, 1), 0);   // none is free
    // Every other round waits until all six have begun (at most 5 s), so finish
    // meets them running or done; the others finish at once, calling off some.
    for (int waited = 0; round % 2 == 0 && ctx.ran.load() < 6 && waited < 5000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int ran = pool::finish(crew);
    EXPECT_EQ(ran, ctx.ran.load());
    EXPECT_EQ(ctx.returned.load(), ctx.ran.load()) << "finish returned while a job ran";
    EXPECT_EQ(std::popcount(ctx.seen.load()), ran);
    EXPECT_EQ(ctx.seen.load() & ~uint32_t{0x3F}, 0u) << "an index past the six called";
    if (round % 2 == 0) {
      EXPECT_EQ(ran, 6) << "threads that had begun were not counted";
    }
  }
  EXPECT_EQ(p.started, 6);
}

// Two crews at once: a thread is in one crew at a time, and the second crew
// gets what the first leaves free.
TEST(Pool, CrewsShareThePoolsThreads) {
  std::atomic<bool> release{false};
  pool::Pool p(3);
  auto wait = [](void* r, int) {
    while (!static_cast<std::atomic<bool>*>(r)->load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
  };
  pool::Crew a, b;
  a.job = b.job = wait;
  a.context = b.context = &release;
  EXPECT_EQ(pool::call(p, a, 2), 2);
  EXPECT_EQ(pool::call(p, b, 3), 1);
  release = true;
  EXPECT_LE(pool::finish(a), 2);
  EXPECT_EQ(pool::call(p, b, 3), 2);  // a's threads are free again
  pool::finish(b);
}

// stop() joins every thread, idle or running a job (it waits for the job to
// return), so none is left; a crew it ended finishes at once afterwards, and
// the threads start again when a crew calls them. The pool's end joins too.
TEST(Pool, StopAndThePoolsEndJoinEveryThread) {
  const int before = threadsNow();
  std::atomic<bool> release{false};
  std::atomic<int> begun{0}, returned{0};
  struct Context {
    std::atomic<bool>* release;
    std::atomic<int>* begun;
    std::atomic<int>* returned;
  } ctx{&release, &begun, &returned};
  auto job = [](void* context, int) {
    Context& c = *static_cast<Context*>(context);
    c.begun->fetch_add(1);
    while (!c.release->load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    c.returned->fetch_add(1);
  };
  {
    pool::Pool p(5);
    pool::forEach(p, 5, 50, [](int64_t) {});
    pool::Crew idle;  // threads that ran and are idle
    idle.job = [](void*, int) {};
    pool::call(p, idle, 5);
    pool::finish(idle);
    EXPECT_EQ(threadsSettledAt(before + p.started), before + p.started);
    pool::stop(p);
    EXPECT_EQ(threadsSettledAt(before), before) << "stop left idle threads";
    EXPECT_EQ(p.started, 0);

    pool::Crew busy;  // threads at work when the pool stops
    busy.job = job;
    busy.context = &ctx;
    ASSERT_EQ(pool::call(p, busy, 5), 5);
    while (begun.load() < 3) std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      release = true;
    });
    pool::stop(p);
    releaser.join();
    EXPECT_EQ(returned.load(), begun.load()) << "stop returned while a job ran";
    EXPECT_EQ(threadsSettledAt(before), before) << "stop left threads at work";
    EXPECT_EQ(pool::finish(busy), 0);

    const int begunBefore = begun.load();
    ASSERT_EQ(pool::call(p, busy, 2), 2);  // started again
    while (begun.load() < begunBefore + 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
    EXPECT_EQ(pool::finish(busy), 2);
    EXPECT_EQ(threadsSettledAt(before + 2), before + 2);
  }
  EXPECT_EQ(threadsSettledAt(before), before) << "the pool's end left threads";
}

// A forked child has none of its parent's threads: its copy of the pool
// starts threads of its own, and stopping it does not wait for the parent's.
TEST(PoolDeathTest, AForkedChildStartsThreadsOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer does not start threads in the child of a threaded process";
#elif defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own threads and locks are copied mid-use into a forked
  // child; starting threads there has hung under load.
  GTEST_SKIP() << "AddressSanitizer does not start threads reliably in the child of a threaded process";
#else
  pool::Pool p(4);
  pool::forEach(p, 4, 100, [](int64_t) {});
  ASSERT_GT(p.started, 0);
  EXPECT_EXIT(
      {
        std::atomic<int64_t> sum{0};
        pool::forEach(p, 4, 1000, [&](int64_t i) { sum += i; });
        const bool own = p.started == 3;
        pool::stop(p);
        std::_Exit(sum == 999 * 1000 / 2 && own ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
#endif
}

}  // namespace
