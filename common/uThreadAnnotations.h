#pragma once
// Clang thread-safety annotations, and a mutex, scoped lock and condition
// variable that carry them, so that "Guarded by" comments are checked by
// clang -Wthread-safety. On other compilers the macros expand to nothing and
// the classes are thin wrappers over the standard ones.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VL_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VL_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRE(...) VL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define REQUIRES(...) VL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) VL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define LOCKS_EXCLUDED(...) VL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) VL_THREAD_ANNOTATION(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS VL_THREAD_ANNOTATION(no_thread_safety_analysis)

// A non-recursive mutex that clang's analysis knows as a capability.
class CAPABILITY("mutex") TMutex {
 public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  void Lock() ACQUIRE() { FMutex.lock(); }
  void Unlock() RELEASE() { FMutex.unlock(); }
  void AssertHeld() ASSERT_CAPABILITY(this) {}

 private:
  friend class TCondVar;
  std::mutex FMutex;
};

// Holds a TMutex for the life of the object.
class SCOPED_CAPABILITY TMutexLock {
 public:
  explicit TMutexLock(TMutex& mu) ACQUIRE(mu) : FMutex(mu) { FMutex.Lock(); }
  ~TMutexLock() RELEASE() { FMutex.Unlock(); }
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

 private:
  TMutex& FMutex;
};

// A condition variable used with one TMutex, which every wait names (so that
// clang checks it is held). Each wait sits in a loop over its condition, so
// that no wake-up is lost and spurious wake-ups are harmless:
//   TMutexLock lock(FMutex);
//   while (!ready) FCond.Wait(FMutex);
class TCondVar {
 public:
  TCondVar() = default;
  TCondVar(const TCondVar&) = delete;
  TCondVar& operator=(const TCondVar&) = delete;

  // Releases mu, sleeps until signalled (or spuriously), re-acquires mu.
  void Wait(TMutex& mu) REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu.FMutex, std::adopt_lock);
    FCond.wait(lock);
    lock.release();
  }

  // As Wait, but returns false when the deadline has passed.
  template <class Clock, class Duration>
  bool WaitUntil(TMutex& mu, std::chrono::time_point<Clock, Duration> deadline) REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu.FMutex, std::adopt_lock);
    const bool signalled = FCond.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return signalled;
  }

  void Signal() noexcept { FCond.notify_one(); }
  void SignalAll() noexcept { FCond.notify_all(); }

 private:
  std::condition_variable FCond;
};
