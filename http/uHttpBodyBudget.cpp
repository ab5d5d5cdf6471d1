#include "http/uHttpBodyBudget.h"

bool THttpBodyBudget::TryReserve(std::size_t bytes) noexcept {
  std::size_t used = FInUse.load(std::memory_order_relaxed);
  do {
    if (bytes > FLimit || used > FLimit - bytes) return false;
  } while (!FInUse.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void THttpBodyBudget::Release(std::size_t bytes) noexcept {
  FInUse.fetch_sub(bytes, std::memory_order_relaxed);
}
