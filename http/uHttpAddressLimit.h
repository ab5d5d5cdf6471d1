#pragma once
// THttpAddressLimit: how many connections each client address may hold, so
// that one client cannot take every connection: at most PerAddress from one
// address, and once the open connections reach Total less a reserve, only
// addresses holding fewer than Few get in. Listed addresses (a load
// balancer in front) are exempt from both.
//
// Threads: any; one lock, held for a map lookup.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/uThreadAnnotations.h"

struct THttpAddressLimitOptions {
  std::size_t Total = 10000;      // the listener's connection limit
  std::size_t PerAddress = 1000;  // 0: no per-address limit
  std::size_t Reserved = 1000;    // at most a tenth of Total is kept back
  std::size_t Few = 8;
  std::vector<std::string> Exempt;
  // The clock of the once-a-minute refusal notices; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> Clock{};
};

class THttpAddressLimit {
 public:
  explicit THttpAddressLimit(THttpAddressLimitOptions options);

  enum class TVerdict {
    Admitted,
    AddressFull,  // the address holds PerAddress connections
    ReserveOnly,  // only the reserve is left, and the address holds many
  };
  struct TAdmission {
    TVerdict Verdict = TVerdict::Admitted;
    // A refusal to be logged: the first for its address in a minute.
    bool Notice = false;
    std::size_t Held = 0;  // the connections the address holds
  };

  // Counts a connection from address unless it is refused; an admitted one
  // must be handed back to Leave.
  TAdmission Admit(const std::string& address) EXCLUDES(FLock);
  void Leave(const std::string& address) EXCLUDES(FLock);

  std::size_t Held(const std::string& address) const EXCLUDES(FLock);

 private:
  bool NoticeDue(const std::string& address) REQUIRES(FLock);

  const THttpAddressLimitOptions FOptions;
  const std::unordered_set<std::string> FExempt;
  const std::size_t FOpenBeforeReserve;
  mutable TMutex FLock;
  std::size_t FOpen GUARDED_BY(FLock) = 0;
  std::unordered_map<std::string, std::size_t> FHeld GUARDED_BY(FLock);
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> FLastNotice
      GUARDED_BY(FLock);
};
