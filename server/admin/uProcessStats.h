#pragma once
// The process's own figures from /proc/self, for the admin metrics.

#include <cstdint>
#include <vector>

#include <prometheus/metric_family.h>

struct TProcessStats {
  double CpuSeconds = 0;            // user + system time
  std::uint64_t ResidentBytes = 0;  // resident set size
  std::uint64_t VirtualBytes = 0;   // virtual memory size
  std::uint64_t Threads = 0;
  std::uint64_t OpenFiles = 0;  // entries of /proc/self/fd
  std::uint64_t MaxFiles = 0;   // the soft limit of open files
  double StartTimeSeconds = 0;  // since the Unix epoch
};

// Reads /proc/self/stat and /proc/self/fd. A figure that cannot be read
// stays 0. Never raises but std::bad_alloc. Any thread.
TProcessStats ReadProcessStats();

// The families process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_threads, process_open_fds,
// process_max_fds and process_start_time_seconds (the names Prometheus's
// own clients use), appended to out.
void CollectProcessStats(const TProcessStats& stats, std::vector<prometheus::MetricFamily>& out);
