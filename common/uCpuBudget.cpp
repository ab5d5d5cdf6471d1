#include "common/uCpuBudget.h"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::size_t AffinityCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  return static_cast<std::size_t>(CPU_COUNT(&set));
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process's cgroup v2 path ("0::/some/group"), or empty.
std::string OwnCgroup() {
  std::istringstream lines(FileText("/proc/self/cgroup"));
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  return {};
}

// The smallest quota of the group and the groups above it.
std::optional<std::size_t> CgroupCpuLimit() {
  std::string group = OwnCgroup();
  if (group.empty()) return std::nullopt;
  std::optional<std::size_t> limit;
  for (;;) {
    const std::string dir = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
    if (const auto cpus = CpusOfCpuMax(FileText(dir + "/cpu.max")))
      if (!limit || *cpus < *limit) limit = cpus;
    if (group.empty() || group == "/") break;
    const auto slash = group.rfind('/');
    group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
  }
  return limit;
}

std::optional<std::size_t> WholeNumber(std::string_view text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::size_t> CpusOfCpuMax(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = WholeNumber(text.substr(0, space));
  const auto period = WholeNumber(text.substr(space + 1));
  if (!quota || !period || *period == 0) return std::nullopt;
  const std::size_t cpus = (*quota + *period - 1) / *period;
  return cpus > 0 ? cpus : 1;
}

std::size_t UsableCpuCount() {
  std::size_t cpus = AffinityCpuCount();
  if (const auto limit = CgroupCpuLimit())
    if (cpus == 0 || *limit < cpus) cpus = *limit;
  return cpus > 0 ? cpus : 1;
}

std::optional<std::size_t> ThreadCountFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const auto value = WholeNumber(text);
  if (!value || *value < 1 || *value > 4096) return std::nullopt;
  return value;
}
