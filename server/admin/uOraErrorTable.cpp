#include "server/admin/uOraErrorTable.h"

#include "db/uDbError.h"

namespace {

std::size_t FirstSlot(int code) {
  return static_cast<std::size_t>(static_cast<unsigned>(code) * 2654435761u) %
         TOraErrorTable::kSlots;
}

}  // namespace

void TOraErrorTable::Count(int code) noexcept {
  if (code > 0) {
    const std::size_t first = FirstSlot(code);
    for (std::size_t i = 0; i < kSlots; ++i) {
      const std::size_t slot = (first + i) % kSlots;
      int held = FCodes[slot].load(std::memory_order_acquire);
      // A free slot is claimed; losing the race to the same code counts
      // there too, losing it to another code probes on.
      if (held == 0 && FCodes[slot].compare_exchange_strong(held, code, std::memory_order_acq_rel))
        held = code;
      if (held == code) {
        FCounts[slot].fetch_add(1, std::memory_order_relaxed);
        return;
      }
    }
  }
  FOverflow.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t TOraErrorTable::CountOf(int code) const noexcept {
  if (code > 0) {
    const std::size_t first = FirstSlot(code);
    for (std::size_t i = 0; i < kSlots; ++i) {
      const std::size_t slot = (first + i) % kSlots;
      const int held = FCodes[slot].load(std::memory_order_acquire);
      if (held == code) return FCounts[slot].load(std::memory_order_relaxed);
      if (held == 0) return 0;
    }
  }
  return OverflowCount();
}

void TOraErrorTable::Collect(std::vector<prometheus::MetricFamily>& out) const {
  prometheus::MetricFamily family{"vorand_db_errors_total",
                                  "Database errors raised to the server, by ORA code",
                                  prometheus::MetricType::Counter,
                                  {}};
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    const int code = FCodes[slot].load(std::memory_order_acquire);
    if (code == 0) continue;
    prometheus::ClientMetric m;
    m.label = {{"code", EDatabaseError::CodeText(code)}};
    m.counter.value = static_cast<double>(FCounts[slot].load(std::memory_order_relaxed));
    family.metric.push_back(std::move(m));
  }
  if (const std::uint64_t overflow = OverflowCount(); overflow > 0) {
    prometheus::ClientMetric m;
    m.label = {{"code", "other"}};
    m.counter.value = static_cast<double>(overflow);
    family.metric.push_back(std::move(m));
  }
  out.push_back(std::move(family));
}
