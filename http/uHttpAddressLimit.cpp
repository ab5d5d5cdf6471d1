#include "http/uHttpAddressLimit.h"

#include <algorithm>

namespace {

constexpr auto kNoticeInterval = std::chrono::minutes(1);
// The notice times kept before the stale ones are dropped.
constexpr std::size_t kNoticeTimesKept = 4096;

std::size_t OpenBeforeReserve(const THttpAddressLimitOptions& options) {
  const std::size_t reserve = std::min(options.Reserved, options.Total / 10);
  return options.Total - reserve;
}

}  // namespace

THttpAddressLimit::THttpAddressLimit(THttpAddressLimitOptions options)
    : FOptions(std::move(options)),
      FExempt(FOptions.Exempt.begin(), FOptions.Exempt.end()),
      FOpenBeforeReserve(OpenBeforeReserve(FOptions)) {}

THttpAddressLimit::TAdmission THttpAddressLimit::Admit(const std::string& address) {
  TMutexLock lock(FLock);
  TAdmission admission;
  const bool exempt = FExempt.count(address) > 0;
  auto it = FHeld.find(address);
  admission.Held = it == FHeld.end() ? 0 : it->second;
  if (!exempt) {
    if (FOptions.PerAddress > 0 && admission.Held >= FOptions.PerAddress)
      admission.Verdict = TVerdict::AddressFull;
    else if (FOpen >= FOpenBeforeReserve && admission.Held >= FOptions.Few)
      admission.Verdict = TVerdict::ReserveOnly;
  }
  if (admission.Verdict != TVerdict::Admitted) {
    admission.Notice = NoticeDue(address);
    return admission;
  }
  if (it == FHeld.end()) it = FHeld.emplace(address, 0).first;
  ++it->second;
  ++FOpen;
  return admission;
}

void THttpAddressLimit::Leave(const std::string& address) {
  TMutexLock lock(FLock);
  const auto it = FHeld.find(address);
  if (it == FHeld.end()) return;
  if (--it->second == 0) FHeld.erase(it);
  if (FOpen > 0) --FOpen;
}

std::size_t THttpAddressLimit::Held(const std::string& address) const {
  TMutexLock lock(FLock);
  const auto it = FHeld.find(address);
  return it == FHeld.end() ? 0 : it->second;
}

bool THttpAddressLimit::NoticeDue(const std::string& address) {
  const auto now = FOptions.Clock ? FOptions.Clock() : std::chrono::steady_clock::now();
  if (FLastNotice.size() >= kNoticeTimesKept) {
    for (auto it = FLastNotice.begin(); it != FLastNotice.end();)
      it = now - it->second >= kNoticeInterval ? FLastNotice.erase(it) : std::next(it);
    // Still full of fresh times: start over rather than scan on every
    // refusal (an address may then be named twice in a minute).
    if (FLastNotice.size() >= kNoticeTimesKept) FLastNotice.clear();
  }
  const auto [it, added] = FLastNotice.emplace(address, now);
  if (added) return true;
  if (now - it->second < kNoticeInterval) return false;
  it->second = now;
  return true;
}
