// Figures of the database layer on the embedded backend: the cost of a
// logon (first with the slow hash, then remembered), and of a request-shaped
// session (logon, one paged read of 20 rows through the paging wrapper,
// disconnect) on one and several threads.
//
// With the OCI client-library double (built with the tests; its path is
// compiled in, or given by VORAND_OCI_DOUBLE), the same request also runs
// through the Oracle backend over the same file, alternating with the
// embedded path: both paths' CPU time per request (median of the rounds),
// their ratio, and the double's round trips per request. The figures are the
// backend's own overhead plus the double's, not Oracle's speed.
//
//   db_bench [ROWS] [SECONDS] [ROUNDS]   defaults: 100000 rows, 2 seconds per figure, 3 rounds

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "db/oci/uOciDriver.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/uDbEnvironment.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kUser = "custom";
constexpr const char* kPassword = "bench-password";

void Logon(TOracleSession& session, const char* service = "bench.db") {
  // The service and credentials must be in place before SetConnected(true), which logs on with
  // them. The default service is the file main creates in the environment's data folder.
  session.SetLogonDatabase(service);
  session.SetLogonUsername(kUser);
  session.SetLogonPassword(kPassword);
  session.SetConnected(true);
}

// The paging wrapper as the resource base writes it.
std::string Paged(const std::string& sql, int start, int limit) {
  // The caller's order by sits in the innermost select, so rownum counts rows already sorted. Both
  // bounds are exclusive: start 1 and limit 20 give r > 0 and r < 21, rows 1 to 20. The wrapper
  // adds r as a last column after the caller's own.
  return "select s.* from ( select t.*, rownum r from ( " + sql + " ) t ) s where ( s.r > " +
         std::to_string(start - 1) + ") AND ( s.r < " + std::to_string(start + limit) + ")";
}

