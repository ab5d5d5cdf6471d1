#include "server/sessions/uRedisHealth.h"

#include <algorithm>

namespace {

constexpr std::string_view kArea = "SessionStore";

std::string Seconds(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

TRedisHealth::TRedisHealth(TKwLogger& logger, TSessionClock clock)
    : FLogger(logger), FClock(std::move(clock)) {}

std::string TRedisHealth::ReminderLine(TTime now) {
  if (now - FLastLine < kReminderInterval) return {};
  FLastLine = now;
  return "Session store still unreachable after " + Seconds(now - FDownSince) +
         " (Redis: " + FCause + "); logins, token checks and logouts answer 503";
}

TRedisHealth::TAdmission TRedisHealth::Admit() {
  const TTime now = FClock();
  std::string line;
  TAdmission admission = TAdmission::Go;
  {
    TMutexLock lock(FLock);
    if (!FDown) return TAdmission::Go;
    if (FProbing || now < FNextTry) {
      admission = TAdmission::Refuse;
      line = ReminderLine(now);
    } else {
      FProbing = true;
      admission = TAdmission::Probe;
    }
  }
  if (!line.empty()) FLogger.log(0, line, kLogError, kArea);
  return admission;
}

void TRedisHealth::Succeeded(bool probe) {
  const TTime now = FClock();
  std::string line;
  {
    TMutexLock lock(FLock);
    if (probe) FProbing = false;
    if (!FDown) return;
    FDown = false;
    FBackOff = kFirstBackOff;
    line = "Session store reachable again after " + Seconds(now - FDownSince) +
           "; logins and token checks are served";
  }
  FLogger.log(0, line, kLogInfo, kArea);
}

void TRedisHealth::Failed(bool probe, std::string_view cause) {
  const TTime now = FClock();
  std::string line;
  {
    TMutexLock lock(FLock);
    FCause = std::string(cause);
    if (probe) FProbing = false;
    if (!FDown) {
      FDown = true;
      FDownSince = now;
      FLastLine = now;
      FBackOff = kFirstBackOff;
      line = "Session store unreachable (Redis: " + FCause +
             "); logins, token checks and logouts answer 503 \"Service Unavailable\" until it "
             "is back";
    } else {
      // Only a failed probe lengthens the wait: requests that were under
      // way when the outage began fail as well, all at once.
      if (probe) FBackOff = std::min(FBackOff * 2, kMaxBackOff);
      line = ReminderLine(now);
    }
    FNextTry = now + FBackOff;
  }
  if (!line.empty()) FLogger.log(0, line, kLogError, kArea);
}

bool TRedisHealth::Refusing() const {
  const TTime now = FClock();
  TMutexLock lock(FLock);
  return FDown && (FProbing || now < FNextTry);
}
