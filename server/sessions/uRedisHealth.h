#pragma once
// Whether the Redis server of the session store is reachable, and what the
// administrator is told about it.
//
// While Redis answers, every request goes ahead. The first failure starts an
// outage: one level-0 line says so and why, and from then on requests are
// refused at once (the store answers 503) except for one at a time that
// tries again (the probe), first 100 ms after the failure, the wait doubling
// with every failed probe up to 5 s. A reminder line follows at most once a
// minute while the outage lasts; the first success ends it with one
// "reachable again" line.
//
// Threads: any number of request threads at once; one lock guards the state,
// held only to read or change it (never while Redis is contacted or a line
// is written).

#include <chrono>
#include <string>
#include <string_view>

#include "common/uKwLogging.h"
#include "common/uThreadAnnotations.h"
#include "server/sessions/uSessionStore.h"

class TRedisHealth {
 public:
  enum class TAdmission {
    Go,      // Redis is up: go ahead
    Probe,   // an outage, and this caller is the one to try again
    Refuse,  // an outage: answer 503 without contacting Redis
  };

  static constexpr std::chrono::milliseconds kFirstBackOff{100};
  static constexpr std::chrono::milliseconds kMaxBackOff{5000};
  static constexpr std::chrono::seconds kReminderInterval{60};

  // logger must outlive the object.
  explicit TRedisHealth(TKwLogger& logger, TSessionClock clock = SteadyNow);

  // Before contacting Redis. A caller admitted with Probe must report its
  // outcome (Succeeded or Failed with probe = true).
  TAdmission Admit() EXCLUDES(FLock);
  // Redis answered: ends an outage.
  void Succeeded(bool probe) EXCLUDES(FLock);
  // Redis could not be used; cause is a short text without the address.
  void Failed(bool probe, std::string_view cause) EXCLUDES(FLock);
  // An outage is on and no probe is due: what Admit would refuse.
  bool Refusing() const EXCLUDES(FLock);

 private:
  using TTime = std::chrono::steady_clock::time_point;
  // A reminder line when the last line is a minute old (called under FLock;
  // returns the line to write after it is released, or an empty text).
  std::string ReminderLine(TTime now) REQUIRES(FLock);

  // Constant after construction
  TKwLogger& FLogger;
  const TSessionClock FClock;

  mutable TMutex FLock;
  bool FDown GUARDED_BY(FLock) = false;
  bool FProbing GUARDED_BY(FLock) = false;
  std::chrono::milliseconds FBackOff GUARDED_BY(FLock) = kFirstBackOff;
  TTime FNextTry GUARDED_BY(FLock);
  TTime FDownSince GUARDED_BY(FLock);
  TTime FLastLine GUARDED_BY(FLock);
  std::string FCause GUARDED_BY(FLock);
};
