// The writer queue on its own: turns in arrival order per file, a waiter
// that gives up leaves the line, files apart do not wait for each other.

#include "db/sqlite/uSqliteWriterQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "db/uDbError.h"

namespace {

using namespace std::chrono_literals;

const TSqliteWriterQueue::TFile kFile{1, 10};
const TSqliteWriterQueue::TFile kOtherFile{1, 11};

// Waits until the file's line has the given length (threads reach the queue
// in their own time; the order under test is the order they joined it).
void AwaitWriters(const TSqliteWriterQueue& queue, const TSqliteWriterQueue::TFile& file,
                  std::size_t writers) {
  while (queue.Writers(file) != writers) std::this_thread::sleep_for(1ms);
}

TEST(SqliteWriterQueue, TurnsGoInArrivalOrder) {
  TSqliteWriterQueue queue;
  ASSERT_TRUE(queue.Take(kFile, 1000ms));
  std::mutex orderLock;
  std::vector<int> order;
  std::vector<std::thread> threads;
  constexpr int kWaiters = 8;
  for (int w = 1; w <= kWaiters; ++w) {
    threads.emplace_back([&, w] {
      ASSERT_TRUE(queue.Take(kFile, 60000ms));
      {
        const std::lock_guard<std::mutex> lock(orderLock);
        order.push_back(w);
      }
      queue.GiveBack(kFile);
    });
    AwaitWriters(queue, kFile, static_cast<std::size_t>(w + 1));
  }
  queue.GiveBack(kFile);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(queue.Writers(kFile), 0u);
}

TEST(SqliteWriterQueue, AWaiterThatGivesUpLeavesTheLine) {
  TSqliteWriterQueue queue;
  ASSERT_TRUE(queue.Take(kFile, 1000ms));
  EXPECT_FALSE(queue.Take(kFile, 20ms));
  EXPECT_EQ(queue.Writers(kFile), 1u);
  // The one behind a waiter that gives up moves up and gets the turn.
  std::thread impatient([&] { EXPECT_FALSE(queue.Take(kFile, 500ms)); });
  AwaitWriters(queue, kFile, 2);
  bool patientTurn = false;
  std::thread patient([&] {
    patientTurn = queue.Take(kFile, 60000ms);
    if (patientTurn) queue.GiveBack(kFile);
  });
  impatient.join();
  AwaitWriters(queue, kFile, 2);  // the holder and the patient one
  queue.GiveBack(kFile);
  patient.join();
  EXPECT_TRUE(patientTurn);
  EXPECT_EQ(queue.Writers(kFile), 0u);
}

TEST(SqliteWriterQueue, FilesApartDoNotWaitForEachOther) {
  TSqliteWriterQueue queue;
  ASSERT_TRUE(queue.Take(kFile, 1000ms));
  EXPECT_TRUE(queue.Take(kOtherFile, 0ms));
  queue.GiveBack(kOtherFile);
  queue.GiveBack(kFile);
  EXPECT_EQ(queue.Writers(kFile), 0u);
  EXPECT_EQ(queue.Writers(kOtherFile), 0u);
}

TEST(SqliteWriterQueue, ATurnRaisesTheLockErrorOnTimeoutAndGivesBackOnce) {
  TSqliteWriterQueue queue;
  TSqliteWriterTurn first(queue, kFile, 1000ms);
  first.Take();
  first.Take();  // held already: no second place in the line
  EXPECT_EQ(queue.Writers(kFile), 1u);
  {
    TSqliteWriterTurn second(queue, kFile, 20ms);
    try {
      second.Take();
      ADD_FAILURE() << "the turn was taken twice";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode(), DbErrorCode::kResourceBusy);
    }
    EXPECT_FALSE(second.Held());
  }
  first.GiveBack();
  first.GiveBack();  // not held any more: nothing happens
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(queue.Writers(kFile), 0u);
  {
    TSqliteWriterTurn scoped(queue, kFile, 1000ms);
    scoped.Take();
  }  // given back when it goes
  EXPECT_EQ(queue.Writers(kFile), 0u);
}

}  // namespace
