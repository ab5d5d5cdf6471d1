#pragma once
// Where the sessions of logged-in callers are kept: the interface the session
// table (TVorandSessions) files, finds and ends sessions through.
//
// Two stores implement it: TMemorySessionStore (this process's memory, the
// default) and TRedisSessionStore (a Redis server shared by several servers).
// A store is keyed by the upper-case token text; what it keeps of a session
// is its TVorandAuthentication (user name, employee, flags), never a
// password. With an idle time set, a session unused for that long is gone:
// Find no longer sees it.
//
// A store that cannot be reached raises ESessionStoreUnavailable, which the
// request pipeline answers with 503 "Service Unavailable": a caller must not
// take an outage for a refused token (401) and throw its token away.
//
// Threads: every operation may be called from any number of request threads
// at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "common/uVorandExceptions.h"

class TVorandAuthentication;

inline constexpr const char* kServiceUnavailable = "Service Unavailable";

// The session store cannot be reached (or answers nothing usable). Status 503,
// reason "Service Unavailable". The store has logged the cause already (once
// per outage), so callers pass it on without logging it again.
class ESessionStoreUnavailable : public EHTTPResponseException {
 public:
  ESessionStoreUnavailable() : EHTTPResponseException(kServiceUnavailable, 503) {}
  const char* ClassName() const noexcept override { return "ESessionStoreUnavailable"; }
};

// The monotonic clock the stores measure idle time and back-off with; tests
// supply their own.
using TSessionClock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point SteadyNow();

class TSessionStore {
 public:
  virtual ~TSessionStore() = default;

  // Files session under tokenKey unless that key is in use (by this server
  // or, for a shared store, any other); true when filed. The holder of a
  // fresh token draws another one on false. Raises ESessionStoreUnavailable.
  virtual bool AddNew(const std::string& tokenKey,
                      std::shared_ptr<TVorandAuthentication> session) = 0;

  // The session under tokenKey, or nullptr when there is none or it has been
  // idle too long. A found session's idle time starts again. The object stays
  // valid for its holder after a logout. Raises ESessionStoreUnavailable.
  virtual std::shared_ptr<TVorandAuthentication> Find(const std::string& tokenKey) = 0;

  // Ends the session under tokenKey, if any. Raises ESessionStoreUnavailable.
  virtual void Remove(const std::string& tokenKey) = 0;

  // The number of live sessions (for a shared store: of every server using
  // it; the Redis store walks its keys with SCAN, so this is not for the
  // request path). Raises ESessionStoreUnavailable.
  virtual std::size_t Count() = 0;

  // Raises ESessionStoreUnavailable at once, without contacting anything,
  // while the store is known to be unreachable and not yet due for another
  // try; does nothing otherwise. A login calls it before the costly password
  // check.
  virtual void EnsureServing() {}
};
