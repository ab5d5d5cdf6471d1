#include "db/oci/uOciBlocks.h"

#include <algorithm>
#include <utility>

TOciBlock TOciBlocks::Take(std::size_t size) {
  {
    TMutexLock lock(FLock);
    auto best = FSpare.end();
    for (auto it = FSpare.begin(); it != FSpare.end(); ++it) {
      if (it->Size >= size && (best == FSpare.end() || it->Size < best->Size)) best = it;
    }
    if (best != FSpare.end()) {
      std::swap(*best, FSpare.back());
      TOciBlock block = std::move(FSpare.back());
      FSpare.pop_back();
      return block;
    }
  }
  return {std::unique_ptr<char[]>(new char[std::max<std::size_t>(size, 1)]), size};
}

void TOciBlocks::Give(TOciBlock block) {
  if (!block.Data) return;
  TOciBlock dropped;  // freed outside the lock
  TMutexLock lock(FLock);
  if (FSpare.size() < kOciSpareBlocks) {
    FSpare.push_back(std::move(block));
    return;
  }
  auto smallest =
      std::min_element(FSpare.begin(), FSpare.end(),
                       [](const TOciBlock& a, const TOciBlock& b) { return a.Size < b.Size; });
  if (smallest->Size < block.Size) {
    dropped = std::move(*smallest);
    *smallest = std::move(block);
  } else {
    dropped = std::move(block);
  }
}
