// The embedded driver when its database file is replaced, removed or moved
// away under open connections: the path is lost for good (ORA-03114 for
// logons, writes and commits), level-0 lines say so, every committed change
// is written into the old file (or a copy of it beside the path when it was
// removed), the old log is moved aside, and nothing is written to the file
// now at the path.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/uThreadAnnotations.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "support/uTestFiles.h"

namespace fs = std::filesystem;

namespace {

struct TLogLine {
  int Level;
  std::string Text;
};

class SqliteFileWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = MakeSqliteTestDatabase();
    TSqliteOptions options;
    options.BusyTimeoutMs = 100;
    options.Log = [this](int level, const std::string& line) {
      TMutexLock lock(FLogLock);
      FLog.push_back({level, line});
    };
    FDb.Environment->SetEmbeddedDriver(NewSqliteDriver(options));
    FPath = (FDb.Dir->Path() / FDb.Service).string();
  }
  // The driver's handles close before the scratch folder goes.
  void TearDown() override { FDb.Environment.reset(); }

  std::unique_ptr<TOracleSession> Logon() {
    auto session = std::make_unique<TOracleSession>(*FDb.Environment);
    LogonAsTester(*session, FDb.Service);
    return session;
  }

  // The error code of what run raises, 0 when it raises nothing.
  static int ErrorOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const EDatabaseError& e) {
      return e.ErrorCode();
    }
    return 0;
  }

  static void Exec(TOracleSession& session, const std::string& sql) {
    TOracleQuery query(session);
    query.AddSQL(sql);
    query.Execute();
  }

  std::vector<TLogLine> Lines() {
    TMutexLock lock(FLogLock);
    return FLog;
  }

  // The names in the database's folder starting with the file's name and
  // then suffix ("" when none or several).
  std::string OneNamed(const std::string& suffix) const {
    std::string found;
    int count = 0;
    const std::string prefix = fs::path(FPath).filename().string() + suffix;
    for (const auto& entry : fs::directory_iterator(fs::path(FPath).parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) {
        found = entry.path().string();
        ++count;
      }
    }
    return count == 1 ? found : std::string();
  }

  // One value of a query on a database file opened read-only by SQLite
  // itself ("<error>" when it fails).
  static std::string Text(const std::string& path, const std::string& sql) {
    std::string text = "<error>";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        text = value != nullptr ? value : "";
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return text;
  }

  // Declared first: the driver logs into it until it is gone.
  TMutex FLogLock;
  std::vector<TLogLine> FLog GUARDED_BY(FLogLock);
  TTestDatabase FDb;
  std::string FPath;
};

// Moves a file away and another into its place from inside the next commit
// of any SQLite connection opened while it exists, once armed: after the
// driver's last check of the file, before SQLite writes the transaction
// (where a commit hook runs). SQLite's automatic extensions carry no user data, so the one
// in force is found through Current().
class TRenameInCommit {
 public:
  TRenameInCommit() {
    Current() = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
  }
  // Every connection opened meanwhile must be closed first.
  ~TRenameInCommit() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install));
    Current() = nullptr;
  }
  TRenameInCommit(const TRenameInCommit&) = delete;
  TRenameInCommit& operator=(const TRenameInCommit&) = delete;

  // Moves path to aside, then from to path.
  void Arm(std::string path, std::string aside, std::string from) EXCLUDES(FLock) {
    TMutexLock lock(FLock);
    FPath = std::move(path);
    FAside = std::move(aside);
    FFrom = std::move(from);
  }
  bool Renamed() const EXCLUDES(FLock) {
    TMutexLock lock(FLock);
    return FRenamed;
  }

 private:
  static TRenameInCommit*& Current() {
    static TRenameInCommit* current = nullptr;
    return current;
  }
  static int Install(sqlite3* db, const char** /*error*/, const sqlite3_api_routines* /*api*/) {
    sqlite3_commit_hook(db, &OnCommit, Current());
    return SQLITE_OK;
  }
  static int OnCommit(void* self) {
    static_cast<TRenameInCommit*>(self)->RenameOnce();
    return 0;  // the commit goes on
  }
  void RenameOnce() EXCLUDES(FLock) {
    TMutexLock lock(FLock);
    if (FFrom.empty()) return;
    fs::rename(FPath, FAside);
    fs::rename(FFrom, FPath);
    FFrom.clear();
    FRenamed = true;
  }

  mutable TMutex FLock;
  std::string FPath GUARDED_BY(FLock);
  std::string FAside GUARDED_BY(FLock);
  std::string FFrom GUARDED_BY(FLock);
  bool FRenamed GUARDED_BY(FLock) = false;
};

