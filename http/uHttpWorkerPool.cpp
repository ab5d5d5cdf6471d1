#include "http/uHttpWorkerPool.h"

THttpWorkerPool::THttpWorkerPool(std::size_t threadCount, std::size_t queueLimit)
    : FQueueLimit(queueLimit) {
  if (threadCount == 0) threadCount = 1;
  {
    TMutexLock lock(FLock);
    FAlive = threadCount;
  }
  FThreads.reserve(threadCount);
  for (std::size_t i = 0; i < threadCount; ++i) FThreads.emplace_back([this] { Run(); });
}

THttpWorkerPool::~THttpWorkerPool() { Stop(std::chrono::steady_clock::time_point::max()); }

bool THttpWorkerPool::TrySubmit(std::function<void()> job) {
  {
    TMutexLock lock(FLock);
    if (FStopping || FQueue.size() >= FQueueLimit) return false;
    FQueue.push_back(std::move(job));
  }
  FWork.Signal();
  return true;
}

std::size_t THttpWorkerPool::Busy() const {
  TMutexLock lock(FLock);
  return FQueue.size() + FRunning;
}

void THttpWorkerPool::Run() {
  for (;;) {
    std::function<void()> job;
    {
      TMutexLock lock(FLock);
      while (FQueue.empty() && !FStopping) FWork.Wait(FLock);
      if (FQueue.empty()) {
        --FAlive;
        FIdle.SignalAll();
        return;
      }
      job = std::move(FQueue.front());
      FQueue.pop_front();
      ++FRunning;
    }
    // Jobs catch what their handler raises; one that escapes ends the
    // process rather than leave a connection waiting forever.
    job();
    {
      TMutexLock lock(FLock);
      --FRunning;
    }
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
        if (FRunning == 0 && FQueue.empty()) {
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
