// The request workers' pool: queued jobs run, and a stop joins its idle
// threads even when its deadline has passed already (the listener's stop
// spends the grace time on closing connections first).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "http/uHttpWorkerPool.h"

namespace {

using namespace std::chrono_literals;

TEST(HttpWorkerPool, StopRunsTheQueuedJobsFirst) {
  std::atomic<int> ran{0};
  THttpWorkerPool pool(1, 16);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.TrySubmit([&] { ran.fetch_add(1); }));
  EXPECT_TRUE(pool.Stop(std::chrono::steady_clock::time_point::max()));
  EXPECT_EQ(ran.load(), 10);
  EXPECT_FALSE(pool.TrySubmit([] {})) << "a stopped pool takes no more jobs";
}

TEST(HttpWorkerPool, StopPastItsDeadlineJoinsIdleThreads) {
  // Idle threads are no job left running: the pool has finished. Before,
  // it reported them unfinished, and the listener then left its whole state
  // (connections, buffers, I/O context) to the end of the process.
  for (int round = 0; round < 20; ++round) {
    THttpWorkerPool pool(8, 16);
    EXPECT_TRUE(pool.Stop(std::chrono::steady_clock::now() - 1s)) << "round " << round;
    EXPECT_EQ(pool.Busy(), 0u);
  }
}

TEST(HttpWorkerPool, LongJobsLeaveWorkersForShortOnes) {
  // Two threads, one long job at a time: three long jobs queued first, a
  // short one queued after them runs while the first long one still waits.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> longStarted{0};
  THttpWorkerPool pool(2, 16, 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.TrySubmit(
        [&, released] {
          longStarted.fetch_add(1);
          released.wait();
        },
        true));
  }
  std::promise<void> shortRan;
  ASSERT_TRUE(pool.TrySubmit([&] { shortRan.set_value(); }));
  EXPECT_EQ(shortRan.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(longStarted.load(), 1);
  release.set_value();
  EXPECT_TRUE(pool.Stop(std::chrono::steady_clock::time_point::max()));
  EXPECT_EQ(longStarted.load(), 3) << "the queued long jobs ran before the stop ended";
}

TEST(HttpWorkerPool, BothLanesCountTowardTheQueueLimit) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  THttpWorkerPool pool(1, 2, 1);
  ASSERT_TRUE(pool.TrySubmit([released] { released.wait(); }));
  // The one thread may have taken the first job or not yet: fill up.
  std::size_t queued = 0;
  while (pool.TrySubmit([] {}, queued % 2 == 0)) ++queued;
  EXPECT_GE(queued, 1u);
  EXPECT_LE(queued, 2u);
  release.set_value();
}

}  // namespace
