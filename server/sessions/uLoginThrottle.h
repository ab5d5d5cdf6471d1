#pragma once
// TLoginThrottle: slows down callers that keep guessing passwords, and bounds
// the number of login checks running at once (each costs a slow password
// hash or a round trip to the database).
//
// Failed logins are counted per user name (without regard to letter case;
// kept only as a SHA-256 digest, never as text) and per client address (the
// connection's peer, never a forwarded-for header, which callers can forge).
// When either reaches MaxFailures within Window, logins of that name or from
// that address are locked: they are answered without a check until the
// lockout ends. The first lockout lasts FirstLockout; each further one of the
// same name or address doubles, up to MaxLockout. A name or address whose
// last lockout ended more than MaxLockout ago starts again from FirstLockout.
// A successful login clears its name's count and lockouts (not its
// address's: one valid account must not reset a guessing address). Each
// table keeps at most MaxEntries names or addresses; the one touched longest
// ago is forgotten first.
//
// Each lockout is written to the log at level 0, at most
// MaxLockoutLinesPerMinute lines a minute; the next line after a full minute
// says how many were left out.
//
// Threads: every operation may be called from any request thread at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/uKwLogging.h"
#include "common/uThreadAnnotations.h"

struct TLoginThrottleOptions {
  // Failures within Window that lock a name or an address.
  int MaxFailures = 5;
  std::chrono::seconds Window{60};
  std::chrono::seconds FirstLockout{60};
  std::chrono::seconds MaxLockout{900};
  // Names and addresses kept per table.
  std::size_t MaxEntries = 10000;
  // Login checks running at once; 0: one per CPU.
  unsigned MaxChecks = 0;
  // How long a login waits for a free check before it is turned away.
  std::chrono::milliseconds CheckWait{2000};
  int MaxLockoutLinesPerMinute = 10;
  // The monotonic clock of the counts and lockouts; unset: the steady clock.
  // (The wait for a free check always runs on the steady clock.)
  std::function<std::chrono::steady_clock::time_point()> Clock;
};

class TLoginThrottle {
 public:
  using TTime = std::chrono::steady_clock::time_point;

  // A place among the login checks running at once, given back when the
  // object ends. An empty one (false) holds no place.
  class TCheckSlot {
   public:
    TCheckSlot() = default;
    TCheckSlot(TCheckSlot&& other) noexcept;
    TCheckSlot& operator=(TCheckSlot&& other) noexcept;
    ~TCheckSlot();
    explicit operator bool() const noexcept { return FOwner != nullptr; }

   private:
    friend class TLoginThrottle;
    explicit TCheckSlot(TLoginThrottle* owner) noexcept : FOwner(owner) {}
    TLoginThrottle* FOwner = nullptr;
  };

  // Lockout lines go to logger, which must outlive the throttle.
  explicit TLoginThrottle(TKwLogger& logger, TLoginThrottleOptions options = {});
  TLoginThrottle(const TLoginThrottle&) = delete;
  TLoginThrottle& operator=(const TLoginThrottle&) = delete;
  ~TLoginThrottle();

  // Whole seconds (rounded up) until a login of userName from address may be
  // checked again: the longer of the name's and the address's lockouts; 0
  // when neither is locked.
  int RetryAfter(std::string_view userName, std::string_view address) EXCLUDES(FLock);

  // A login refused because the name, the password or the employee was
  // wrong. (A login the database could not check is not a failure: an
  // outage must not lock users out.) A failure while already locked (a check
  // that started before the lockout) does not lengthen it.
  void Failed(std::string_view userName, std::string_view address) EXCLUDES(FLock);

  // A login accepted: the name's failures and lockouts are forgotten.
  void Succeeded(std::string_view userName) EXCLUDES(FLock);

  // Waits up to CheckWait for a free place among the checks running at once;
  // an empty slot when none came free in time.
  TCheckSlot AcquireCheckSlot();

  // Names and addresses kept now (for tests).
  std::size_t NameCount() const EXCLUDES(FLock);
  std::size_t AddressCount() const EXCLUDES(FLock);

 private:
  // The failures and lockouts of one name or address.
  struct TEntry {
    int Failures = 0;  // within the window that began at WindowStart
    TTime WindowStart{};
    int Lockouts = 0;  // so far; the next one lasts FirstLockout * 2^Lockouts
    TTime LockedUntil{};
    std::list<std::string>::iterator Position;  // in the table's order
  };
  // Keys to entries, the most recently touched first in Order.
  struct TTable {
    std::unordered_map<std::string, TEntry> Entries;
    std::list<std::string> Order;
  };
  // A lockout that has just begun, for the log.
  struct TLockout {
    std::string What;  // "user name \"...\"" or "address ..."
    std::chrono::seconds Duration;
  };

  TTime Now() const;
  // The seconds left of key's lockout in table.
  int SecondsLeft(const TTable& table, const std::string& key, TTime now) const REQUIRES(FLock);
  // Counts a failure of key; the lockout it starts, if any.
  std::optional<std::chrono::seconds> CountFailure(TTable& table, const std::string& key, TTime now)
      REQUIRES(FLock);
  // The log lines for lockouts, within the line budget.
  std::vector<std::string> LockoutLines(const std::vector<TLockout>& lockouts, TTime now)
      REQUIRES(FLock);
  void ReleaseCheckSlot() noexcept;

  // Constant after construction
  TKwLogger& FLogger;
  const TLoginThrottleOptions FOptions;
  const unsigned FMaxChecks;
  std::counting_semaphore<> FCheckSlots;  // thread-safe on its own

  mutable TMutex FLock;
  TTable FNames GUARDED_BY(FLock);  // keyed by the digest of the upper-cased name
  TTable FAddresses GUARDED_BY(FLock);
  TTime FLogMinuteStart GUARDED_BY(FLock){};
  int FLinesThisMinute GUARDED_BY(FLock) = 0;
  int FLinesLeftOut GUARDED_BY(FLock) = 0;
};
