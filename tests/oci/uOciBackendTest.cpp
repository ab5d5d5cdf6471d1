// The Oracle backend (db/oci/) over the OCI client-library double: the
// faults a session meets (lost connection, hang, refused logon, no client
// library), concurrent sessions over a small pool, the session settings the
// backend makes, and a column wider in UTF-8 than in the database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "db/oci/uOciDriver.h"
#include "db/oci/uOciLoader.h"
#include "db/uDbError.h"
#include "uOciDoubleFixture.h"
#include "uOciTestDatabase.h"

namespace {

constexpr unsigned kCallTimeoutMs = 100;
constexpr int kPoolMax = 2;

// What a logon or an operation ended with: 0, or the ORA number raised.
int CodeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const EDatabaseError& e) {
    return e.ErrorCode();
  }
  return 0;
}

class OciBackend : public TOciDoubleChecked {
 protected:
  void SetUp() override {
    FDouble.ResetCounters();
    TOciDoubleChecked::SetUp();
    FDb.Exec(
        "create table cust ( cust_sid number(19) primary key, name varchar2(40), "
        "price number(12,2), created date )");
    FDb.Exec("create table rows_t ( n number(5) primary key )");
    FDb.Exec(
        "with recursive k(n) as ( select 1 union all select n + 1 from k where n < 250 ) "
        "insert into rows_t select n from k");
    FDriver = MakeDriver(FDouble.Path());
  }

  void TearDown() override {
    // The driver gone, so are its pools and environment.
    FDriver.reset();
    EXPECT_EQ(FDouble.ConcurrencyViolations(), 0);
    EXPECT_EQ(FDouble.Misuses(), 0) << "a handle of the wrong type, or freed the wrong way";
    EXPECT_EQ(FDouble.ReleasedWithOpenTransaction(), 0) << "a session went back with work open";
    TOciDoubleChecked::TearDown();
  }

  // callTimeoutMs also bounds the wait for a free pooled session.
  static std::unique_ptr<TDbDriver> MakeDriver(const std::string& library,
                                               unsigned callTimeoutMs = kCallTimeoutMs,
                                               int pingIdleSeconds = 60, TOciClock clock = {}) {
    TOciOptions options;
    options.Clock = std::move(clock);
    options.Library = library;
    options.PoolMax = kPoolMax;
    options.CallTimeoutMs = callTimeoutMs;
    options.PingIdleSeconds = pingIdleSeconds;
    options.PooledUsers = {kOciTestUser};
    return NewOciDriver(std::move(options));
  }

  std::unique_ptr<TDbConnection> Connect(const std::string& user = kOciTestUser,
                                         const std::string& password = kOciTestPassword) {
    return FDriver->Connect({FDb.Service(), user, password});
  }

  void Insert(TDbConnection& connection, std::int64_t sid, const std::string& name) {
    auto insert = connection.Prepare(
        "insert into cust ( cust_sid, name, price, created ) values ( :sid, :name, :price, "
        ":created )");
    insert->Bind(0, TDbValue::OfInteger(sid));
    insert->Bind(1, TDbValue::OfText(name));
    insert->Bind(2, TDbValue::OfFloat(0.25));
    insert->Bind(3, TDbValue::OfDate("2024-03-05T14:07:09"));
    insert->Execute();
  }

  // Reads the rows of a query through a new connection (the next operation).
  int CountRows(const std::string& sql) {
    auto connection = Connect();
    auto query = connection->Prepare(sql);
    query->Execute();
    int rows = 0;
    for (; !query->Eof() && rows < 100000; query->Next()) ++rows;
    return rows;
  }

  std::unique_ptr<TDbDriver> FDriver;
};

}  // namespace