struct TFileChange {
  const char* Name;
  // Changes what the path names; returns the path whose bytes must stay as
  // they are afterwards ("" for none).
  std::function<std::string(const std::string& path)> Apply;
  // Where the old file is afterwards, after the path: a name, or
  // ".replaced-" for the copy the driver makes of a removed file.
  const char* OldAt;
};

TEST_F(SqliteFileWatch, ThePathIsLostForGood) {
  const TFileChange changes[] = {
      {"renamed over",
       [](const std::string& path) {
         // A sound database with the same account: opened afresh it would
         // accept the logon and the writes.
         const std::string other = path + ".other";
         CreateSqliteDatabase(other);
         TSqliteAccounts(other).CreateAccount(kTestUser, kTestPassword, kMinimumPasswordIterations);
         fs::rename(other, path);
         return path;
       },
       ".replaced-"},
      {"removed",
       [](const std::string& path) {
         fs::remove(path);
         return std::string();
       },
       ".replaced-"},
      {"moved away",
       [](const std::string& path) {
         fs::rename(path, path + ".moved");
         return std::string();
       },
       ".moved"},
  };
  for (const TFileChange& change : changes) {
    SCOPED_TRACE(change.Name);
    TearDown();
    {
      TMutexLock lock(FLogLock);
      FLog.clear();
    }
    SetUp();
    {
      auto setup = Logon();
      Exec(*setup, "create table t ( n integer )");
      Exec(*setup, "insert into t values ( 1 )");
      setup->Commit();  // in the log, not yet in the file
    }                   // its handle is pooled
    auto reader = Logon();
    auto writer = Logon();
    Exec(*writer, "insert into t values ( 2 )");  // a transaction under way

    const std::string kept = change.Apply(FPath);
    const std::string keptBytes = kept.empty() ? std::string() : ReadFileBytes(kept);

    EXPECT_EQ(ErrorOf([&] { Logon(); }), DbErrorCode::kNotConnected);
    EXPECT_EQ(ErrorOf([&] { writer->Commit(); }), DbErrorCode::kNotConnected);
    EXPECT_EQ(ErrorOf([&] { Exec(*reader, "insert into t values ( 3 )"); }),
              DbErrorCode::kNotConnected);
    EXPECT_EQ(ErrorOf([&] { Logon(); }), DbErrorCode::kNotConnected) << "lost for good";
    reader.reset();
    writer.reset();
    EXPECT_EQ(ErrorOf([&] { Logon(); }), DbErrorCode::kNotConnected);

    // A line as soon as the loss is seen (the writer's transaction holds up
    // the rescue then), another once the rescue is done.
    const std::vector<TLogLine> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const TLogLine& line : lines) {
      EXPECT_EQ(line.Level, 0);
      EXPECT_NE(line.Text.find(FPath), std::string::npos) << line.Text;
      EXPECT_NE(line.Text.find("stop the server"), std::string::npos) << line.Text;
      EXPECT_NE(line.Text.find("vorand-backup"), std::string::npos) << line.Text;
    }
    const std::string movedLog = OneNamed("-wal.replaced-");
    ASSERT_FALSE(movedLog.empty());
    EXPECT_NE(lines[1].Text.find(movedLog), std::string::npos) << lines[1].Text;
    EXPECT_FALSE(fs::exists(FPath + "-wal"));
    EXPECT_FALSE(fs::exists(FPath + "-shm"));

    // Every handle closes, and the file now at the path is as it was.
    FDb.Environment.reset();
    if (!kept.empty()) {
      EXPECT_TRUE(ReadFileBytes(kept) == keptBytes);
      EXPECT_EQ(Text(kept, "pragma integrity_check"), "ok");
      EXPECT_TRUE(ReadFileBytes(kept) == keptBytes);
    }
    // The old file (or its copy) holds what was committed, and nothing of
    // the transaction under way.
    const std::string old = OneNamed(change.OldAt);
    ASSERT_FALSE(old.empty()) << change.OldAt;
    EXPECT_NE(lines[1].Text.find(old), std::string::npos) << lines[1].Text;
    EXPECT_EQ(Text(old, "select group_concat(n) from t"), "1");
    EXPECT_EQ(Text(old, "pragma integrity_check"), "ok");
    for (const auto& entry : fs::directory_iterator(fs::path(FPath).parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".replaced-") != std::string::npos || name.find(".moved") != std::string::npos)
        fs::remove(entry.path());
    }
  }
}

