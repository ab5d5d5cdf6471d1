#pragma once
// THttpWorkerPool: a fixed number of threads that run request handlers (which
// block on the database), fed from a bounded queue. A full queue refuses new
// work at once instead of letting it pile up without bound.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "common/uThreadAnnotations.h"

class THttpWorkerPool {
 public:
  THttpWorkerPool(std::size_t threadCount, std::size_t queueLimit);
  ~THttpWorkerPool();  // Stop() without a deadline
  THttpWorkerPool(const THttpWorkerPool&) = delete;
  THttpWorkerPool& operator=(const THttpWorkerPool&) = delete;

  // Queues a job; false when the queue holds queueLimit jobs already or the
  // pool is stopping. Any thread.
  bool TrySubmit(std::function<void()> job) EXCLUDES(FLock);

  // Lets the queued and running jobs finish and joins the threads. Returns
  // false (and leaves the threads detached, still running) when a job is
  // still running or queued at the deadline; idle threads are always joined,
  // even when the deadline has passed already. Called once, by the owner.
  bool Stop(std::chrono::steady_clock::time_point deadline) EXCLUDES(FLock);

  // Jobs waiting plus jobs running. Any thread.
  std::size_t Busy() const EXCLUDES(FLock);

 private:
  void Run() EXCLUDES(FLock);

  const std::size_t FQueueLimit;
  mutable TMutex FLock;
  TCondVar FWork;  // a job was queued or the pool stops
  TCondVar FIdle;  // a worker has finished its last job
  std::deque<std::function<void()>> FQueue GUARDED_BY(FLock);
  std::size_t FRunning GUARDED_BY(FLock) = 0;
  std::size_t FAlive GUARDED_BY(FLock) = 0;  // threads not yet leaving
  bool FStopping GUARDED_BY(FLock) = false;
  std::vector<std::thread> FThreads;
};
