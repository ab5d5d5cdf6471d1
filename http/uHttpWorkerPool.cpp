#include "http/uHttpWorkerPool.h"

#include <algorithm>

THttpWorkerPool::THttpWorkerPool(std::size_t threadCount, std::size_t queueLimit,
                                 std::size_t longLimit)
    : FQueueLimit(queueLimit) {
  if (threadCount == 0) threadCount = 1;
  FLongLimit = longLimit == 0 ? threadCount : std::min(longLimit, threadCount);
  {
    TMutexLock lock(FLock);
    FAlive = threadCount;
  }
  FThreads.reserve(threadCount);
  for (std::size_t i = 0; i < threadCount; ++i) FThreads.emplace_back([this] { Run(); });
}

THttpWorkerPool::~THttpWorkerPool() { Stop(std::chrono::steady_clock::time_point::max()); }

bool THttpWorkerPool::TrySubmit(std::function<void()> job, bool isLong) {
  {
    TMutexLock lock(FLock);
    if (FStopping || FQueue.size() + FLongQueue.size() >= FQueueLimit) return false;
    (isLong ? FLongQueue : FQueue).push_back(std::move(job));
  }
  FWork.Signal();
  return true;
}

std::size_t THttpWorkerPool::Busy() const {
  TMutexLock lock(FLock);
  return FQueue.size() + FLongQueue.size() + FRunning;
}

bool THttpWorkerPool::MayTake() const {
  // A stopping pool runs what is queued without the bound on long jobs.
  return !FQueue.empty() || FStopping || (!FLongQueue.empty() && FRunningLong < FLongLimit);
}

void THttpWorkerPool::Run() {
  for (;;) {
    std::function<void()> job;
    bool isLong = false;
    {
      TMutexLock lock(FLock);
      while (!MayTake()) FWork.Wait(FLock);
      if (!FQueue.empty()) {
        job = std::move(FQueue.front());
        FQueue.pop_front();
      } else if (!FLongQueue.empty()) {
        job = std::move(FLongQueue.front());
        FLongQueue.pop_front();
        isLong = true;
        ++FRunningLong;
      } else {
        --FAlive;
        FIdle.SignalAll();
        return;
      }
      ++FRunning;
    }
    // Jobs catch what their handler raises; one that escapes ends the
    // process rather than leave a connection waiting forever.
    job();
    bool wake = false;
    {
      TMutexLock lock(FLock);
      --FRunning;
      if (isLong) {
        --FRunningLong;
        // A long job may have waited for this one's place.
        wake = !FLongQueue.empty();
      }
    }
    if (wake) FWork.Signal();
  }
}

bool THttpWorkerPool::Stop(std::chrono::steady_clock::time_point deadline) {
  bool finished = true;
  {
    TMutexLock lock(FLock);
    if (FThreads.empty()) return true;
    FStopping = true;
    FWork.SignalAll();
    while (FAlive > 0) {
      if (deadline == std::chrono::steady_clock::time_point::max()) {
        FIdle.Wait(FLock);
      } else if (!FIdle.WaitUntil(FLock, deadline)) {
        // Past the deadline. With no job running or queued, the threads
        // still alive are only on their way out: they are waited for. Only
        // a job still running (or waiting) leaves the pool unfinished.
        if (FRunning == 0 && FQueue.empty() && FLongQueue.empty()) {
          while (FAlive > 0) FIdle.Wait(FLock);
        }
        finished = FAlive == 0;
        break;
      }
    }
  }
  for (auto& thread : FThreads) {
    if (finished)
      thread.join();
    else
      thread.detach();
  }
  FThreads.clear();
  return finished;
}
