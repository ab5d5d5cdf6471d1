#pragma once
// THttpServerContext: what the listener's connections share: the options and
// handler, the worker pool, the body budget, the stop flag and the register
// of open connections (so that a stop can close the idle ones).

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/uThreadAnnotations.h"
#include "http/uHttpAddressLimit.h"
#include "http/uHttpBodyBudget.h"
#include "http/uHttpListenerOptions.h"
#include "http/uHttpSpool.h"
#include "http/uHttpWorkerPool.h"

// One open connection, as the register sees it.
class THttpConnection {
 public:
  virtual ~THttpConnection() = default;
  // Closes the connection unless a request of it is being answered (that
  // one finishes, then the connection closes). Any thread.
  virtual void Close() = 0;
};

class THttpServerContext {
 public:
  THttpServerContext(THttpListenerOptions options, THttpRequestHandler handler);

  const THttpListenerOptions Options;
  const THttpRequestHandler Handler;
  THttpWorkerPool Pool;
  THttpBodyBudget Budget;
  const THttpSpoolLimits SpoolLimits;
  THttpSpoolBudget SpoolBudget;  // all streamed answers' spools
  THttpAddressLimit Addresses;

  bool Stopping() const noexcept { return FStopping.load(std::memory_order_acquire); }
  // Sets the stop flag and closes every connection (see THttpConnection).
  void CloseAll() EXCLUDES(FLock);

  // Registers a connection; the id is handed back to Remove.
  std::uint64_t Add(std::weak_ptr<THttpConnection> connection) EXCLUDES(FLock);
  void Remove(std::uint64_t id) EXCLUDES(FLock);
  std::size_t OpenCount() const noexcept { return FOpen.load(std::memory_order_acquire); }

  // Whether a new connection from address may be served (the per-address
  // limit and the reserve); a refusal is logged at most once a minute per
  // address. An admitted one is handed back to Addresses.Leave.
  bool Admit(const std::string& address) noexcept;

  // Passes a notice on at most once a minute (the rest are counted).
  void ThrottledNotice(std::string_view text) noexcept;

 private:
  std::atomic<bool> FStopping{false};
  std::atomic<std::size_t> FOpen{0};
  std::atomic<std::int64_t> FLastNotice{0};
  std::atomic<std::uint64_t> FSuppressed{0};
  mutable TMutex FLock;
  std::uint64_t FNextId GUARDED_BY(FLock) = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<THttpConnection>> FConnections GUARDED_BY(FLock);
};
