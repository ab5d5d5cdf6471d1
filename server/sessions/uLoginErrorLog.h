#pragma once
// Database errors met while checking logins. The caller only ever sees
// "Authentication failed"; the administrator sees the cause here, at level 0,
// one line per cause per minute so that a broken database cannot flood the
// log with one line per login attempt.
//
// Thread-safe: Report may be called from any request thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/uKwLogging.h"
#include "common/uThreadAnnotations.h"

class TLoginErrorLog {
 public:
  using TClock = std::chrono::steady_clock::time_point (*)();

  // Lines go to logger; clock is the monotonic clock (nullptr: the real one).
  explicit TLoginErrorLog(TKwLogger& logger, TClock clock = nullptr);

  // Logs "<what>: <cause>" at level 0 (kLogError, area "ComparePassword")
  // unless the same cause was logged less than a minute ago. cause is the
  // error's own text (it never holds a password).
  void Report(std::string_view what, std::string_view cause) EXCLUDES(FLock);

 private:
  static constexpr std::chrono::seconds kInterval{60};
  // More distinct causes than this within a minute forget the older ones.
  static constexpr std::size_t kMaxCauses = 64;

  TKwLogger& FLogger;
  const TClock FClock;
  TMutex FLock;
  // Cause -> when it was last logged.
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> FLastLogged
      GUARDED_BY(FLock);
};
