// Concurrent identical logons to an embedded database share one password
// hash: after a start, when nothing is remembered yet, many requests arrive
// with the same account at once and each would otherwise run the slow hash.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteLogon.h"
#include "db/sqlite/uSqlitePassword.h"
#include "db/uDbError.h"
#include "db/uDbTestBackends.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = kMinimumPasswordIterations;

// Counts hash runs. A run holds until every other check of the round has
// either joined a run or started one of its own, so that all of them are
// under way together whatever the scheduling (without the sharing, every
// check of the round then hashes).
class THashCounter {
 public:
  TPasswordHashFunction Function() {
    return [this](std::string_view password, std::string_view salt, int iterations) {
      {
        std::unique_lock lock(FMutex);
        ++FRuns;
        FChanged.notify_all();
        // A safety bound only: a broken check must not hang the suite.
        FChanged.wait_for(lock, std::chrono::seconds(60), [&] {
          return static_cast<std::size_t>(FRuns - FRunsBefore) + (FCheck ? FCheck->Waiting() : 0) >=
                 FExpected;
        });
      }
      return HashPassword(password, salt, iterations);
    };
  }

  // The next round: checks expected to be under way together.
  void StartRound(const TSqliteLogonCheck& check, std::size_t expected) {
    std::lock_guard lock(FMutex);
    FCheck = &check;
    FExpected = expected;
    FRunsBefore = FRuns;
  }
  // Wakes a run waiting for joiners (a joiner counts only once it waits).
  void Poke() { FChanged.notify_all(); }
  int Runs() const {
    std::lock_guard lock(FMutex);
    return FRuns;
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  const TSqliteLogonCheck* FCheck = nullptr;
  std::size_t FExpected = 1;
  int FRuns = 0;
  int FRunsBefore = 0;  // FRuns when the round started
};

struct TFlightCase {
  const char* Name;
  const char* User;
  const char* Password;
  bool Accepted;
  int RunsOfSecondRound;  // a single check afterwards: remembered or not
};

constexpr TFlightCase kCases[] = {
    {"right password", kTestUser, kTestPassword, true, 0},
    {"wrong password", kTestUser, "wrong", false, 1},
    {"unknown user", "nobody", kTestPassword, false, 1},
    {"impossible user name", "no such name!", kTestPassword, false, 1},
};

class SqliteLogonFlight : public ::testing::Test {
 protected:
  void SetUp() override {
    FPath = (FDir.Path() / "flight.db").string();
    CreateSqliteDatabase(FPath);
    TSqliteAccounts(FPath).CreateAccount(kTestUser, kTestPassword, kRounds);
    for (int i = 0; i < kThreads; ++i) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open_v2(FPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      // As the driver's connections: a reader meeting the log's start-up
      // waits instead of failing.
      sqlite3_busy_timeout(db, 10000);
      FConnections.push_back(db);
      FLookups.push_back(nullptr);
      ASSERT_EQ(sqlite3_exec(db, "select count(*) from vorand_account", nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
  }
  void TearDown() override {
    for (auto* lookup : FLookups) sqlite3_finalize(lookup);
    for (auto* db : FConnections) sqlite3_close(db);
  }

  // Logs on from `count` threads at once, each on its own connection; the
  // number of them that were accepted.
  int LogOnTogether(TSqliteLogonCheck& check, THashCounter& counter, int count,
                    const TFlightCase& c) {
    counter.StartRound(check, static_cast<std::size_t>(count));
    std::atomic<int> accepted{0}, refused{0}, finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        try {
          check.Check(FConnections[i], FLookups[i], FPath, c.User, c.Password);
          ++accepted;
        } catch (const EDatabaseError& e) {
          if (e.ErrorCode() == DbErrorCode::kLogonDenied) ++refused;
        }
        EndAccountLookup(FLookups[i]);
        ++finished;
      });
    }
    // Joiners show only in Waiting(): the hash run is told to look again.
    while (finished < count) {
      counter.Poke();
      std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(accepted + refused, count) << "every check ends accepted or refused";
    return accepted;
  }

  TScratchDir FDir;
  std::string FPath;
  std::vector<sqlite3*> FConnections;
  std::vector<sqlite3_stmt*> FLookups;
};

TEST_F(SqliteLogonFlight, ConcurrentIdenticalLogonsRunOneHash) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    THashCounter counter;
    TSqliteLogonCheck check(TSqliteLogonOptions{.Hash = counter.Function()});

    const int accepted = LogOnTogether(check, counter, kThreads, c);
    EXPECT_EQ(accepted, c.Accepted ? kThreads : 0);
    EXPECT_EQ(counter.Runs(), 1) << kThreads << " cold logons with the same values";

    // Only an acceptance is remembered: a refusal is hashed again next time.
    LogOnTogether(check, counter, 1, c);
    EXPECT_EQ(counter.Runs(), 1 + c.RunsOfSecondRound);
  }
}

TEST_F(SqliteLogonFlight, DifferentPasswordsDoNotShareAHash) {
  THashCounter counter;
  TSqliteLogonCheck check(TSqliteLogonOptions{.Hash = counter.Function()});
  // The right password and a wrong one, each from its own threads.
  counter.StartRound(check, 2);
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      try {
        check.Check(FConnections[i], FLookups[i], FPath, kTestUser,
                    i == 0 ? kTestPassword : "wrong");
        ++accepted;
      } catch (const EDatabaseError&) {
      }
      EndAccountLookup(FLookups[i]);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(counter.Runs(), 2);
}

}  // namespace
