#include "server/admin/uProcessStats.h"

#include "server/admin/uMetricFamily.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The seconds since the epoch at which the system booted ("btime").
double BootTimeSeconds() {
  std::ifstream in("/proc/stat");
  std::string key;
  double value = 0;
  while (in >> key) {
    if (key == "btime") {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

void ReadStatFile(TProcessStats& stats) {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) is in parentheses and may hold blanks: the
  // fields are counted from the last ")".
  const auto close = text.rfind(')');
  if (close == std::string::npos) return;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
  // Field 3 is the first after ")".
  for (int number = 3; fields >> field; ++number) {
    switch (number) {
      case 14:  // utime
      case 15:  // stime
        stats.CpuSeconds += std::stod(field) / ticks;
        break;
      case 20:
        stats.Threads = std::stoull(field);
        break;
      case 22:  // starttime, in ticks after boot
        stats.StartTimeSeconds = BootTimeSeconds() + std::stod(field) / ticks;
        break;
      case 23:
        stats.VirtualBytes = std::stoull(field);
        break;
      case 24:
        stats.ResidentBytes = static_cast<std::uint64_t>(std::stod(field) * page);
        return;
      default:
        break;
    }
  }
}

}  // namespace

TProcessStats ReadProcessStats() {
  TProcessStats stats;
  try {
    ReadStatFile(stats);
  } catch (const std::logic_error&) {
    // A field that is not a number (std::stod, std::stoull): left at 0.
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++stats.OpenFiles;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) stats.MaxFiles = limit.rlim_cur;
  return stats;
}

void CollectProcessStats(const TProcessStats& s, std::vector<prometheus::MetricFamily>& out) {
  using prometheus::MetricType;
  out.push_back(SingleMetricFamily("process_cpu_seconds_total",
                                   "User and system CPU time spent in seconds", MetricType::Counter,
                                   s.CpuSeconds));
  out.push_back(SingleMetricFamily("process_resident_memory_bytes", "Resident memory size in bytes",
                                   MetricType::Gauge, static_cast<double>(s.ResidentBytes)));
  out.push_back(SingleMetricFamily("process_virtual_memory_bytes", "Virtual memory size in bytes",
                                   MetricType::Gauge, static_cast<double>(s.VirtualBytes)));
  out.push_back(SingleMetricFamily("process_threads", "Number of threads", MetricType::Gauge,
                                   static_cast<double>(s.Threads)));
  out.push_back(SingleMetricFamily("process_open_fds", "Number of open file descriptors",
                                   MetricType::Gauge, static_cast<double>(s.OpenFiles)));
  out.push_back(SingleMetricFamily("process_max_fds", "Maximum number of open file descriptors",
                                   MetricType::Gauge, static_cast<double>(s.MaxFiles)));
  out.push_back(SingleMetricFamily("process_start_time_seconds",
                                   "Start time of the process since the Unix epoch in seconds",
                                   MetricType::Gauge, s.StartTimeSeconds));
}
