// The embedded backend's upper(): the same bytes as the filter builder's
// case mapping, served by expression indexes, and the upper() indexes of
// older files rebuilt once per file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <thread>

#include "common/uKwUnicode.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/sqlite/uSqliteFile.h"
#include "db/sqlite/uSqliteFunctions.h"
#include "db/sqlite/uSqliteUpperIndexes.h"
#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "support/uUnicodeNames.h"

namespace {

// A raw connection, as a tool without the backend's functions has it.
class TRawDb {
 public:
  explicit TRawDb(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(path.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
    sqlite3_busy_timeout(FDb, 5000);
    sqlite3_extended_result_codes(FDb, 1);
  }
  ~TRawDb() { sqlite3_close(FDb); }
  sqlite3* Get() const { return FDb; }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << (error ? error : "?") << " in " << sql;
    }
    sqlite3_free(error);
  }
  // The first column of every row, NULL as "<null>"; text bound as ?1.
  std::vector<std::string> Rows(const std::string& sql, std::string_view text = {}) {
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(FDb) << " in " << sql;
      return rows;
    }
    if (sqlite3_bind_parameter_count(stmt) > 0) {
      sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      rows.emplace_back(
          value ? std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)))
                : std::string("<null>"));
    }
    sqlite3_finalize(stmt);
    return rows;
  }
  int UserVersion() { return std::stoi(Rows("PRAGMA user_version").at(0)); }

 private:
  sqlite3* FDb = nullptr;
};

std::string PathOf(const TTestDatabase& db) { return (db.Dir->Path() / db.Service).string(); }

TEST(SqliteUpper, GivesTheBytesOfTheCaseMapping) {
  const TTestDatabase db = MakeSqliteTestDatabase();
  TSqliteHandle handle = OpenSqliteFile(PathOf(db), TSqliteOpenMode::Existing, 5000);
  for (const auto& c : kUnicodeNames) {
    SCOPED_TRACE(c.Title);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle.get(), "select upper(?1)", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, c.Text.data(), static_cast<int>(c.Text.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string upper(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    EXPECT_EQ(upper, UnicodeUpper(c.Text));
    EXPECT_EQ(upper, c.Upper);
  }
  const struct {
    const char* Sql;
    const char* Expected;
  } others[] = {
      {"select upper(null) is null", "1"},
      {"select upper(12)", "12"},
      {"select upper(1.5)", "1.5"},
      {"select upper(x'6ac3a9')", "JÉ"},  // a blob is read as its bytes
      {"select upper('')", ""},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.Sql);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle.get(), c.Sql, -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), c.Expected);
    sqlite3_finalize(stmt);
  }
}

// A file made before the backend had its own upper(): a table with an
// upper() index filled by a connection with SQLite's ASCII upper().
class SqliteUpperIndexes : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = MakeSqliteTestDatabase();
    TRawDb raw(PathOf(FDb));
    raw.Exec("create table person ( id integer primary key, name text )");
    raw.Exec("create index person_name_u on person ( upper(name) )");
    raw.Exec("create index person_id on person ( id )");
    raw.Exec("insert into person ( name ) values ( 'José' ), ( 'иван' ), ( 'Smith' )");
    raw.Exec("PRAGMA user_version = 0");
  }

  // A driver of its own (its once-per-file memory is its own), logging into FLog.
  std::unique_ptr<TDbEnvironment> NewEnvironment() {
    auto environment = std::make_unique<TDbEnvironment>();
    environment->SetDataDir(FDb.Dir->Path().string());
    TSqliteOptions options;
    options.Log = [this](int level, const std::string& line) {
      std::lock_guard lock(FLogLock);
      FLog.push_back(std::to_string(level) + " " + line);
    };
    environment->SetEmbeddedDriver(NewSqliteDriver(options));
    return environment;
  }

  // Names found through the index by the upper case of text.
  std::vector<std::string> Found(TDbEnvironment& environment, std::string_view text) {
    TOracleSession session(environment);
    LogonAsTester(session, FDb.Service);
    TOracleDataSet data(session);
    data.AddSQL("select name from person indexed by person_name_u where upper(name) = :name");
    data.DeclareVariable("name", otString);
    data.SetVariable("name", UnicodeUpper(text));
    data.Open();
    std::vector<std::string> names;
    for (; !data.Eof(); data.Next()) names.emplace_back(data.FieldAsString(0));
    return names;
  }

  // Lines logged that contain text.
  int Logged(std::string_view text) {
    std::lock_guard lock(FLogLock);
    int count = 0;
    for (const auto& line : FLog) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  TTestDatabase FDb;
  std::mutex FLogLock;
  std::vector<std::string> FLog;
};

