#pragma once
// THttpWorkerPool: a fixed number of threads that run request handlers (which
// block on the database), fed from a bounded queue. A full queue refuses new
// work at once instead of letting it pile up without bound.
//
// Two lanes: a job submitted as long (an export, say) runs only while fewer
// than longLimit long jobs are running, and a free worker takes a queued
// short job before any long one. So a burst of long jobs never holds every
// worker, and a short request waits for a free worker, not for the burst.
// Both lanes count toward the one queue limit.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "common/uThreadAnnotations.h"

class THttpWorkerPool {
 public:
  // longLimit: long jobs running at once, at least 1 and at most
  // threadCount (0: all threads may run long jobs).
  THttpWorkerPool(std::size_t threadCount, std::size_t queueLimit, std::size_t longLimit = 0);
  ~THttpWorkerPool();  // Stop() without a deadline
  THttpWorkerPool(const THttpWorkerPool&) = delete;
  THttpWorkerPool& operator=(const THttpWorkerPool&) = delete;

  // Queues a job (in the long lane when isLong); false when the queues hold
  // queueLimit jobs already or the pool is stopping. Any thread.
  bool TrySubmit(std::function<void()> job, bool isLong = false) EXCLUDES(FLock);

  // Lets the queued and running jobs finish and joins the threads. Returns
  // false (and leaves the threads detached, still running) when a job is
  // still running or queued at the deadline; idle threads are always joined,
  // even when the deadline has passed already. Called once, by the owner.
  bool Stop(std::chrono::steady_clock::time_point deadline) EXCLUDES(FLock);

  // Jobs waiting plus jobs running. Any thread.
  std::size_t Busy() const EXCLUDES(FLock);

 private:
  void Run() EXCLUDES(FLock);
  // Whether a waiting worker has a job it may take now (or must leave).
  bool MayTake() const REQUIRES(FLock);

  const std::size_t FQueueLimit;
  std::size_t FLongLimit = 0;  // set once in the constructor
  mutable TMutex FLock;
  TCondVar FWork;                                              // a job was queued or the pool stops
  TCondVar FIdle;                                              // a worker has finished its last job
  std::deque<std::function<void()>> FQueue GUARDED_BY(FLock);  // short jobs
  std::deque<std::function<void()>> FLongQueue GUARDED_BY(FLock);  // long jobs
  std::size_t FRunning GUARDED_BY(FLock) = 0;
  std::size_t FRunningLong GUARDED_BY(FLock) = 0;
  std::size_t FAlive GUARDED_BY(FLock) = 0;  // threads not yet leaving
  bool FStopping GUARDED_BY(FLock) = false;
  std::vector<std::thread> FThreads;
};
