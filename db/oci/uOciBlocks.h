#pragma once
// Spare memory blocks for the fetch buffers of the Oracle backend's
// statements: a page of 100 rows needs tens of kilobytes of text buffers per
// query, and taking them from the allocator and giving them back on every
// request (large blocks are returned to the system) cost more than the
// reads. A statement takes a block at its first query and gives it back when
// it ends; at most kOciSpareBlocks blocks are kept.
//
// Threads: TOciBlocks is safe from any thread (one lock, held for a list
// operation only).

#include <cstddef>
#include <memory>
#include <vector>

#include "common/uThreadAnnotations.h"

struct TOciBlock {
  std::unique_ptr<char[]> Data;  // uninitialised
  std::size_t Size = 0;
};

inline constexpr std::size_t kOciSpareBlocks = 32;

class TOciBlocks {
 public:
  // A block of at least size bytes (the smallest spare one that fits, or a
  // new one).
  TOciBlock Take(std::size_t size) EXCLUDES(FLock);
  // Keeps block for later (an empty block is ignored; beyond the limit the
  // smallest goes).
  void Give(TOciBlock block) EXCLUDES(FLock);

 private:
  TMutex FLock;
  std::vector<TOciBlock> FSpare GUARDED_BY(FLock);
};
