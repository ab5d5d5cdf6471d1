// Logger figures: the caller-side cost of one log call, and the lines per
// second the writer puts on disk while two threads log as fast as they can.
//
//   logger_bench [lines per thread] [log folder]
//
// The folder defaults to a fresh one under the temporary folder, removed at
// the end. Targets: under 2 us per call, at least 200,000 lines/s.
//
// The caller-side cost is given as the median and 99th percentile of single
// calls, the mean CPU time of the calling thread, and the mean wall time; on
// a machine busier than its cores the last one mostly measures the queue for
// a core.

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
  double MedianNs;      // of single calls timed one by one (every 8th call)
  double P99Ns;
  double SecondsToDisk;
};

constexpr int kSampleEvery = 8;

TRun Run(TKwLogger& logger, int threads, int count) {
  std::vector<double> callerSeconds(threads);
  std::vector<double> callerCpu(threads);
  std::vector<std::vector<double>> samples(threads);
  const auto start = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        const auto begin = Clock::now();
        const double cpuBegin = ThreadCpuSeconds();
        samples[t].reserve(count / kSampleEvery + 1);
        for (int i = 0; i < count; ++i) {
          if (i % kSampleEvery == 0) {
            const auto one = Clock::now();
            logger.log(9, kMessage, kLogInfo, kArea);
            samples[t].push_back(
                std::chrono::duration<double, std::nano>(Clock::now() - one).count());
          } else {
            logger.log(9, kMessage, kLogInfo, kArea);
          }
        }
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
  std::vector<double> all;
  for (const auto& v : samples) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  const double median = all[all.size() / 2];
  const double p99 = all[all.size() * 99 / 100];
  return {sum / threads / count * 1e9, cpu / threads / count * 1e9, median, p99, toDisk};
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
  TLogSettings settings;
  settings.LogDir = dir.string();
  settings.DefaultLogLevel = 9;

  std::printf("logger_bench: %d lines per thread, folder %s\n", perThread, dir.c_str());
  {
    TKwLogger logger("BenchLog", true, nullptr, settings);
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
    std::printf("caller side of a written line (ns per call):\n");
    std::printf("  %-10s %10s %10s %10s %10s\n", "callers", "median", "p99", "mean CPU",
                "mean wall");
    for (const auto& [name, run] : {std::pair{"1 thread", one}, std::pair{"2 threads", two}})
      std::printf("  %-10s %10.1f %10.1f %10.1f %10.1f\n", name, run.MedianNs, run.P99Ns,
                  run.CpuNsPerCall, run.NsPerCall);
    std::printf("  (mean wall includes time the callers were not on a core: %u cores here)\n",
                std::thread::hardware_concurrency());
    std::printf("2 threads to disk: %d lines in %.3f s = %.0f lines/s sustained\n", 2 * perThread,
                two.SecondsToDisk, linesPerSecond);
    std::printf("log size: %.1f MB\n", static_cast<double>(bytes) / 1e6);
    std::printf("targets: < 2000 ns per call: %s; >= 200000 lines/s: %s\n",
                std::max(one.MedianNs, two.MedianNs) < 2000 &&
                        std::max(one.CpuNsPerCall, two.CpuNsPerCall) < 2000
                    ? "met (median and mean CPU)"
                    : "MISSED",
                linesPerSecond >= 200000 ? "met" : "MISSED");
  }
  if (ownDir) fs::remove_all(dir);
  return 0;
}