// One table of faults. Each case runs an operation against a warmed pool
// (so the fault meets the operation, not the session's first settings),
// then checks what the caller saw, that nothing was left written, that the
// dead session is gone and the next operation works, and (in TearDown)
// that no handle or session leaked.
TEST_F(OciBackend, OciFaultTable) {
  struct TCase {
    const char* Name;
    std::function<void()> Arm;
    std::function<void()> Operation;
    int Expected;
    bool KillsSession;
    // A commit whose connection died: Oracle may have committed it or not,
    // so the test claims neither.
    bool OutcomeUnknown = false;
    // The pooled session died before its first statement reached the
    // database: the statement ran again on another session.
    bool RanAgain = false;
  };
  auto readThenWrite = [this] {
    auto connection = Connect();
    connection->Prepare("select n from rows_t where n = 1")->Execute();
    Insert(*connection, 1, "written");
    connection->Commit();
  };
  auto write = [this] {
    auto connection = Connect();
    Insert(*connection, 1, "written");
    connection->Commit();
  };
  auto abandon = [this] {  // a write never committed: the connection's end rolls it back
    auto connection = Connect();
    Insert(*connection, 1, "abandoned");
  };
  auto readAll = [this] {
    auto connection = Connect();
    auto query = connection->Prepare("select n from rows_t order by n");
    query->Execute();
    for (int guard = 0; !query->Eof() && guard < 1000; ++guard) query->Next();
  };
  const TCase cases[] = {
      {"connection lost at execute", [&] { FDouble.ArmConnectionLost("OCIStmtExecute", 2); },
       readThenWrite, 3113, true},
      {"connection lost at the first statement of a pooled session",
       [&] { FDouble.ArmConnectionLost("OCIStmtExecute", 1); }, write, 0, true, false, true},
      {"connection lost in the middle of the rows",
       [&] { FDouble.ArmConnectionLost("OCIStmtFetch2", 2); }, readAll, 3113, true},
      {"connection lost at commit", [&] { FDouble.ArmConnectionLost("OCITransCommit", 1); }, write,
       3113, true, true},
      {"database hangs past the call timeout", [&] { FDouble.ArmHang("OCIStmtExecute", 1); }, write,
       3156, true},
      {"connection lost at the roll back of an abandoned write",
       [&] { FDouble.ArmConnectionLost("OCITransRollback", 1); }, abandon, 0, true},
      {"execute refused by the database", [&] { FDouble.ArmFault("OCIStmtExecute", 1, 1013); },
       write, 1013, false},
      // Call timeouts arrive as ORA-03136 or ORA-12161 too: the session's
      // state is unknown, as after ORA-03156.
      {"call timed out as ORA-03136", [&] { FDouble.ArmFault("OCIStmtExecute", 1, 3136); }, write,
       3136, true},
      {"call timed out as ORA-12161", [&] { FDouble.ArmFault("OCIStmtExecute", 1, 12161); }, write,
       12161, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Warm: one pooled session with its settings made.
    ASSERT_EQ(CountRows("select n from rows_t where n < 3"), 2);
    const std::int64_t sessions = FDouble.LiveSessions();
    const std::int64_t handles = FDouble.LiveHandles();
    c.Arm();
    EXPECT_EQ(CodeOf([&] { c.Operation(); }), c.Expected);
    FDouble.ClearFaults();
    if (c.RanAgain) {
      EXPECT_EQ(FDb.Scalar("select count(*) from cust"), "1") << "written once";
    } else if (!c.OutcomeUnknown) {
      EXPECT_EQ(FDb.Scalar("select count(*) from cust"), "0") << "a write was left behind";
    }
    FDb.Exec("delete from cust");
    EXPECT_EQ(FDouble.SessionsInUse(), 0);
    if (c.RanAgain) {
      EXPECT_EQ(FDouble.LiveSessions(), sessions) << "the dead session replaced by a new one";
    } else if (c.KillsSession) {
      EXPECT_EQ(FDouble.LiveSessions(), sessions - 1) << "the dead session was not dropped";
    } else {
      EXPECT_EQ(FDouble.LiveSessions(), sessions);
    }
    EXPECT_EQ(CountRows("select n from rows_t"), 250) << "the next operation";
    EXPECT_EQ(FDouble.SessionsInUse(), 0);
    EXPECT_EQ(FDouble.LiveHandles(), handles) << "a handle leaked";
  }
}

TEST_F(OciBackend, OciLogonRefusals) {
  const std::string down = DownService("DOWN");
  const std::vector<TLogonCase> cases = {
      {"pooled account, wrong password", FDb.Service(), kOciTestUser, "wrong", false, 1017},
      {"caller's login, wrong password", FDb.Service(), "TESTER", "wrong", false, 1017},
      {"unknown user", FDb.Service(), "nobody", "pw", false, 1017},
      {"empty password, refused without a logon", FDb.Service(), "nobody", "", false, 1017},
      {"locked account", FDb.Service(), kOciTestUser, kOciTestPassword, true, 28000},
      {"unknown connect identifier", "NOSUCH", kOciTestUser, kOciTestPassword, false, 12154},
      {"no listener", down, kOciTestUser, kOciTestPassword, false, 12541},
      {"right password", FDb.Service(), kOciTestUser, kOciTestPassword, false, 0},
  };
  RunLogonCases(cases, [&](const TLogonCase& c) {
    const int code = CodeOf([&] { FDriver->Connect({c.Service, c.User, c.Password}); });
    EXPECT_EQ(FDouble.SessionsInUse(), 0);
    return code;
  });
}

TEST_F(OciBackend, OciClientLibraryMissingOrIncomplete) {
  struct TCase {
    const char* Name;
    std::string Library;
    const char* Named;  // what the message must name
  } cases[] = {
      {"library missing", "/nonexistent/libclntsh.so.19.1", "/nonexistent/libclntsh.so.19.1"},
      {"symbol missing", TOciDouble::PartialPath(), "OCI"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto driver = MakeDriver(c.Library);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        driver->Connect({FDb.Service(), kOciTestUser, kOciTestPassword});
        ADD_FAILURE() << "connected without a client library";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), DbErrorCode::kClientUnavailable);
        EXPECT_THAT(e.Message(), ::testing::HasSubstr(c.Named));
      }
    }
  }
  // The working driver is not disturbed.
  EXPECT_EQ(CountRows("select n from rows_t where n <= 10"), 10);
}

