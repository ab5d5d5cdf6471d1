// The embedded backend's writers to one file take turns in arrival order:
// none is overtaken, none fails on the file's lock while the others keep
// writing, readers never wait for a turn, and a turn is handed on however a
// transaction ends.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbDriver.h"
#include "db/uDbError.h"
#include "db/uDbTestBackends.h"

namespace {

using namespace std::chrono_literals;

class SqliteWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = MakeSqliteTestDatabase();
    FPath = (FDb.Dir->Path() / FDb.Service).string();
    RawExec(
        "create table parent (id integer primary key, writer integer, name text);"
        "create table child (id integer primary key, parent_id integer not null references "
        "parent(id), note text);"
        // A parent checked only at commit: a commit that fails.
        "create table late (id integer primary key, parent_id integer references parent(id) "
        "deferrable initially deferred);"
        // A row SQLite itself answers by rolling back the whole transaction.
        "create trigger parent_rollback before insert on parent when new.name = 'rollback' "
        "begin select raise(rollback, 'rolled back by the trigger'); end;");
  }

  void TearDown() override { EndTestDatabase(FDb); }

  void MakeDriver(int busyTimeoutMs) {
    TSqliteOptions options;
    options.BusyTimeoutMs = busyTimeoutMs;
    options.Log = [](int, const std::string&) {};
    FDriver = NewSqliteDriver(options);
  }

  std::unique_ptr<TDbConnection> Connect() {
    return FDriver->Connect(TDbLogon{FPath, kTestUser, kTestPassword});
  }

  // Runs a statement with its variables bound in order.
  static void Run(TDbConnection& connection, const std::string& sql,
                  const std::vector<TDbValue>& values = {}) {
    auto statement = connection.Prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) statement->Bind(i, values[i]);
    statement->Execute();
  }

  static std::string Scalar(TDbConnection& connection, const std::string& sql) {
    auto statement = connection.Prepare(sql);
    statement->Execute();
    return statement->Eof() ? "" : std::string(statement->ColumnText(0));
  }

  // The error code of a write and commit on a connection of its own, 0
  // when it succeeds.
  int WriteOnce(const std::string& name) {
    try {
      auto connection = Connect();
      Run(*connection, "insert into parent (writer, name) values (0, :name)",
          {TDbValue::OfText(name)});
      connection->Commit();
    } catch (const EDatabaseError& e) {
      FLastMessage = e.Message();
      return e.ErrorCode();
    }
    return 0;
  }

  // Statements on the file outside the driver.
  void RawExec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(FPath.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // The rows of a query outside the driver, one line each, fields joined
  // by '|'.
  std::string RawRows(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(FPath.c_str(), &db), SQLITE_OK);
    std::string rows;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
          auto& text = *static_cast<std::string*>(out);
          for (int i = 0; i < columns; ++i) {
            text += (i > 0 ? "|" : "");
            text += values[i] != nullptr ? values[i] : "";
          }
          text += "\n";
          return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
  }

  TTestDatabase FDb;
  std::string FPath;
  std::unique_ptr<TDbDriver> FDriver;
  std::string FLastMessage;
};

// Writers that arrive one after another while the file's writer holds its
// transaction commit in the order they came, once it commits.
TEST_F(SqliteWriters, AWaitingWriterIsNotOvertaken) {
  MakeDriver(10000);
  auto holder = Connect();
  Run(*holder, "insert into parent (writer, name) values (0, 'holder')");

  constexpr int kWriters = 6;
  std::vector<std::thread> threads;
  std::vector<std::string> errors(kWriters);
  for (int w = 1; w <= kWriters; ++w) {
    auto connection = Connect();
    threads.emplace_back([&, w, c = std::move(connection)] {
      try {
        Run(*c, "insert into parent (writer, name) values (:w, 'waiter')",
            {TDbValue::OfInteger(w)});
        c->Commit();
      } catch (const EDatabaseError& e) {
        errors[w - 1] = e.Message();
      }
    });
    // Time for the writer to reach the file and wait (the order asked for is
    // the order of arrival, so each must be waiting before the next comes).
    std::this_thread::sleep_for(150ms);
  }
  holder->Commit();
  for (auto& thread : threads) thread.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(errors[w], "") << "writer " << w + 1;
  EXPECT_EQ(
      RawRows("select group_concat(writer, ' ') from (select writer from parent order by id)"),
      "0 1 2 3 4 5 6\n");
}

