// Cold logons at once: many requests with the same account arrive while the
// embedded backend remembers no checked logon yet (just after a start).
// Compares one hash per check (the behaviour without sharing) with checks
// that share one hash, at the real hash cost.
//
// Usage: logon_stampede_bench [threads=64] [runs=1] [rounds=600000]
// Prints per run and mode: wall time, process CPU time, hash runs.

#include <sqlite3.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteLogon.h"
#include "db/sqlite/uSqlitePassword.h"

namespace {

constexpr const char* kUser = "bench";
constexpr const char* kPassword = "stampede-Pass1";

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TFigures {
  double Wall = 0, Cpu = 0;
  int Hashes = 0, Accepted = 0;
};

TFigures Run(const std::string& path, int threads, bool share) {
  std::vector<sqlite3*> connections(threads, nullptr);
  std::vector<sqlite3_stmt*> lookups(threads, nullptr);
  for (auto*& db : connections) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      std::exit(1);
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "select count(*) from vorand_account", nullptr, nullptr, nullptr);
  }
  std::atomic<int> hashes{0}, accepted{0};
  TSqliteLogonCheck check(TSqliteLogonOptions{
      .ShareHashes = share,
      .Hash = [&](std::string_view password, std::string_view salt, int iterations) {
        ++hashes;
        return HashPassword(password, salt, iterations);
      }});
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      try {
        check.Check(connections[i], lookups[i], path, kUser, kPassword);
        ++accepted;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "logon failed: %s\n", e.what());
      }
      EndAccountLookup(lookups[i]);
    });
  }
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  go = true;
  for (auto& w : workers) w.join();
  TFigures f;
  f.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.Cpu = CpuSeconds() - cpu0;
  f.Hashes = hashes;
  f.Accepted = accepted;
  for (auto* lookup : lookups) sqlite3_finalize(lookup);
  for (auto* db : connections) sqlite3_close(db);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 64;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : kDefaultPasswordIterations;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("logon_stampede_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "stampede.db").string();
  CreateSqliteDatabase(path);
  TSqliteAccounts(path).CreateAccount(kUser, kPassword, rounds);

  std::printf("%d concurrent cold logons, %d hash rounds, %u CPUs\n", threads, rounds,
              std::thread::hardware_concurrency());
  std::printf("%-4s %-22s %9s %9s %7s %9s\n", "run", "mode", "wall s", "CPU s", "hashes",
              "accepted");
  for (int run = 1; run <= runs; ++run) {
    for (bool share : {false, true}) {
      const TFigures f = Run(path, threads, share);
      std::printf("%-4d %-22s %9.2f %9.2f %7d %9d\n", run,
                  share ? "shared hash" : "one hash per logon", f.Wall, f.Cpu, f.Hashes,
                  f.Accepted);
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
