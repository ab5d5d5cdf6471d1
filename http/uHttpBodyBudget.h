#pragma once
// THttpBodyBudget: the memory that request bodies in flight may take
// together. A body is read only after its size has been reserved here; the
// reservation is returned when the request is done.

#include <atomic>
#include <cstddef>

class THttpBodyBudget {
 public:
  explicit THttpBodyBudget(std::size_t limit) : FLimit(limit) {}

  // Reserves bytes; false (nothing reserved) when the budget would be
  // exceeded. Any thread.
  bool TryReserve(std::size_t bytes) noexcept;
  void Release(std::size_t bytes) noexcept;
  std::size_t InUse() const noexcept { return FInUse.load(std::memory_order_relaxed); }

 private:
  const std::size_t FLimit;
  std::atomic<std::size_t> FInUse{0};
};