// A commit whose check of the file came just before the file was renamed
// over: nothing orders another process's rename against a commit being
// written, so it ends in the old file's log (and succeeds). The path is lost
// from the next write or logon; the commit is then written into the old
// file, the log it was in is moved aside, and the file now at the path is
// left as it was and reads sound.
TEST_F(SqliteFileWatch, ACommitUnderWayWhenTheFileIsReplacedEndsInTheOldFile) {
  TRenameInCommit renameInCommit;  // before the driver opens any handle
  {
    auto setup = Logon();
    Exec(*setup, "create table t ( n integer )");
    Exec(*setup, "insert into t values ( 1 )");
    setup->Commit();
  }
  const std::string other = FPath + ".other";
  CreateSqliteDatabase(other);
  TSqliteAccounts(other).CreateAccount(kTestUser, kTestPassword, kMinimumPasswordIterations);
  const std::string otherBytes = ReadFileBytes(other);
  auto writer = Logon();
  Exec(*writer, "insert into t values ( 2 )");

  const std::string aside = FPath + ".old";
  renameInCommit.Arm(FPath, aside, other);
  EXPECT_EQ(ErrorOf([&] { writer->Commit(); }), 0);
  EXPECT_TRUE(renameInCommit.Renamed());
  {
    // The session reads on in the old file, which holds the commit.
    TOracleQuery read(*writer);
    read.AddSQL("select count(*) from t");
    read.Execute();
    EXPECT_EQ(read.FieldAsString(0), "2");
  }
  EXPECT_EQ(ErrorOf([&] { Exec(*writer, "insert into t values ( 3 )"); }),
            DbErrorCode::kNotConnected);
  EXPECT_EQ(ErrorOf([&] { Logon(); }), DbErrorCode::kNotConnected);
  writer.reset();
  EXPECT_EQ(ErrorOf([&] { Logon(); }), DbErrorCode::kNotConnected);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].Text.find(aside), std::string::npos) << Lines()[0].Text;
  EXPECT_FALSE(OneNamed("-wal.replaced-").empty());
  EXPECT_FALSE(fs::exists(FPath + "-wal"));

  // Every handle closes (before the hook goes). The old file holds every
  // commit; the file now at the path is as it was, and sound.
  FDb.Environment.reset();
  EXPECT_EQ(Text(aside, "select group_concat(n) from t"), "1,2");
  EXPECT_EQ(Text(aside, "pragma integrity_check"), "ok");
  EXPECT_TRUE(ReadFileBytes(FPath) == otherBytes);
  EXPECT_EQ(Text(FPath, "pragma integrity_check"), "ok");
  EXPECT_TRUE(ReadFileBytes(FPath) == otherBytes);
}

TEST_F(SqliteFileWatch, AMissingFileNeverOpenedIsNotFound) {
  EXPECT_EQ(ErrorOf([&] {
              TOracleSession session(*FDb.Environment);
              LogonAsTester(session, "missing.db");
            }),
            DbErrorCode::kUnresolvedService);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(SqliteFileWatch, AnUntouchedFileKeepsServing) {
  for (int i = 0; i < 3; ++i) {
    auto session = Logon();
    if (i == 0) Exec(*session, "create table t ( n integer )");
    Exec(*session, "insert into t values ( 1 )");
    session->Commit();
  }
  auto session = Logon();
  TOracleQuery read(*session);
  read.AddSQL("select count(*) from t");
  read.Execute();
  EXPECT_EQ(read.FieldAsString(0), "3");
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