TEST_F(SqliteUpperIndexes, AnOlderFileIsRebuiltOnceAndThenFound) {
  {
    // Before: the index holds the ASCII upper case, so the lookup misses.
    TRawDb raw(PathOf(FDb));
    ASSERT_EQ(RegisterUnicodeUpper(raw.Get()), SQLITE_OK);
    EXPECT_TRUE(
        raw.Rows("select name from person indexed by person_name_u where upper(name) = ?1", "JOSÉ")
            .empty());
  }
  auto environment = NewEnvironment();
  EXPECT_EQ(Found(*environment, "josé"), std::vector<std::string>{"José"});
  EXPECT_EQ(Found(*environment, "ИВАН"), std::vector<std::string>{"иван"});
  EXPECT_EQ(Found(*environment, "smith"), std::vector<std::string>{"Smith"});
  EXPECT_EQ(Logged("0 "), 0);
  EXPECT_EQ(Logged("1 Rebuilt the upper() indexes of "), 1);
  EXPECT_EQ(TRawDb(PathOf(FDb)).UserVersion(), UnicodeCaseVersion());

  // A later driver (another server process) finds the file current.
  auto later = NewEnvironment();
  EXPECT_EQ(Found(*later, "josé"), std::vector<std::string>{"José"});
  EXPECT_EQ(Logged("Rebuilt"), 1);
}

TEST_F(SqliteUpperIndexes, ManyDriversOpeningTheFileAtOnceRebuildItOnce) {
  constexpr int kDrivers = 4;
  std::vector<std::unique_ptr<TDbEnvironment>> environments;
  for (int i = 0; i < kDrivers; ++i) environments.push_back(NewEnvironment());
  std::vector<std::vector<std::string>> found(kDrivers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDrivers; ++i) {
    threads.emplace_back([&, i] {
      try {
        found[i] = Found(*environments[i], "josé");
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kDrivers; ++i) EXPECT_EQ(found[i], std::vector<std::string>{"José"});
  EXPECT_EQ(Logged("Rebuilt"), 1);
  EXPECT_EQ(Logged("0 "), 0);
}

TEST_F(SqliteUpperIndexes, StatesOfTheRebuild) {
  const std::string path = PathOf(FDb);
  {
    // Opened read-only: nothing is written.
    TRawDb raw(path, SQLITE_OPEN_READONLY);
    ASSERT_EQ(RegisterUnicodeUpper(raw.Get()), SQLITE_OK);
    EXPECT_EQ(RebuildUpperIndexes(raw.Get()), TUpperIndexState::ReadOnly);
    EXPECT_EQ(raw.UserVersion(), 0);
  }
  {
    // Two names that only non-ASCII letter case told apart in a unique
    // index: the rebuild fails and leaves the file as it was.
    TRawDb raw(path);
    raw.Exec("create table account ( name text )");
    raw.Exec("insert into account values ( 'josé' ), ( 'JOSÉ' )");
    raw.Exec("create unique index account_name_u on account ( upper(name) )");
    ASSERT_EQ(RegisterUnicodeUpper(raw.Get()), SQLITE_OK);
    try {
      RebuildUpperIndexes(raw.Get());
      ADD_FAILURE() << "rebuilt";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode(), DbErrorCode::kUniqueConstraint);
    }
    EXPECT_EQ(raw.UserVersion(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(raw.Get()));
  }
  {
    // The driver logs the failure once and serves the file as it is.
    auto environment = NewEnvironment();
    EXPECT_EQ(Found(*environment, "SMITH"), std::vector<std::string>{"Smith"});
    EXPECT_EQ(Found(*environment, "smith"), std::vector<std::string>{"Smith"});
    EXPECT_EQ(Logged("0 Cannot rebuild the upper() indexes of "), 1);
    EXPECT_EQ(Logged("ORA-00001"), 1);
  }
  {
    TRawDb raw(path);
    raw.Exec("drop table account");
    ASSERT_EQ(RegisterUnicodeUpper(raw.Get()), SQLITE_OK);
    EXPECT_EQ(RebuildUpperIndexes(raw.Get()), TUpperIndexState::Rebuilt);
    EXPECT_EQ(RebuildUpperIndexes(raw.Get()), TUpperIndexState::Current);
    EXPECT_EQ(raw.UserVersion(), UnicodeCaseVersion());
  }
}

TEST(SqliteUpperFiles, NewFilesFollowTheBackendsUpperFromTheStart) {
  const TTestDatabase db = MakeSqliteTestDatabase();
  EXPECT_EQ(TRawDb(PathOf(db)).UserVersion(), UnicodeCaseVersion());
}

}  // namespace
