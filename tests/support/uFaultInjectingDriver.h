#pragma once
// A database driver that forwards every call to another driver and fails a
// chosen call: the Nth Connect, Execute, Commit or Next from the moment the
// fault is armed. The failure is an EDatabaseError ORA-03113 ("end-of-file on
// communication channel"), as when the database goes away mid-request, and
// it happens before the call reaches the real driver, so the real state is
// exactly what the earlier calls left.
//
// Use: wrap the embedded driver and install it in a TDbEnvironment:
//   auto faults = std::make_shared<TFaultInjectingDriver>(NewSqliteDriver());
//   environment.SetEmbeddedDriver(faults);
//   faults->FailOn(TFaultPoint::Commit, 1);   // the next commit fails
//
// Threads: arming and counting are atomic; the wrapped objects follow the
// rules of the driver they wrap.

#include <array>
#include <atomic>
#include <memory>

#include "db/uDbDriver.h"

enum class TFaultPoint { Connect, Execute, Commit, Next };

inline constexpr int kFaultInjectedErrorCode = 3113;

class TFaultInjectingDriver : public TDbDriver {
 public:
  explicit TFaultInjectingDriver(std::shared_ptr<TDbDriver> target);

  // The nth call of point from now on fails (1: the next one). Only one
  // fault per point is armed; arming again replaces it.
  void FailOn(TFaultPoint point, int nth);
  // Disarms every point.
  void Clear();
  // Calls of point seen since construction.
  int Calls(TFaultPoint point) const;

  std::unique_ptr<TDbConnection> Connect(const TDbLogon& logon) override;
  std::string_view Name() const noexcept override;

  // Shared by the driver and every connection and statement it wrapped.
  struct TState {
    std::array<std::atomic<int>, 4> Calls{};
    std::array<std::atomic<int>, 4> FailAt{};  // call count that fails; 0: none
    // Counts the call of point and raises when it is the armed one.
    void Hit(TFaultPoint point);
  };

 private:
  std::shared_ptr<TDbDriver> FTarget;
  std::shared_ptr<TState> FState;
};
