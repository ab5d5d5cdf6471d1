// Admin metrics figures: what counting costs the REST path, and a scrape.
//
//   metrics_bench [iterations]
//
// Prints, each as the median of five rounds of the thread's CPU time:
// - counting one answered request (label lookup from the path, the series'
//   atomic, the latency histogram), with one thread and with two threads
//   counting the same series at once;
// - the error-counting driver wrapper per column read: ColumnText through
//   the wrapper against the same statement called directly;
// - one scrape: collecting and rendering every family in the text format.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "db/uDbDriver.h"
#include "server/admin/uAdminMetrics.h"
#include "server/admin/uCountingDbDriver.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class TBody>
double MedianNs(int iterations, TBody&& body) {
  std::vector<double> rounds;
  for (int round = 0; round < 5; ++round) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < iterations; ++i) body(i);
    rounds.push_back((ThreadCpuSeconds() - start) * 1e9 / iterations);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[2];
}

// A statement standing on one row of ten columns: what a read's inner loop
// asks of the driver, without a database behind it.
class TRowStatement final : public TDbStatement {
 public:
  std::size_t ParameterCount() const override { return 0; }
  const std::string& ParameterName(std::size_t) const override { return FName; }
  bool ParameterIsOutput(std::size_t) const override { return false; }
  void Bind(std::size_t, const TDbValue&) override {}
  void Execute() override {}
  std::int64_t RowsAffected() const override { return 0; }
  TDbValue OutputValue(std::size_t) const override { return {}; }
  bool Eof() const override { return false; }
  void Next() override {}
  int ColumnCount() const override { return 10; }
  std::string ColumnName(int) const override { return FName; }
  std::string_view ColumnText(int index) override { return FValues[index % 10]; }
  bool ColumnIsNull(int) const override { return false; }
  void Close() override {}

 private:
  std::string FName = "c";
  std::string FValues[10] = {"1", "22", "333", "4444", "Ada", "Lovelace", "a@b.c", "1", "1", "x"};
};

class TRowConnection final : public TDbConnection {
 public:
  std::unique_ptr<TDbStatement> Prepare(const std::string&) override {
    return std::make_unique<TRowStatement>();
  }
  void SetReadOnly(bool) override {}
  void Commit() override {}
  void Rollback() override {}
  bool Ping() noexcept override { return true; }
};

class TRowDriver final : public TDbDriver {
 public:
  std::unique_ptr<TDbConnection> Connect(const TDbLogon&) override {
    return std::make_unique<TRowConnection>();
  }
  std::string_view Name() const noexcept override { return "rows"; }
};

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000000;
  using namespace std::chrono_literals;

  TAdminMetrics metrics({.ActiveSessions = [] { return std::size_t{12}; },
                         .LogQueue = [] { return TLogQueueStats{}; }});
  TRequestMetrics& requests = metrics.Requests();
  const std::string path = "/v1/rest/customer";
  const double one = MedianNs(iterations, [&](int i) {
    requests.Count(path, "GET", 200, std::chrono::microseconds(100 + i % 900));
  });
  double two = 0;
  {
    std::vector<double> each(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        each[t] = MedianNs(iterations, [&](int i) {
          requests.Count(path, "GET", 200, std::chrono::microseconds(100 + i % 900));
        });
      });
    for (auto& t : threads) t.join();
    two = (each[0] + each[1]) / 2;
  }

  TOraErrorTable errors;
  TRowStatement direct;
  auto wrapped =
      NewCountingDbDriver(std::make_shared<TRowDriver>(), errors)->Connect({})->Prepare("select");
  std::size_t sink = 0;
  const int reads = iterations * 5;
  const double plain = MedianNs(reads, [&](int i) { sink += direct.ColumnText(i).size(); });
  const double counted = MedianNs(reads, [&](int i) { sink += wrapped->ColumnText(i).size(); });

  // A scrape with a realistic number of series: every resource read with
  // a few statuses, and some database errors.
  for (std::size_t r = 0; r < kResourceLabels.size(); ++r)
    for (int status : {200, 401, 404, 500})
      requests.CountLabels(r, 0, StatusLabelIndex(status), 1ms);
  for (int code : {1017, 942, 54, 3113}) errors.Count(code);
  std::size_t bytes = 0;
  const double scrapeNs = MedianNs(200, [&](int) { bytes = metrics.Render().size(); });

  std::printf("count one request, 1 thread:   %.1f ns\n", one);
  std::printf("count one request, 2 threads:  %.1f ns (each thread, same series)\n", two);
  std::printf("column read, direct:           %.2f ns\n", plain);
  std::printf("column read, counting wrapper: %.2f ns (+%.2f ns per column read)\n", counted,
              counted - plain);
  std::printf("scrape (collect + render):     %.1f us, %zu bytes\n", scrapeNs / 1000, bytes);
  return sink == 0 ? 1 : 0;
}
