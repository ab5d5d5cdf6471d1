#pragma once
// THeapTrimmer: gives the free memory of the C library's heaps back to the
// system at a fixed interval (malloc_trim), from a thread of its own. After a
// burst of connections or large answers the heaps of the request threads
// hold freed blocks that glibc would otherwise keep resident for good.
//
// Threads: constructed and destroyed by one thread; the trimming thread
// takes no lock of the server's.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class THeapTrimmer {
 public:
  // beforeTrim (may be empty) runs on the trimming thread before each trim,
  // so that caches kept elsewhere can be given up first.
  THeapTrimmer(std::chrono::milliseconds interval, std::function<void()> beforeTrim);
  ~THeapTrimmer();  // stops and joins the thread
  THeapTrimmer(const THeapTrimmer&) = delete;
  THeapTrimmer& operator=(const THeapTrimmer&) = delete;

 private:
  void Run();

  const std::chrono::milliseconds FInterval;
  const std::function<void()> FBeforeTrim;
  std::mutex FLock;
  std::condition_variable FStop;
  bool FStopping = false;
  std::thread FThread;
};