// Many writers, each writing a parent and a child row per transaction, with
// readers reading all along: every write succeeds and every row is there.
TEST_F(SqliteWriters, ConcurrentWritersWithReadersAllSucceed) {
  constexpr int kWriters = 16;
  constexpr int kTransactions = 30;
  constexpr int kReaders = 4;
  MakeDriver(1000);
  std::atomic<int> failedWrites{0};
  std::atomic<int> failedReads{0};
  std::atomic<int> reads{0};
  std::atomic<bool> writing{true};
  std::mutex errorLock;
  std::string firstError;
  auto note = [&](const EDatabaseError& e) {
    const std::lock_guard<std::mutex> lock(errorLock);
    if (firstError.empty()) firstError = e.Message();
  };

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      while (writing) {
        try {
          auto connection = Connect();
          Scalar(*connection,
                 "select count(*) from parent p left join child c on c.parent_id = p.id");
          ++reads;
        } catch (const EDatabaseError& e) {
          ++failedReads;
          note(e);
        }
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int t = 0; t < kTransactions; ++t) {
        try {
          auto connection = Connect();
          auto parent = connection->Prepare(
              "insert into parent (writer, name) values (:w, :name) returning id into :id");
          parent->Bind(0, TDbValue::OfInteger(w));
          parent->Bind(1, TDbValue::OfText("p" + std::to_string(t)));
          parent->Execute();
          const TDbValue id = parent->OutputValue(2);
          // The transaction lasts a while, as a create with its children does.
          std::this_thread::sleep_for(4ms);
          Run(*connection, "insert into child (parent_id, note) values (:p, :note)",
              {id, TDbValue::OfText("c" + std::to_string(t))});
          connection->Commit();
        } catch (const EDatabaseError& e) {
          ++failedWrites;
          note(e);
        }
      }
    });
  }
  for (auto& thread : writers) thread.join();
  writing = false;
  for (auto& thread : readers) thread.join();

  EXPECT_EQ(failedWrites, 0) << firstError;
  EXPECT_EQ(failedReads, 0) << firstError;
  EXPECT_GT(reads, 0);
  EXPECT_EQ(RawRows("select count(*), count(distinct writer || '/' || name) from parent"),
            std::to_string(kWriters * kTransactions) + "|" +
                std::to_string(kWriters * kTransactions) + "\n");
  EXPECT_EQ(RawRows("select count(*) from parent p join child c on c.parent_id = p.id and "
                    "substr(c.note, 2) = substr(p.name, 2)"),
            std::to_string(kWriters * kTransactions) + "\n");
}

// However a writer's transaction ends, the next writer gets the turn at once
// (a turn kept would make it wait out its timeout and fail).
TEST_F(SqliteWriters, TheTurnIsHandedOnHoweverATransactionEnds) {
  MakeDriver(300);
  struct TCase {
    const char* Name;
    // Ends the transaction that connection began; may raise.
    std::function<void(std::unique_ptr<TDbConnection>& connection)> End;
    bool Raises;
  };
  const TCase cases[] = {
      {"commit", [](auto& c) { c->Commit(); }, false},
      {"rollback", [](auto& c) { c->Rollback(); }, false},
      {"failed commit",
       [](auto& c) {
         Run(*c, "insert into late (parent_id) values (999999)");
         c->Commit();
       },
       true},
      {"rolled back by SQLite itself",
       [](auto& c) { Run(*c, "insert into parent (writer, name) values (0, 'rollback')"); }, true},
      {"DDL", [](auto& c) { Run(*c, "create table ddl_made (n integer)"); }, false},
      {"connection dropped", [](auto& c) { c.reset(); }, false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    auto connection = Connect();
    Run(*connection, "insert into parent (writer, name) values (0, 'first')");
    bool raised = false;
    try {
      test.End(connection);
    } catch (const EDatabaseError&) {
      raised = true;
    }
    EXPECT_EQ(raised, test.Raises);
    EXPECT_EQ(WriteOnce("next"), 0) << FLastMessage;
    if (connection) {
      // The same connection writes again in a later turn.
      Run(*connection, "insert into parent (writer, name) values (0, 'again')");
      connection->Commit();
    }
  }
}

// A BEGIN that fails (another program holds the file's write lock past the
// timeout) gives the turn back too.
TEST_F(SqliteWriters, AFailedBeginHandsTheTurnOn) {
  MakeDriver(200);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(FPath.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(WriteOnce("blocked"), DbErrorCode::kResourceBusy);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(WriteOnce("next"), 0) << FLastMessage;
}

// A writer that waits longer than the busy timeout gives up with the error of
// a locked file; once the turn is free, writing works again.
TEST_F(SqliteWriters, AWaiterGivesUpAfterTheBusyTimeout) {
  MakeDriver(200);
  auto holder = Connect();
  Run(*holder, "insert into parent (writer, name) values (0, 'holder')");
  EXPECT_EQ(WriteOnce("waiter"), DbErrorCode::kResourceBusy);
  EXPECT_EQ(FLastMessage,
            "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired "
            "(database is locked)");
  holder->Commit();
  EXPECT_EQ(WriteOnce("after"), 0) << FLastMessage;
  EXPECT_EQ(RawRows("select name from parent order by id"), "holder\nafter\n");
}

// The file runs in WAL mode, and a reader reads while a writer holds its
// transaction open, without waiting for it.
TEST_F(SqliteWriters, ReadersReadWhileAWriterWrites) {
  MakeDriver(200);
  {
    auto connection = Connect();
    EXPECT_EQ(Scalar(*connection, "select count(*) from parent"), "0");
  }
  EXPECT_EQ(RawRows("pragma journal_mode"), "wal\n");
  auto writer = Connect();
  Run(*writer, "insert into parent (writer, name) values (0, 'open')");
  for (int i = 0; i < 3; ++i) {
    auto reader = Connect();
    EXPECT_EQ(Scalar(*reader, "select count(*) from parent"), "0");
  }
  writer->Commit();
  auto reader = Connect();
  EXPECT_EQ(Scalar(*reader, "select count(*) from parent"), "1");
}

}  // namespace
