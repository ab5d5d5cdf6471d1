// Rows per second of the demo data generator.
//
//   demo_generator_bench [--customers N] [--seed N] [--dir DIR] [--keep]
//
// Generates a demo database of N customers (default 100000) into a new file in
// DIR (default: the system's temporary folder), prints the rows per table,
// the time of each step and the rows per second, by wall clock and by the
// process's CPU time (the latter is the fairer figure on a busy machine).
// The file is removed afterwards unless --keep is given.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "tools/demo/uDemoGenerator.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: demo_generator_bench [--customers N] [--seed N] [--dir DIR] [--keep]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TDemoOptions options;
  options.Customers = 100000;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep") {
      keep = true;
    } else if (i + 1 < argc && arg == "--customers") {
      options.Customers = std::atoll(argv[++i]);
    } else if (i + 1 < argc && arg == "--seed") {
      options.Seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (i + 1 < argc && arg == "--dir") {
      dir = argv[++i];
    } else {
      return Usage();
    }
  }
  const std::filesystem::path path =
      dir / ("vorand-demo-bench-" + std::to_string(options.Customers) + ".db");
  std::error_code ec;
  std::filesystem::remove(path, ec);

  try {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      sqlite3_close(db);
      return 1;
    }
    const std::clock_t cpuStart = std::clock();
    const TDemoReport report = TDemoGenerator(options).Fill(db);
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    sqlite3_close(db);

    std::printf("demo generator: %lld customers, seed %llu\n",
                static_cast<long long>(options.Customers),
                static_cast<unsigned long long>(options.Seed));
    for (const auto& c : report.Counts) {
      std::printf("  %-20s %12lld rows\n", c.Table.c_str(), static_cast<long long>(c.Rows));
    }
    for (const auto& [name, seconds] : report.Phases) {
      std::printf("  step %-15s %8.2f s\n", name.c_str(), seconds);
    }
    const auto bytes = std::filesystem::file_size(path, ec);
    std::printf("total rows          %12lld\n", static_cast<long long>(report.TotalRows));
    std::printf("database size       %12.1f MB\n", ec ? 0.0 : static_cast<double>(bytes) / 1e6);
    std::printf("wall time           %12.2f s   %10.0f rows/s\n", report.Seconds,
                static_cast<double>(report.TotalRows) / report.Seconds);
    std::printf("cpu time            %12.2f s   %10.0f rows/s\n", cpu,
                static_cast<double>(report.TotalRows) / cpu);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo generator failed: %s\n", e.what());
    std::filesystem::remove(path, ec);
    return 1;
  }
  if (!keep) {
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path.string() + "-wal", ec);
    std::filesystem::remove(path.string() + "-shm", ec);
  }
  return 0;
}
