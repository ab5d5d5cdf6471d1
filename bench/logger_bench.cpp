// Logger figures: the caller-side cost of one log call, and the lines per
// second the writer puts on disk while two threads log as fast as they can.
//
//   logger_bench [lines per thread] [log folder]
//
// The folder defaults to a fresh one under the temporary folder, removed at
// the end. Targets: under 2 us per call, at least 200,000 lines/s.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/uKwLogging.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A typical request-detail line of the server.
constexpr std::string_view kArea = "TOracleRESTBO.ReadRows";
constexpr std::string_view kMessage =
    "GET /vorand/v1/customer?cols=custsid,firstname,lastname&limit=50 answered 200 in 12 ms";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the calling thread: on a busy machine the wall time of a loop
// also counts the time other processes had the core.
double ThreadCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Logs count lines from each of threads threads; returns the mean time per
// call on the callers' side and the time until all lines were on disk.
struct TRun {
  double NsPerCall;     // wall time
  double CpuNsPerCall;  // CPU time of the calling thread
  double SecondsToDisk;
};

TRun Run(TKwLogger& logger, int threads, int count) {
  std::vector<double> callerSeconds(threads);
  std::vector<double> callerCpu(threads);
  const auto start = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        const auto begin = Clock::now();
        const double cpuBegin = ThreadCpuSeconds();
        for (int i = 0; i < count; ++i) logger.log(9, kMessage, kLogInfo, kArea);
        callerCpu[t] = ThreadCpuSeconds() - cpuBegin;
        callerSeconds[t] = Seconds(Clock::now() - begin);
      });
  }
  logger.Flush(600000);
  const double toDisk = Seconds(Clock::now() - start);
  double sum = 0;
  double cpu = 0;
  for (int t = 0; t < threads; ++t) {
    sum += callerSeconds[t];
    cpu += callerCpu[t];
  }
  return {sum / threads / count * 1e9, cpu / threads / count * 1e9, toDisk};
}

}  // namespace

int main(int argc, char** argv) {
  const int perThread = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 500000;
  const bool ownDir = argc <= 2;
  fs::path dir;
  if (ownDir) {
    std::string pattern = (fs::temp_directory_path() / "vl_logger_bench_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    dir = pattern;
  } else {
    dir = argv[2];
  }
  LogSettings().LogDir = dir.string();
  LogSettings().DefaultLogLevel = 9;

  std::printf("logger_bench: %d lines per thread, folder %s\n", perThread, dir.c_str());
  {
    TKwLogger logger("BenchLog", true);
    logger.StartLogging();
    logger.Flush();

    // A line above the level: the check before any formatting.
    logger.SetLogLevel(5);
    const auto dropStart = Clock::now();
    for (int i = 0; i < perThread; ++i) logger.log(9, kMessage, kLogInfo, kArea);
    const double dropNs = Seconds(Clock::now() - dropStart) / perThread * 1e9;
    logger.SetLogLevel(9);

    const TRun one = Run(logger, 1, perThread);
    const TRun two = Run(logger, 2, perThread);
    const double linesPerSecond = 2.0 * perThread / two.SecondsToDisk;

    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) bytes += entry.file_size();

    std::printf("dropped line (level above LogLevel): %8.1f ns per call\n", dropNs);
    std::printf("written line, 1 thread:  %8.1f ns per call (caller side, wall), %8.1f ns CPU\n",
                one.NsPerCall, one.CpuNsPerCall);
    std::printf("written line, 2 threads: %8.1f ns per call (caller side, wall), %8.1f ns CPU\n",
                two.NsPerCall, two.CpuNsPerCall);
    std::printf("2 threads to disk: %d lines in %.3f s = %.0f lines/s sustained\n", 2 * perThread,
                two.SecondsToDisk, linesPerSecond);
    std::printf("log size: %.1f MB\n", static_cast<double>(bytes) / 1e6);
    std::printf("targets: < 2000 ns per call: %s; >= 200000 lines/s: %s\n",
                std::max(one.NsPerCall, two.NsPerCall) < 2000 ? "met" : "MISSED",
                linesPerSecond >= 200000 ? "met" : "MISSED");
  }
  if (ownDir) fs::remove_all(dir);
  return 0;
}
