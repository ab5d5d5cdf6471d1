#include "server/sessions/uLoginErrorLog.h"

TLoginErrorLog::TLoginErrorLog(TKwLogger& logger, TClock clock)
    : FLogger(logger), FClock(clock ? clock : +[] { return std::chrono::steady_clock::now(); }) {}

void TLoginErrorLog::Report(std::string_view what, std::string_view cause) {
  const auto now = FClock();
  {
    TMutexLock lock(FLock);
    const std::string key(cause);
    const auto found = FLastLogged.find(key);
    if (found != FLastLogged.end() && now - found->second < kInterval) return;
    if (found == FLastLogged.end() && FLastLogged.size() >= kMaxCauses) {
      // Bounded: drop the causes not seen for a minute, or all when none is.
      std::erase_if(FLastLogged,
                    [&](const auto& entry) { return now - entry.second >= kInterval; });
      if (FLastLogged.size() >= kMaxCauses) FLastLogged.clear();
    }
    FLastLogged[key] = now;
  }
  FLogger.log(0, std::string(what) + ": " + std::string(cause), kLogError, "ComparePassword");
}
