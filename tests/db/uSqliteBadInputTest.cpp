// The embedded backend facing bad database files: each case gives the caller
// a clear error and changes nothing.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

class SqliteBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = MakeSqliteTestDatabase();
    TSqliteOptions options;
    options.BusyTimeoutMs = 100;  // a locked file is reported quickly
    FDb.Environment->SetEmbeddedDriver(NewSqliteDriver(options));
  }

  std::string PathOf(const std::string& name) { return (FDb.Dir->Path() / name).string(); }

  // The error code of a logon to the service, 0 when it succeeds.
  int LogonError(const std::string& service, TOracleSession* keep = nullptr) {
    TOracleSession local(*FDb.Environment);
    TOracleSession& session = keep ? *keep : local;
    try {
      LogonAsTester(session, service);
    } catch (const EDatabaseError& e) {
      FLastMessage = e.Message();
      return e.ErrorCode();
    }
    return 0;
  }

  void RawExec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  TTestDatabase FDb;
  std::string FLastMessage;
};

TEST_F(SqliteBadInput, MissingFileIsNotCreated) {
  EXPECT_EQ(LogonError("missing.db"), DbErrorCode::kUnresolvedService);
  EXPECT_NE(FLastMessage.find("database file not found"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing.db")));
}

TEST_F(SqliteBadInput, CorruptFiles) {
  {
    std::ofstream garbage(PathOf("garbage.db"), std::ios::binary);
    garbage << std::string(8192, 'x');
  }
  std::ofstream(PathOf("empty-header.db"), std::ios::binary) << "SQLite format 3";
  std::filesystem::create_directory(PathOf("folder.db"));
  const char* services[] = {"garbage.db", "empty-header.db", "folder.db"};
  for (const char* service : services) {
    SCOPED_TRACE(service);
    const int code = LogonError(service);
    EXPECT_TRUE(code == DbErrorCode::kBlockCorrupted || code == DbErrorCode::kUnresolvedService)
        << FLastMessage;
  }
  EXPECT_EQ(std::filesystem::file_size(PathOf("garbage.db")), 8192u) << "file left as it was";
}

TEST_F(SqliteBadInput, DamagedPagesAreReportedAsCorrupt) {
  const std::string path = PathOf("damaged.db");
  CreateSqliteDatabase(path);
  TSqliteAccounts(path).CreateAccount(kTestUser, kTestPassword, kMinimumPasswordIterations);
  RawExec(path, "PRAGMA wal_checkpoint(TRUNCATE)");
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 + 8);  // inside the account table's page
    file << std::string(200, '\xff');
  }
  const int code = LogonError("damaged.db");
  EXPECT_EQ(code, DbErrorCode::kBlockCorrupted) << FLastMessage;
}

TEST_F(SqliteBadInput, FileWithoutAccountTable) {
  RawExec(PathOf("plain.db"), "create table customer ( cust_sid integer primary key )");
  EXPECT_EQ(LogonError("plain.db"), DbErrorCode::kTableDoesNotExist);
  EXPECT_NE(FLastMessage.find("vorand_account"), std::string::npos);
}

TEST_F(SqliteBadInput, LockedFileRefusesTheWriteAndKeepsTheData) {
  TOracleSession session(*FDb.Environment);
  ASSERT_EQ(LogonError(FDb.Service, &session), 0);
  {
    TOracleQuery create(session);
    create.AddSQL("create table t ( n integer )");
    create.Execute();
  }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(PathOf(FDb.Service).c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(holder, "BEGIN IMMEDIATE; insert into t values (1)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  TOracleQuery insert(session);
  insert.AddSQL("insert into t values ( 2 )");
  try {
    insert.Execute();
    FAIL() << "write through a held lock";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), DbErrorCode::kResourceBusy) << e.Message();
  }
  session.Rollback();
  // Reads go on while the lock is held (WAL).
  TOracleQuery read(session);
  read.AddSQL("select count(*) from t");
  read.Execute();
  EXPECT_EQ(read.FieldAsString(0), "0");
  read.Close();
  ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);
  insert.Execute();
  session.Commit();
  read.Execute();
  EXPECT_EQ(read.FieldAsString(0), "1");
}

}  // namespace
