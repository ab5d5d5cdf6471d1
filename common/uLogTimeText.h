#pragma once
// Digits and local dates of log times, shared by the line format, the file
// names and the purge of old files. Header only; any thread.

#include <chrono>
#include <cstdint>
#include <ctime>

#include "common/uKwLogging.h"

namespace logtime {

inline void Put2(char* p, int v) noexcept {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

inline void Put3(char* p, int v) noexcept {
  p[0] = static_cast<char>('0' + v / 100 % 10);
  Put2(p + 1, v % 100);
}

inline void Put4(char* p, int v) noexcept {
  Put2(p, v / 100 % 100);
  Put2(p + 2, v % 100);
}

struct TSplitTime {
  std::int64_t Seconds;  // since the epoch, rounded down
  int Millis;
};

inline TSplitTime Split(TLogTime t) noexcept {
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::int64_t sec = ms / 1000;
  int rest = static_cast<int>(ms % 1000);
  if (rest < 0) {  // times before 1970 round towards the past
    --sec;
    rest += 1000;
  }
  return {sec, rest};
}

inline std::tm LocalTm(std::int64_t seconds) noexcept {
  const std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return lt;
}

inline bool SameLocalDate(TLogTime a, TLogTime b) noexcept {
  const std::tm ta = LocalTm(Split(a).Seconds);
  const std::tm tb = LocalTm(Split(b).Seconds);
  return ta.tm_year == tb.tm_year && ta.tm_yday == tb.tm_yday;
}

// "yyyymmdd" of a local broken-down time.
inline void PutDate8(char* p, const std::tm& lt) noexcept {
  Put4(p, lt.tm_year + 1900);
  Put2(p + 4, lt.tm_mon + 1);
  Put2(p + 6, lt.tm_mday);
}

}  // namespace logtime
