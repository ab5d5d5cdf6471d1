#pragma once
// TOraErrorTable: database errors counted by their ORA code, for the admin
// metrics.
//
// A fixed table of kSlots codes, each slot claimed once by compare-and-swap
// on the first error with that code; counting is a probe over at most
// kSlots atomics and one increment. No lock, no allocation. Once every slot
// holds another code, further codes are counted together as "other".
//
// Threads: Count from any thread (database errors arise on request
// threads); Collect from the admin listener's threads.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <prometheus/metric_family.h>

class TOraErrorTable {
 public:
  static constexpr std::size_t kSlots = 64;

  TOraErrorTable() = default;
  TOraErrorTable(const TOraErrorTable&) = delete;
  TOraErrorTable& operator=(const TOraErrorTable&) = delete;

  // Counts one error with this ORA number (code 0 and negative codes count
  // as "other"). Never raises, never blocks.
  void Count(int code) noexcept;

  // The count of a code: 0 when never counted, the overflow's when the table
  // was full before the code came.
  std::uint64_t CountOf(int code) const noexcept;
  std::uint64_t OverflowCount() const noexcept { return FOverflow.load(std::memory_order_relaxed); }

  // The family vorand_db_errors_total with a label code="ORA-NNNNN" per
  // claimed slot and code="other" for the overflow, appended to out.
  void Collect(std::vector<prometheus::MetricFamily>& out) const;

 private:
  // 0: the slot is free.
  std::array<std::atomic<int>, kSlots> FCodes{};
  std::array<std::atomic<std::uint64_t>, kSlots> FCounts{};
  std::atomic<std::uint64_t> FOverflow{0};
};
