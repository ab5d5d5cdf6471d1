#pragma once
// Commands to the Redis server of the session store, over a pool of kept
// connections (hiredis, blocking, one command at a time per connection).
//
// - Connections: opened on demand with a 500 ms connect timeout, each
//   command (and its answer) bounded by 1 s, so no request hangs. Up to 16
//   idle connections are kept for reuse; more requests at once open more,
//   which are closed after use. A new connection authenticates (AUTH) and
//   selects the database when the address asks for it.
// - A kept connection whose command fails for any reason but a timeout (it
//   died with a Redis restart) is dropped and the command retried once on a
//   new connection.
// - Anything else that fails, and an error answer from Redis, goes to
//   TRedisHealth (which logs the outage) and raises ESessionStoreUnavailable;
//   while the outage lasts, commands are refused at once except one probe.
//
// The process must ignore SIGPIPE (the server does): a write to a connection
// that Redis closed would otherwise end it.
//
// Threads: any number of request threads at once; the pool's lock is held
// only to take or give back a connection.

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/uKwLogging.h"
#include "common/uThreadAnnotations.h"
#include "server/config/uRedisAddress.h"
#include "server/sessions/uRedisHealth.h"

struct redisContext;
struct redisReply;

struct TRedisContextFree {
  void operator()(redisContext* context) const;
};
struct TRedisReplyFree {
  void operator()(redisReply* reply) const;
};
using TRedisContext = std::unique_ptr<redisContext, TRedisContextFree>;
using TRedisReply = std::unique_ptr<redisReply, TRedisReplyFree>;

class TRedisClient {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{500};
  static constexpr std::chrono::milliseconds kCommandTimeout{1000};
  static constexpr std::size_t kMaxKept = 16;

  // logger must outlive the client.
  TRedisClient(TRedisAddress address, TKwLogger& logger, TSessionClock clock = SteadyNow);
  ~TRedisClient();
  TRedisClient(const TRedisClient&) = delete;
  TRedisClient& operator=(const TRedisClient&) = delete;

  // Runs one command (its words, binary-safe) and returns Redis's answer,
  // never an error answer. Raises ESessionStoreUnavailable.
  TRedisReply Run(std::initializer_list<std::string_view> words) EXCLUDES(FLock);

  // See TRedisHealth::Refusing.
  bool Refusing() const { return FHealth.Refusing(); }
  // Idle connections kept now (tests).
  std::size_t KeptCount() const EXCLUDES(FLock);

 private:
  // Run after the admission; probe: this call is the outage's probe.
  TRedisReply RunAdmitted(std::initializer_list<std::string_view> words, bool probe)
      EXCLUDES(FLock);
  // A new, authenticated connection, or nullptr with cause set.
  TRedisContext Connect(std::string& cause) const;
  TRedisContext TakeKept() EXCLUDES(FLock);
  void GiveBack(TRedisContext context) EXCLUDES(FLock);
  void DropKept() EXCLUDES(FLock);
  [[noreturn]] void Fail(bool probe, const std::string& cause);

  // Constant after construction
  const TRedisAddress FAddress;
  TRedisHealth FHealth;  // thread-safe on its own

  mutable TMutex FLock;
  std::vector<TRedisContext> FKept GUARDED_BY(FLock);
};
