// The request workers' pool: queued jobs run, and a stop joins its idle
// threads even when its deadline has passed already (the listener's stop
// spends the grace time on closing connections first).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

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

}  // namespace
