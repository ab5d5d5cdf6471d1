#pragma once
// The session store in a Redis server, shared by every server configured
// with the same address and the same deployment secrets: a token issued by
// one is accepted by all, and a logout on one ends the session on all (there
// is no local copy).
//
// Each session is one string key, "vorand:session:" followed by the
// TSessionSeal::KeyName of the token (never the token), holding its record
// (uSessionRecord.h: user and employee names, employee id, flags; no
// password) sealed under that key name. A new token is filed with SET NX, so
// two servers never hand out one token; a logout is DEL. With an idle time
// the key carries it as its TTL, renewed by every lookup in the same round
// trip (GETEX, Redis 6.2 or later); Redis then removes sessions nobody uses.
//
// Redis unreachable, slow or refusing: ESessionStoreUnavailable (see
// TRedisClient for timeouts, pool, retry and back-off, TRedisHealth for the
// log lines). A record that does not open (changed in Redis, or sealed under
// other secrets) is treated as no session, and logged at level 0.
//
// Threads: any number of request threads at once.

#include <chrono>
#include <memory>
#include <string>

#include "common/uKwLogging.h"
#include "server/sessions/uRedisClient.h"
#include "server/sessions/uSessionSeal.h"
#include "server/sessions/uSessionStore.h"

inline constexpr std::string_view kRedisSessionPrefix = "vorand:session:";

class TRedisSessionStore final : public TSessionStore {
 public:
  // seal and logger must outlive the store. idle zero: no expiry.
  TRedisSessionStore(TRedisAddress address, const TSessionSeal& seal, std::chrono::seconds idle,
                     TKwLogger& logger, TSessionClock clock = SteadyNow);

  bool AddNew(const std::string& tokenKey, std::shared_ptr<TVorandAuthentication> session) override;
  std::shared_ptr<TVorandAuthentication> Find(const std::string& tokenKey) override;
  void Remove(const std::string& tokenKey) override;
  std::size_t Count() override;
  void EnsureServing() override;

  // The Redis key of a token key (tests and tools).
  std::string RedisKey(const std::string& tokenKey) const;
  TRedisClient& Client() { return FClient; }

 private:
  // Constant after construction
  const TSessionSeal& FSeal;
  const std::chrono::seconds FIdle;
  const std::string FIdleText;  // FIdle in seconds, as text
  TKwLogger& FLogger;
  TRedisClient FClient;  // thread-safe on its own
};
