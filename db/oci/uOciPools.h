#pragma once
// Session pools of the client library, one per (connect identifier, user,
// password), created on first use: homogeneous, with the statement cache on,
// growing one session at a time up to the configured maximum. Internal to
// the Oracle backend.
//
// Threads: TOciPools is safe from any thread (a map lock, and a lock per pool
// held while that pool is created, so that a slow logon to one database never
// holds up the others). A TOciPool is immutable once created.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/uThreadAnnotations.h"
#include "db/oci/uOciDriver.h"
#include "db/oci/uOciLoader.h"
#include "db/uDbDriver.h"

class TOciPool {
 public:
  // Creates the pool; raises EDatabaseError with the client's error. clock
  // empty: the steady clock.
  TOciPool(std::shared_ptr<TOciClient> client, const TDbLogon& logon, int poolMax,
           unsigned waitTimeoutMs, int pingIdleSeconds, TOciClock clock = {});
  ~TOciPool();
  TOciPool(const TOciPool&) = delete;
  TOciPool& operator=(const TOciPool&) = delete;

  // What OCISessionGet takes as the database name in pool mode.
  oci::OraText* Name() const noexcept { return FName; }
  oci::ub4 NameLength() const noexcept { return FNameLength; }

  // The checkout ping, as Oracle's ODPI-C does it (dpiConn.c): a session
  // (its OCI session handle) that went back to the pool longer ago than the
  // idle time is pinged when taken again; a session the pool never handed
  // back before is new and needs none. afterLoss: a session of this pool
  // was just found dead (the database may have restarted): every reused
  // session is pinged, whatever its idle time.
  bool NeedsPing(const void* session, bool afterLoss) const EXCLUDES(FLock);
  void NoteReleased(const void* session) EXCLUDES(FLock);
  void NoteDropped(const void* session) EXCLUDES(FLock);
  // How many sessions the pool may hold (the bound on replacing dead ones).
  int MaxSessions() const noexcept { return FMaxSessions; }

 private:
  std::shared_ptr<TOciClient> FClient;
  oci::OCIError* FError = nullptr;
  oci::OCISPool* FPool = nullptr;
  oci::OraText* FName = nullptr;  // owned by the pool handle
  oci::ub4 FNameLength = 0;
  const int FMaxSessions;
  const std::chrono::steady_clock::duration FPingIdle;
  const TOciClock FClock;
  mutable TMutex FLock;
  std::unordered_map<const void*, std::chrono::steady_clock::time_point> FReleased
      GUARDED_BY(FLock);
};

class TOciPools {
 public:
  TOciPools(int poolMax, unsigned waitTimeoutMs, int pingIdleSeconds, TOciClock clock = {})
      : FPoolMax(poolMax),
        FWaitTimeoutMs(waitTimeoutMs),
        FPingIdleSeconds(pingIdleSeconds),
        FClock(std::move(clock)) {}

  // The pool of the logon, created on first use.
  std::shared_ptr<TOciPool> Get(const std::shared_ptr<TOciClient>& client, const TDbLogon& logon)
      EXCLUDES(FLock);
  // Forgets the logon's pool (after a refused logon: a pool per wrong
  // password must not pile up). Holders keep theirs until done.
  void Forget(const TDbLogon& logon) EXCLUDES(FLock);

 private:
  struct TEntry {
    TMutex Lock;
    std::shared_ptr<TOciPool> Pool GUARDED_BY(Lock);
  };
  static std::string Key(const TDbLogon& logon);

  const int FPoolMax;
  const unsigned FWaitTimeoutMs;
  const int FPingIdleSeconds;
  const TOciClock FClock;
  TMutex FLock;
  std::map<std::string, std::shared_ptr<TEntry>> FEntries GUARDED_BY(FLock);
};