TEST_F(OciBackend, OciConcurrentSessionsOverASmallPool) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 15;
  // Threads wait for the pool's two sessions: the default bound, not the
  // short one the fault table needs.
  FDriver = MakeDriver(FDouble.Path(), 30000);
  std::atomic<int> failures{0};
  std::mutex lock;
  std::string firstFailure;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          auto connection = Connect();
          Insert(*connection, t * 1000 + round + 1, "thread " + std::to_string(t));
          // Every other round is rolled back by destroying the connection.
          if (round % 2 == 0) connection->Commit();
          auto query = connection->Prepare("select count(*) from rows_t");
          query->Execute();
          if (query->ColumnText(0) != "250") failures.fetch_add(1);
        } catch (const std::exception& e) {
          failures.fetch_add(1);
          std::lock_guard guard(lock);
          if (firstFailure.empty()) firstFailure = e.what();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0) << firstFailure;
  EXPECT_EQ(FDouble.ConcurrencyViolations(), 0);
  EXPECT_EQ(FDouble.SessionsInUse(), 0);
  EXPECT_LE(FDouble.LiveSessions(), FSessions + kPoolMax);
  EXPECT_EQ(FDb.Scalar("select count(*) from cust"),
            std::to_string(kThreads * ((kRounds + 1) / 2)));
}

TEST_F(OciBackend, OciSessionSettingsGiveIsoDatesAndDecimalPoints) {
  {
    auto connection = Connect();
    Insert(*connection, 7, "Smith");
    connection->Commit();
  }
  for (int pass = 0; pass < 2; ++pass) {  // a new session, then the same one from the pool
    SCOPED_TRACE(pass);
    auto connection = Connect();
    auto query = connection->Prepare(
        "select created, price, price * 50, to_char(price) from cust where cust_sid = :sid");
    query->Bind(0, TDbValue::OfInteger(7));
    query->Execute();
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(query->ColumnText(0), "2024-03-05T14:07:09");
    EXPECT_THAT(std::string(query->ColumnText(1)), ::testing::AnyOf(".25", "0.25"));
    EXPECT_EQ(query->ColumnText(2), "12.5");
    EXPECT_THAT(std::string(query->ColumnText(3)), ::testing::AnyOf(".25", "0.25"));
  }
  EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripAlterSession), 1)
      << "the settings are made once per physical session";
}

