#pragma once
// The session store in this process's memory: a table from upper-case token
// to session, with an optional idle time. Sessions end with the process.
//
// Idle sessions are dropped when they are looked up, and by a sweep over the
// whole table at most once a minute, run by a login, so that sessions nobody
// asks for again do not pile up.
//
// Threads: any number of request threads at once; one lock guards the table
// and is held only for each add, lookup, removal or sweep.

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/uThreadAnnotations.h"
#include "server/sessions/uSessionStore.h"

class TMemorySessionStore final : public TSessionStore {
 public:
  // idle: how long an unused session lives; zero keeps it until its logout.
  explicit TMemorySessionStore(std::chrono::seconds idle = std::chrono::seconds(0),
                               TSessionClock clock = SteadyNow);

  bool AddNew(const std::string& tokenKey, std::shared_ptr<TVorandAuthentication> session) override
      EXCLUDES(FLock);
  std::shared_ptr<TVorandAuthentication> Find(const std::string& tokenKey) override EXCLUDES(FLock);
  void Remove(const std::string& tokenKey) override EXCLUDES(FLock);
  std::size_t Count() override EXCLUDES(FLock);

 private:
  using TTime = std::chrono::steady_clock::time_point;
  struct TEntry {
    std::shared_ptr<TVorandAuthentication> Session;
    TTime LastUsed;
  };

  bool Expired(const TEntry& entry, TTime now) const;
  // Drops every idle entry when the last sweep is a minute old.
  void SweepIfDue(TTime now) REQUIRES(FLock);

  // Constant after construction
  const std::chrono::seconds FIdle;
  const TSessionClock FClock;

  TMutex FLock;
  std::unordered_map<std::string, TEntry> FSessions GUARDED_BY(FLock);
  TTime FLastSweep GUARDED_BY(FLock);
};
