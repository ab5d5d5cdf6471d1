#include "server/host/uHeapTrimmer.h"

#include <malloc.h>

THeapTrimmer::THeapTrimmer(std::chrono::milliseconds interval, std::function<void()> beforeTrim)
    : FInterval(interval), FBeforeTrim(std::move(beforeTrim)), FThread([this] { Run(); }) {}

THeapTrimmer::~THeapTrimmer() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  FStop.notify_all();
  FThread.join();
}

void THeapTrimmer::Run() {
  std::unique_lock lock(FLock);
  while (!FStop.wait_for(lock, FInterval, [this] { return FStopping; })) {
    lock.unlock();
    if (FBeforeTrim) FBeforeTrim();
    malloc_trim(0);
    lock.lock();
  }
}