TEST_F(OciBackend, OciColumnWiderInUtf8ThanInTheDatabase) {
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xC3\xA9";  // 40 times "é": 80 bytes in UTF-8
  {
    auto connection = Connect();
    Insert(*connection, 9, wide);
    connection->Commit();
  }
  auto connection = Connect();
  auto query = connection->Prepare("select name from cust where cust_sid = 9");
  query->Execute();
  ASSERT_FALSE(query->Eof());
  EXPECT_EQ(query->ColumnText(0), wide);
}

TEST_F(OciBackend, OciRoundTripsOfAPooledPagedRead) {
  const std::string page =
      "select s.* from ( select t.*, rownum r from ( select n from rows_t order by n ) t ) s "
      "where ( s.r > 100) AND ( s.r < 201)";
  ASSERT_EQ(CountRows(page), 100);  // warm: the pooled session and its settings exist
  FDouble.ResetCounters();
  ASSERT_EQ(CountRows(page), 100);
  EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripSessionGet), 0) << "no logon after warm-up";
  EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripAlterSession), 0);
  EXPECT_LE(
      FDouble.RoundTrips(kOciDoubleRoundTripExecute) + FDouble.RoundTrips(kOciDoubleRoundTripFetch),
      2)
      << "execute and one fetch";
}

// An error's text as the backend raises it: the message alone, without the
// 23 client's "Help:" line, and whole when it is longer than 1024 bytes.
TEST_F(OciBackend, OciErrorTextsAreTheMessageAloneAndWhole) {
  const std::string longName(1500, 'q');
  const struct {
    int Major;
    std::string Sql;
    int Code;
    std::string Named;  // what the text must hold
  } cases[] = {
      {19, "select nosuch from cust", 904, "nosuch"},
      {23, "select nosuch from cust", 904, "nosuch"},
      {23, "select from cust", 3049, ""},
      {19, "select " + longName + " from cust", 904, longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Major) + ": " + c.Sql.substr(0, 40));
    FDouble.SetClientVersion(c.Major, 1);
    FDriver = MakeDriver(FDouble.Path());
    try {
      auto connection = Connect();
      connection->Prepare(c.Sql)->Execute();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode(), c.Code);
      EXPECT_THAT(e.Message(), ::testing::Not(::testing::HasSubstr("Help:")));
      EXPECT_THAT(e.Message(), ::testing::Not(::testing::HasSubstr("\n")));
      EXPECT_THAT(e.Message(), ::testing::HasSubstr(c.Named));
    }
    FDriver.reset();
  }
  FDouble.SetClientVersion(19, 3);
  FDriver = MakeDriver(FDouble.Path());
}

// NULL and the empty text go as NULL with a buffer of one byte (the
// double counts a bind without a buffer as a misuse: TearDown).
TEST_F(OciBackend, OciNullsAreBoundWithABuffer) {
  auto connection = Connect();
  auto insert = connection->Prepare(
      "insert into cust ( cust_sid, name, price, created ) values ( :sid, :name, :price, "
      ":created )");
  const TDbValue names[] = {TDbValue::Null(), TDbValue::OfText("")};
  std::int64_t sid = 1;
  for (const TDbValue& name : names) {
    insert->Bind(0, TDbValue::OfInteger(sid++));
    insert->Bind(1, name);
    insert->Bind(2, TDbValue::Null());
    insert->Bind(3, TDbValue::OfDate(""));
    insert->Execute();
  }
  connection->Commit();
  EXPECT_EQ(FDb.Scalar("select count(*) from cust where name is null and price is null and "
                       "created is null"),
            "2");
}

// A transaction the backend did not start itself (select ... for update
// locks rows and opens one) is rolled back before the session goes back to
// the pool (TearDown: no session released with work open).
TEST_F(OciBackend, OciATransactionOpenedByASelectIsRolledBackBeforeRelease) {
  Insert(*Connect(), 1, "first");  // rolled back: the connection ends uncommitted
  {
    auto connection = Connect();
    Insert(*connection, 2, "kept");
    connection->Commit();
  }
  {
    auto connection = Connect();
    auto query = connection->Prepare("select name from cust where cust_sid = 2 for update");
    query->Execute();
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(query->ColumnText(0), "kept");
  }
  EXPECT_EQ(FDouble.ReleasedWithOpenTransaction(), 0);
  auto connection = Connect();
  Insert(*connection, 3, "after");
  connection->Commit();
  EXPECT_EQ(FDb.Scalar("select group_concat(cust_sid) from cust"), "2,3");
}

