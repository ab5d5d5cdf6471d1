// The embedded backend's logon check reads the account row in a read
// transaction that the session's first query goes on using. These cases
// make sure that read never outlives its use: writes start from the newest
// data, and no ended session, refused logon or failed query leaves a read
// open on the file (an open read stops the log from being checkpointed).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

class SqliteLogonRead : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = MakeSqliteTestDatabase();
    TOracleSession session(*FDb.Environment);
    Logon(session);
    Run(session, "create table t ( n integer )");
    Run(session, "insert into t values ( 1 )");
    session.Commit();
  }

  void Logon(TOracleSession& session, const std::string& password = kTestPassword) {
    LogonAsTester(session, FDb.Service, password);
  }

  static void Run(TOracleSession& session, const std::string& sql) {
    TOracleQuery query(session);
    query.AddSQL(sql);
    query.Execute();
  }

  static std::string Count(TOracleSession& session) {
    TOracleQuery query(session);
    query.AddSQL("select count(*) from t");
    query.Execute();
    return std::string(query.FieldAsString(0));
  }

  // Checkpoints the whole log from a connection of its own and empties it:
  // true when no reader of this process holds an older snapshot.
  bool LogCanBeEmptied() {
    const std::string path = (FDb.Dir->Path() / FDb.Service).string();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    int busy = -1;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      busy = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return busy == 0;
  }

  // A write from another session, committed.
  void WriteElsewhere() {
    TOracleSession other(*FDb.Environment);
    Logon(other);
    Run(other, "insert into t values ( 2 )");
    other.Commit();
  }

  TTestDatabase FDb;
};

TEST_F(SqliteLogonRead, WriteAfterLogonStartsFromTheNewestData) {
  TOracleSession session(*FDb.Environment);
  Logon(session);
  WriteElsewhere();  // after this session's logon read
  Run(session, "insert into t values ( 3 )");
  session.Commit();
  EXPECT_EQ(Count(session), "3");
}

TEST_F(SqliteLogonRead, NoReadIsLeftOpen) {
  TOracleSession kept(*FDb.Environment);  // stays connected after its read
  const struct {
    const char* Name;
    std::function<void()> Use;
  } cases[] = {
      {"logon only",
       [&] {
         TOracleSession session(*FDb.Environment);
         Logon(session);
       }},
      {"refused logon",
       [&] {
         TOracleSession session(*FDb.Environment);
         EXPECT_THROW(Logon(session, "wrong"), EDatabaseError);
       }},
      {"read",
       [&] {
         TOracleSession session(*FDb.Environment);
         Logon(session);
         EXPECT_EQ(Count(session), "4");
       }},
      {"failed queries",
       [&] {
         TOracleSession session(*FDb.Environment);
         Logon(session);
         EXPECT_THROW(Run(session, "select nothing from missing_table"), EDatabaseError);
         EXPECT_THROW(Run(session, "select to_date('13/01/2015', 'mm/dd/yyyy') from t"),
                      EDatabaseError);
       }},
      {"read, session still connected",
       [&] {
         Logon(kept);
         EXPECT_EQ(Count(kept), "6");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteElsewhere();  // something in the log to checkpoint
    c.Use();
    EXPECT_TRUE(LogCanBeEmptied());
  }
}

TEST_F(SqliteLogonRead, FirstQueryReadsAsOfTheLogon) {
  TOracleSession session(*FDb.Environment);
  Logon(session);
  WriteElsewhere();
  // The first query reads as of the logon; the next ones see the newest data.
  EXPECT_EQ(Count(session), "1");
  EXPECT_EQ(Count(session), "2");
}

}  // namespace
