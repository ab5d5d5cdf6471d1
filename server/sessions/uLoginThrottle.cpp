#include "server/sessions/uLoginThrottle.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "common/uCpuBudget.h"

namespace {

constexpr std::chrono::seconds kLogMinute{60};
// Characters of a user name quoted in a lockout line.
constexpr std::size_t kLoggedNameLength = 64;
constexpr std::string_view kArea = "LoginThrottle";

// The digest of the upper-cased name: names compare without regard to
// letter case, and the table never holds what a caller typed (a password
// typed into the name field, say).
std::string NameKey(std::string_view userName) {
  std::string upper(userName);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(upper.data()), upper.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

unsigned DefaultMaxChecks(unsigned configured) {
  if (configured > 0) return configured;
  return static_cast<unsigned>(UsableCpuCount());
}

}  // namespace

// ---- TCheckSlot --------------------------------------------------------------

TLoginThrottle::TCheckSlot::TCheckSlot(TCheckSlot&& other) noexcept
    : FOwner(std::exchange(other.FOwner, nullptr)) {}

TLoginThrottle::TCheckSlot& TLoginThrottle::TCheckSlot::operator=(TCheckSlot&& other) noexcept {
  if (this != &other) {
    if (FOwner) FOwner->ReleaseCheckSlot();
    FOwner = std::exchange(other.FOwner, nullptr);
  }
  return *this;
}

TLoginThrottle::TCheckSlot::~TCheckSlot() {
  if (FOwner) FOwner->ReleaseCheckSlot();
}

// ---- TLoginThrottle ----------------------------------------------------------

TLoginThrottle::TLoginThrottle(TKwLogger& logger, TLoginThrottleOptions options)
    : FLogger(logger),
      FOptions(std::move(options)),
      FMaxChecks(DefaultMaxChecks(FOptions.MaxChecks)),
      FCheckSlots(static_cast<std::ptrdiff_t>(FMaxChecks)) {}

TLoginThrottle::~TLoginThrottle() = default;

TLoginThrottle::TTime TLoginThrottle::Now() const {
  return FOptions.Clock ? FOptions.Clock() : std::chrono::steady_clock::now();
}

int TLoginThrottle::SecondsLeft(const TTable& table, const std::string& key, TTime now) const {
  const auto found = table.Entries.find(key);
  if (found == table.Entries.end() || found->second.LockedUntil <= now) return 0;
  const auto left = found->second.LockedUntil - now;
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

int TLoginThrottle::RetryAfter(std::string_view userName, std::string_view address) {
  const std::string name = NameKey(userName);
  const std::string peer(address);
  const TTime now = Now();
  TMutexLock lock(FLock);
  return std::max(SecondsLeft(FNames, name, now), SecondsLeft(FAddresses, peer, now));
}

std::optional<std::chrono::seconds> TLoginThrottle::CountFailure(TTable& table,
                                                                 const std::string& key,
                                                                 TTime now) {
  auto found = table.Entries.find(key);
  if (found == table.Entries.end()) {
    if (table.Entries.size() >= FOptions.MaxEntries && !table.Order.empty()) {
      // Bounded: the entry touched longest ago goes.
      table.Entries.erase(table.Order.back());
      table.Order.pop_back();
    }
    table.Order.push_front(key);
    found = table.Entries.emplace(key, TEntry{}).first;
    found->second.Position = table.Order.begin();
  } else {
    table.Order.splice(table.Order.begin(), table.Order, found->second.Position);
  }
  TEntry& entry = found->second;
  if (now < entry.LockedUntil) return std::nullopt;
  if (entry.Lockouts > 0 && now - entry.LockedUntil >= FOptions.MaxLockout) entry.Lockouts = 0;
  if (entry.Failures == 0 || now - entry.WindowStart >= FOptions.Window) {
    entry.Failures = 0;
    entry.WindowStart = now;
  }
  if (++entry.Failures < FOptions.MaxFailures) return std::nullopt;
  std::chrono::seconds duration = FOptions.FirstLockout;
  for (int i = 0; i < entry.Lockouts && duration < FOptions.MaxLockout; ++i) duration *= 2;
  duration = std::min(duration, FOptions.MaxLockout);
  entry.Lockouts = std::min(entry.Lockouts + 1, 64);
  entry.LockedUntil = now + duration;
  entry.Failures = 0;
  return duration;
}

void TLoginThrottle::Failed(std::string_view userName, std::string_view address) {
  const std::string name = NameKey(userName);
  const std::string peer(address);
  const TTime now = Now();
  std::vector<std::string> lines;
  {
    TMutexLock lock(FLock);
    std::vector<TLockout> lockouts;
    if (const auto duration = CountFailure(FNames, name, now)) {
      std::string shown(userName.substr(0, kLoggedNameLength));
      if (userName.size() > kLoggedNameLength) shown += "...";
      lockouts.push_back({"user name \"" + shown + "\"", *duration});
    }
    if (const auto duration = CountFailure(FAddresses, peer, now))
      lockouts.push_back({"address " + peer, *duration});
    if (!lockouts.empty()) lines = LockoutLines(lockouts, now);
  }
  // Written outside the lock (the logger only queues the line).
  for (const auto& line : lines) FLogger.log(0, line, kLogError, kArea);
}

std::vector<std::string> TLoginThrottle::LockoutLines(const std::vector<TLockout>& lockouts,
                                                      TTime now) {
  std::vector<std::string> lines;
  if (FLogMinuteStart == TTime{} || now - FLogMinuteStart >= kLogMinute) {
    if (FLinesLeftOut > 0) {
      lines.push_back(std::to_string(FLinesLeftOut) +
                      " more login lockouts were not logged in the minute before");
    }
    FLogMinuteStart = now;
    FLinesThisMinute = 0;
    FLinesLeftOut = 0;
  }
  for (const auto& lockout : lockouts) {
    if (FLinesThisMinute >= FOptions.MaxLockoutLinesPerMinute) {
      ++FLinesLeftOut;
      continue;
    }
    ++FLinesThisMinute;
    lines.push_back("Logins locked for " + std::to_string(lockout.Duration.count()) + " s after " +
                    std::to_string(FOptions.MaxFailures) + " failed logins of " + lockout.What);
  }
  return lines;
}

void TLoginThrottle::Succeeded(std::string_view userName) {
  const std::string name = NameKey(userName);
  TMutexLock lock(FLock);
  const auto found = FNames.Entries.find(name);
  if (found == FNames.Entries.end()) return;
  FNames.Order.erase(found->second.Position);
  FNames.Entries.erase(found);
}

TLoginThrottle::TCheckSlot TLoginThrottle::AcquireCheckSlot() {
  if (!FCheckSlots.try_acquire_for(FOptions.CheckWait)) return TCheckSlot();
  return TCheckSlot(this);
}

void TLoginThrottle::ReleaseCheckSlot() noexcept { FCheckSlots.release(); }

std::size_t TLoginThrottle::NameCount() const {
  TMutexLock lock(FLock);
  return FNames.Entries.size();
}

std::size_t TLoginThrottle::AddressCount() const {
  TMutexLock lock(FLock);
  return FAddresses.Entries.size();
}