TEST(OciLoader, TriesEveryReleasesLibraryName) {
  const std::vector<std::string> names = DefaultOciLibraryNames();
  for (const char* name :
       {"libclntsh.so", "libclntsh.so.23.1", "libclntsh.so.21.1", "libclntsh.so.20.1",
        "libclntsh.so.19.1", "libclntsh.so.18.1", "libclntsh.so.12.1", "libclntsh.so.11.1"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

// A pooled session is pinged when taken only when it has been idle for
// longer than the configured time: one used within it costs no round trip
// (the default 60 s); with 0 s every reused session is pinged. The first
// 23 client's pool is created without the client's own ping settings. The
// idle time is measured by the driver's clock.
TEST_F(OciBackend, OciCheckoutPingOnlyAfterTheIdleTime) {
  const std::string read = "select n from rows_t where n <= 5";
  const struct {
    const char* Name;
    int Major;
    int PingIdleSeconds;
    std::chrono::seconds Idle;  // the driver's clock moved on between the reads
    std::int64_t Pings;
  } cases[] = {
      {"used within the idle time", 19, 60, std::chrono::seconds(0), 0},
      {"idle for longer than 0 s", 19, 0, std::chrono::seconds(0), 1},
      {"a 23 client, idle for longer than 0 s", 23, 0, std::chrono::seconds(0), 1},
      {"idle for 59 s of 60", 19, 60, std::chrono::seconds(59), 0},
      {"idle for 61 s of 60", 19, 60, std::chrono::seconds(61), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FDouble.SetClientVersion(c.Major, 4);
    // Without a move of the clock, the steady clock itself.
    auto now = std::chrono::steady_clock::now();
    TOciClock clock;
    if (c.Idle.count() > 0) clock = [&now] { return now; };
    FDriver = MakeDriver(FDouble.Path(), kCallTimeoutMs, c.PingIdleSeconds, clock);
    ASSERT_EQ(CountRows(read), 5);  // a new session: never pinged
    now += c.Idle;
    FDouble.ResetCounters();
    ASSERT_EQ(CountRows(read), 5);
    EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripPing), c.Pings);
    EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripAll), 1 + c.Pings) << "the execute";
  }
  FDouble.SetClientVersion(19, 3);
}

// After a restart of the database every pooled session is dead, and no
// operation after it fails. Taken after its idle time, a session is pinged,
// dropped and replaced before it is used; taken within it, its first
// statement meets ORA-03113 and runs again on another session, which is
// pinged first whatever its idle time (so are the ones after it).
TEST_F(OciBackend, OciDatabaseRestartMeetsThePooledSessions) {
  const std::string read = "select n from rows_t where n <= 5";
  const struct {
    int PingIdleSeconds;
    int Failures;
  } cases[] = {{0, 0}, {60, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.PingIdleSeconds);
    FDriver = MakeDriver(FDouble.Path(), kCallTimeoutMs, c.PingIdleSeconds);
    {
      // Both of the pool's sessions open and idle.
      auto one = Connect();
      auto two = Connect();
      one->Prepare(read)->Execute();
      two->Prepare(read)->Execute();
    }
    const std::int64_t sessions = FDouble.LiveSessions();
    FDouble.RestartDatabase();
    int failures = 0;
    for (int i = 0; i < 2 * kPoolMax + 2; ++i) {
      const int code = CodeOf([&] { EXPECT_EQ(CountRows(read), 5); });
      if (code != 0) {
        EXPECT_EQ(code, 3113);
        ++failures;
      }
    }
    EXPECT_EQ(failures, c.Failures);
    EXPECT_EQ(FDouble.LiveSessions(), sessions - kPoolMax + 1)
        << "the dead sessions dropped, one new one in use since";
    FDriver.reset();
  }
  FDriver = MakeDriver(FDouble.Path());
}
