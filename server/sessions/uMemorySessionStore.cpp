#include "server/sessions/uMemorySessionStore.h"

#include <iterator>

namespace {

constexpr std::chrono::minutes kSweepInterval{1};

}  // namespace

TMemorySessionStore::TMemorySessionStore(std::chrono::seconds idle, TSessionClock clock)
    : FIdle(idle), FClock(std::move(clock)), FLastSweep(FClock()) {}

bool TMemorySessionStore::Expired(const TEntry& entry, TTime now) const {
  return FIdle.count() > 0 && now - entry.LastUsed >= FIdle;
}

void TMemorySessionStore::SweepIfDue(TTime now) {
  if (FIdle.count() == 0 || now - FLastSweep < kSweepInterval) return;
  FLastSweep = now;
  for (auto it = FSessions.begin(); it != FSessions.end();)
    it = Expired(it->second, now) ? FSessions.erase(it) : std::next(it);
}

bool TMemorySessionStore::AddNew(const std::string& tokenKey,
                                 std::shared_ptr<TVorandAuthentication> session) {
  const TTime now = FClock();
  std::shared_ptr<TVorandAuthentication> ended;
  TMutexLock lock(FLock);
  SweepIfDue(now);
  const auto [it, added] = FSessions.try_emplace(tokenKey, TEntry{session, now});
  if (added) return true;
  // An idle session's token may be handed out again.
  if (!Expired(it->second, now)) return false;
  ended = std::move(it->second.Session);
  it->second = TEntry{std::move(session), now};
  return true;
}

std::shared_ptr<TVorandAuthentication> TMemorySessionStore::Find(const std::string& tokenKey) {
  const TTime now = FClock();
  TMutexLock lock(FLock);
  const auto found = FSessions.find(tokenKey);
  if (found == FSessions.end()) return nullptr;
  if (Expired(found->second, now)) {
    FSessions.erase(found);
    return nullptr;
  }
  found->second.LastUsed = now;
  return found->second.Session;
}

void TMemorySessionStore::Remove(const std::string& tokenKey) {
  std::shared_ptr<TVorandAuthentication> ended;
  TMutexLock lock(FLock);
  const auto found = FSessions.find(tokenKey);
  if (found == FSessions.end()) return;
  // Freed after the lock is released (and later still if a request holds it).
  ended = std::move(found->second.Session);
  FSessions.erase(found);
}

std::size_t TMemorySessionStore::Count() {
  const TTime now = FClock();
  TMutexLock lock(FLock);
  std::size_t live = 0;
  for (const auto& [key, entry] : FSessions)
    if (!Expired(entry, now)) ++live;
  return live;
}