// Runs work on threads for the given time; returns operations per second.
template <typename TWork>
double Rate(int threads, double seconds, TWork work) {
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  const auto start = TClock::now();
  for (int t = 0; t < threads; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run; the rest is shared by reference and outlives them, as they are joined below.
    pool.emplace_back([&, t] {
      long mine = 0;
      // Relaxed order is enough: the flag carries no other data, and the totals are read only
      // after the joins.
      while (!stop.load(std::memory_order_relaxed)) {
        work(t, mine);
        ++mine;
      }
      // Each thread counts locally and adds its total once, so the shared counter costs nothing
      // inside the timed loop.
      done += mine;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : pool) thread.join();
  // The clock is read after the joins, so operations still running when stop was set count in both
  // the total and the time.
  const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
  return static_cast<double>(done.load()) / elapsed;
}

// CPU time of all the process's threads together, so two busy threads can add up to two seconds
// per second of wall time.
double ProcessCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs work like Rate; returns requests per second and process CPU
// microseconds per request.
template <typename TWork>
std::pair<double, double> RateAndCpu(int threads, double seconds, TWork work) {
  // Rate returns only a speed, so the requests are counted here as well to divide the CPU time.
  // For example, 2 s of CPU over 4000 requests is 500 us each; the floor of 1 avoids dividing by
  // zero.
  std::atomic<long> count{0};
  const double cpu0 = ProcessCpuSeconds();
  const double rate = Rate(threads, seconds, [&](int t, long n) {
    work(t, n);
    count.fetch_add(1, std::memory_order_relaxed);
  });
  const double cpu = ProcessCpuSeconds() - cpu0;
  return {rate, cpu * 1e6 / static_cast<double>(std::max(1L, count.load()))};
}

// Sorts its own copy, leaving the caller's vector as it was. The vector must not be empty; with an
// even number of values the upper middle one is taken, such as the third of four.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The control functions of the OCI double this bench uses.
struct TOciDoubleControl {
  void (*MapService)(const char*, const char*) = nullptr;
  std::int64_t (*RoundTrips)(int) = nullptr;
  void (*ResetCounters)() = nullptr;
  std::string Path;

  static std::optional<TOciDoubleControl> Open() {
    TOciDoubleControl control;
    // The environment variable wins over the compiled-in path. With neither, or if loading fails,
    // the empty result makes main skip the comparison and still finish normally.
    if (const char* path = std::getenv("VORAND_OCI_DOUBLE")) control.Path = path;
#ifdef VORAND_OCI_DOUBLE_PATH
    if (control.Path.empty()) control.Path = VORAND_OCI_DOUBLE_PATH;
#endif
    if (control.Path.empty()) return std::nullopt;
    // The handle stays open for the life of the process, because the function pointers looked up
    // below point into the library.
    void* library = ::dlopen(control.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    control.MapService = reinterpret_cast<decltype(control.MapService)>(
        ::dlsym(library, "VorandOciDouble_MapService"));
    control.RoundTrips = reinterpret_cast<decltype(control.RoundTrips)>(
        ::dlsym(library, "VorandOciDouble_RoundTrips"));
    control.ResetCounters = reinterpret_cast<decltype(control.ResetCounters)>(
        ::dlsym(library, "VorandOciDouble_ResetCounters"));
    // All three functions are required, so callers can use them without testing each one.
    if (!control.MapService || !control.RoundTrips || !control.ResetCounters) return std::nullopt;
    return control;
  }
};

// The round-trip kinds of the double (tests/ocidouble/uOciDoubleControl.h).
enum : int {
  // These values are passed to RoundTrips and also index the trips array in main, so a new kind
  // needs a larger array and a higher loop bound there.
  kTripsAll = 0,
  kTripsSessionGet = 1,
  kTripsExecute = 2,
  kTripsFetch = 3,
  kTripsCommit = 4,
  kTripsRollback = 5,
  kTripsPing = 6,
  kTripsAlterSession = 7,
};

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::stoi(argv[1]) : 100000;
  const double seconds = argc > 2 ? std::stod(argv[2]) : 2.0;
  // At least one round, since Median needs a value to pick.
  const int rounds = argc > 3 ? std::max(1, std::stoi(argv[3])) : 3;
  const auto dir =
      std::filesystem::temp_directory_path() / ("vl-db-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "bench.db").string();
  CreateSqliteDatabase(path);
  // The account must exist before the first logon. It gets the default iteration count, which is
  // what makes that logon slow.
  TSqliteAccounts(path).CreateAccount(kUser, kPassword);

  // One environment serves every session below, so what the first logon leaves remembered can
  // outlast the session that made it.
  TDbEnvironment environment;
  environment.SetDataDir(dir.string());

  auto t0 = TClock::now();
  {
    TOracleSession session(environment);
    Logon(session);
  }
  std::printf("first logon (PBKDF2, %d rounds): %.1f ms\n", kDefaultPasswordIterations,
              std::chrono::duration<double, std::milli>(TClock::now() - t0).count());

  {
    TOracleSession session(environment);
    Logon(session);
    TOracleQuery ddl(session);
    ddl.AddSQL(
        "create table customer ( cust_sid integer primary key, last_name text, first_name text, "
        "created_date text )");
    ddl.Execute();
    // The index covers the same upper(last_name) expression that the paged read filters on.
    ddl.SetSQL("create index customer_upper_last on customer ( upper(last_name) )");
    ddl.Execute();
    TOracleQuery insert(session);
    insert.AddSQL(
        "insert into customer values ( cms_common.GetSid(), :last_name, :first_name, :created )");
    // The variables are declared once and the statement text stays the same; the loop only sets
    // new values and executes.
    insert.DeclareVariable("last_name", otString);
    insert.DeclareVariable("first_name", otString);
    insert.DeclareVariable("created", otDate);
    t0 = TClock::now();
    for (int i = 0; i < rows; ++i) {
      // The x closes the first number, so the prefix NAME5X matches only rows where i % 997 is 5,
      // not Name50x. With 100000 rows these are i = 5, 1002, 1999 and so on, 101 in all.
      insert.SetVariable("last_name", "Name" + std::to_string(i % 997) + "x" + std::to_string(i));
      insert.SetVariable("first_name", "F" + std::to_string(i));
      insert.SetVariable("created", "2015-01-01T10:00:00");
      insert.Execute();
    }
    // The commit falls inside the timed span, so the rate includes making the rows permanent.
    session.Commit();
    std::printf("insert through TOracleQuery: %.0f rows/s (%d rows, one transaction)\n",
                rows / std::chrono::duration<double>(TClock::now() - t0).count(), rows);
  }

  std::printf("remembered logon + disconnect, 1 thread: %.0f /s\n",
              Rate(1, seconds, [&](int, long) {
                TOracleSession session(environment);
                Logon(session);
              }));

  const std::string read =
      "select to_char(cust.cust_sid), cust.first_name, cust.last_name from customer cust where ( "
      "upper( cust.last_name ) LIKE 'NAME5X%' ) order by cust.last_name asc";
  // Each call builds its own session and data set, so several threads can run it at once. Without
  // a service name it takes the embedded path.
  auto request = [&](int start, const char* service = "bench.db") {
    TOracleSession session(environment);
    Logon(session, service);
    TOracleDataSet data(session);
    data.AddSQL(Paged(read, start, 20));
    data.Open();
    size_t bytes = 0;
    for (; !data.Eof(); data.Next()) {
      // Only the three columns of the read are fetched, not the wrapper's r. Summing the sizes
      // makes every field get converted to text.
      for (int j = 0; j < 3; ++j) bytes += data.FieldAsString(j).size();
    }
    data.Close();
    return bytes;
  };
  for (int threads : {1, 2, 4}) {
    std::printf(
        "request (logon, 20-row page of a ~100-row prefix filter, disconnect), %d thread(s): %.0f "
        "/s\n",
        threads, Rate(threads, seconds, [&](int, long) { request(1); }));
  }
  std::printf("request with a deep page (start 1000), 2 threads: %.0f /s\n",
              Rate(2, seconds, [&](int, long) { request(1000); }));
  const std::string full =
      "select to_char(cust.cust_sid), cust.last_name from customer cust order by cust.cust_sid";
  std::printf("full-table page (start 50000 of %d rows, ordered by key), 1 thread: %.0f /s\n", rows,
              Rate(1, seconds, [&](int, long) {
                TOracleSession session(environment);
                Logon(session);
                TOracleDataSet data(session);
                // The page is rows 50000 to 50019. They are only stepped over, not read as text,
                // so the figure is mostly the cost of reaching the page.
                data.AddSQL(Paged(full, 50000, 20));
                data.Open();
                while (!data.Eof()) data.Next();
              }));

  // The same request through the Oracle backend over the OCI double.
  std::optional<TOciDoubleControl> ocidouble = TOciDoubleControl::Open();
  if (!ocidouble) {
    std::printf("OCI double: not found (build the tests, or name it in VORAND_OCI_DOUBLE)\n");
  } else {
    // The double serves BENCH_OCI from the same database file, so both backends read the same
    // rows.
    ocidouble->MapService("BENCH_OCI", path.c_str());
    TOciOptions options;
    options.Library = ocidouble->Path;
    options.PooledUsers = {kUser};
    // From here the service name picks the backend: BENCH_OCI goes through this driver, while
    // bench.db stays embedded. The options are moved away, so the path printed next comes from the
    // control object.
    environment.SetOracleDriver(NewOciDriver(std::move(options)));
    std::printf("OCI double: %s (pool of 16 sessions for %s)\n", ocidouble->Path.c_str(), kUser);
    for (int threads : {1, 2}) {
      // Warm-up: the pool's sessions, their settings, the statement caches.
      Rate(threads, 0.3, [&](int, long) { request(1, "BENCH_OCI"); });
      std::vector<double> embeddedCpu, doubleCpu, embeddedRate, doubleRate;
      std::int64_t requests = 0;
      std::array<std::int64_t, 8> trips{};
      for (int round = 0; round < rounds; ++round) {
        // Both paths run in every round, so a change in the machine's load during the run affects
        // both rather than one.
        auto [rate, cpu] = RateAndCpu(threads, seconds, [&](int, long) { request(1); });
        embeddedRate.push_back(rate);
        embeddedCpu.push_back(cpu);
        // Clears the trips of the warm-up and of earlier rounds, so each round adds only its own
        // to the totals.
        ocidouble->ResetCounters();
        std::atomic<std::int64_t> made{0};
        auto [orate, ocpu] = RateAndCpu(threads, seconds, [&](int, long) {
          request(1, "BENCH_OCI");
          made.fetch_add(1, std::memory_order_relaxed);
        });
        requests += made.load();
        // RateAndCpu has joined its threads by now, so no request is half counted between made and
        // the double's counters.
        for (int kind = 0; kind < 8; ++kind) trips[kind] += ocidouble->RoundTrips(kind);
        doubleRate.push_back(orate);
        doubleCpu.push_back(ocpu);
      }
      const double e = Median(embeddedCpu), o = Median(doubleCpu);
      // Averages over all rounds, not a median: 12000 trips over 4000 requests give 3.00.
      const auto per = [&](int kind) {
        return static_cast<double>(trips[kind]) /
               static_cast<double>(std::max<std::int64_t>(1, requests));
      };
      std::printf(
          "request, %d thread(s), median of %d rounds: embedded %.0f /s, %.1f us CPU; OCI double "
          "%.0f /s, %.1f us CPU; CPU ratio %.2f (target <= 1.5)\n",
          threads, rounds, Median(embeddedRate), e, Median(doubleRate), o, o / e);
      // The first figure is the double's own total, not a sum of the kinds printed after it.
      std::printf(
          "  round trips per request through the double: %.2f (logon %.3f, alter session %.3f, "
          "execute %.2f, fetch %.2f, commit %.2f, rollback %.2f, ping %.2f)\n",
          per(kTripsAll), per(kTripsSessionGet), per(kTripsAlterSession), per(kTripsExecute),
          per(kTripsFetch), per(kTripsCommit), per(kTripsRollback), per(kTripsPing));
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
