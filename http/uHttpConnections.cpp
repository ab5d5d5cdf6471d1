#include "http/uHttpConnections.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/uCpuBudget.h"

namespace {

// Measured on the embedded backend's paged read (CPU-bound handlers): two
// per CPU cost 15 to 20% less CPU per request at 512 connections than four,
// whose extra threads only add switches; one per CPU leaves a CPU idle
// while its worker waits for a write turn or the disk.
constexpr std::size_t kWorkersPerCpu = 2;

}  // namespace

std::size_t EffectiveIoThreadCount(const THttpListenerOptions& options) {
  if (options.IoThreadCount > 0) return options.IoThreadCount;
  return UsableCpuCount();
}

std::size_t EffectiveWorkerCount(const THttpListenerOptions& options) {
  if (options.WorkerCount > 0) return options.WorkerCount;
  return kWorkersPerCpu * UsableCpuCount();
}

std::size_t EffectiveLongWorkerCount(const THttpListenerOptions& options) {
  const std::size_t workers = EffectiveWorkerCount(options);
  if (options.LongWorkerCount > 0) return std::min(options.LongWorkerCount, workers);
  return std::max<std::size_t>(1, workers / 2);
}

THttpServerContext::THttpServerContext(THttpListenerOptions options, THttpRequestHandler handler)
    : Options(std::move(options)),
      Handler(std::move(handler)),
      Pool(EffectiveWorkerCount(Options), Options.WorkerQueueMax,
           EffectiveLongWorkerCount(Options)),
      Budget(Options.BodyBudgetBytes),
      SpoolLimits{Options.SpoolDir, Options.SpoolAnswerMemoryBytes, Options.SpoolAnswerMaxBytes},
      SpoolBudget(Options.SpoolBudgetBytes, Options.SpoolMemoryBytes),
      Addresses(THttpAddressLimitOptions{
          .Total = Options.MaxConnections,
          .PerAddress = Options.MaxConnectionsPerAddress,
          .Reserved = Options.ReservedConnections,
          .Few = Options.FewConnectionsPerAddress,
          .Exempt = Options.UnlimitedAddresses,
          .Clock = Options.NoticeClock,
      }) {}

bool THttpServerContext::Admit(const std::string& address) noexcept {
  try {
    const auto admission = Addresses.Admit(address);
    if (admission.Verdict == THttpAddressLimit::TVerdict::Admitted) return true;
    if (admission.Notice && Options.Notice) {
      const bool full = admission.Verdict == THttpAddressLimit::TVerdict::AddressFull;
      Options.Notice("The address " + address + " holds " + std::to_string(admission.Held) +
                     " connections" +
                     (full ? " (the limit per address)"
                           : " while only the connections kept for addresses holding few are "
                             "left") +
                     "; its new connections are closed at once (said at most once a minute)");
    }
  } catch (...) {
    // Out of memory for the count: the connection is refused.
  }
  return false;
}

void THttpServerContext::CloseAll() {
  FStopping.store(true, std::memory_order_release);
  std::vector<std::shared_ptr<THttpConnection>> open;
  {
    TMutexLock lock(FLock);
    open.reserve(FConnections.size());
    for (const auto& [id, weak] : FConnections)
      if (auto connection = weak.lock()) open.push_back(std::move(connection));
  }
  for (const auto& connection : open) connection->Close();
}

std::uint64_t THttpServerContext::Add(std::weak_ptr<THttpConnection> connection) {
  FOpen.fetch_add(1, std::memory_order_acq_rel);
  TMutexLock lock(FLock);
  const std::uint64_t id = FNextId++;
  FConnections.emplace(id, std::move(connection));
  return id;
}

void THttpServerContext::Remove(std::uint64_t id) {
  {
    TMutexLock lock(FLock);
    FConnections.erase(id);
  }
  FOpen.fetch_sub(1, std::memory_order_acq_rel);
}

void THttpServerContext::ThrottledNotice(std::string_view text) noexcept {
  using namespace std::chrono;
  const steady_clock::time_point clock =
      Options.NoticeClock ? Options.NoticeClock() : steady_clock::now();
  const std::int64_t now = duration_cast<seconds>(clock.time_since_epoch()).count();
  std::int64_t last = FLastNotice.load(std::memory_order_relaxed);
  if (last != 0 && now - last < 60) {
    FSuppressed.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!FLastNotice.compare_exchange_strong(last, now)) {
    FSuppressed.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!Options.Notice) return;
  try {
    const std::uint64_t more = FSuppressed.exchange(0, std::memory_order_relaxed);
    std::string line(text);
    if (more > 0) line += " (" + std::to_string(more) + " more since the last notice)";
    Options.Notice(line);
  } catch (...) {
    // A notice that cannot be written is not worth failing an accept for.
  }
}
