// Figures of the database layer on the embedded backend: the cost of a
// logon (first with the slow hash, then remembered), and of a request-shaped
// session (logon, one paged read of 20 rows through the paging wrapper,
// disconnect) on one and several threads.
//
//   db_bench [ROWS] [SECONDS]     defaults: 100000 rows, 2 seconds per figure

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/uDbEnvironment.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kUser = "custom";
constexpr const char* kPassword = "bench-password";

void Logon(TOracleSession& session) {
  session.SetLogonDatabase("bench.db");
  session.SetLogonUsername(kUser);
  session.SetLogonPassword(kPassword);
  session.SetConnected(true);
}

// The paging wrapper as the resource base writes it.
std::string Paged(const std::string& sql, int start, int limit) {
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
    pool.emplace_back([&, t] {
      long mine = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        work(t, mine);
        ++mine;
      }
      done += mine;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : pool) thread.join();
  const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
  return static_cast<double>(done.load()) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::stoi(argv[1]) : 100000;
  const double seconds = argc > 2 ? std::stod(argv[2]) : 2.0;
  const auto dir =
      std::filesystem::temp_directory_path() / ("vl-db-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "bench.db").string();
  CreateSqliteDatabase(path);
  TSqliteAccounts(path).CreateAccount(kUser, kPassword);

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
    ddl.SetSQL("create index customer_upper_last on customer ( upper(last_name) )");
    ddl.Execute();
    TOracleQuery insert(session);
    insert.AddSQL(
        "insert into customer values ( cms_common.GetSid(), :last_name, :first_name, :created )");
    insert.DeclareVariable("last_name", otString);
    insert.DeclareVariable("first_name", otString);
    insert.DeclareVariable("created", otDate);
    t0 = TClock::now();
    for (int i = 0; i < rows; ++i) {
      insert.SetVariable("last_name", "Name" + std::to_string(i % 997) + "x" + std::to_string(i));
      insert.SetVariable("first_name", "F" + std::to_string(i));
      insert.SetVariable("created", "2015-01-01T10:00:00");
      insert.Execute();
    }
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
  auto request = [&](int start) {
    TOracleSession session(environment);
    Logon(session);
    TOracleDataSet data(session);
    data.AddSQL(Paged(read, start, 20));
    data.Open();
    size_t bytes = 0;
    for (; !data.Eof(); data.Next()) {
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
                data.AddSQL(Paged(full, 50000, 20));
                data.Open();
                while (!data.Eof()) data.Next();
              }));
  std::filesystem::remove_all(dir);
  return 0;
}
