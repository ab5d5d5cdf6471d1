// Backup and restore of an embedded database file (the work of
// vorand-backup), and the lock file that keeps a restore from replacing the
// file under a server.

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "db/sqlite/uSqliteBackup.h"
#include "db/sqlite/uSqliteFileLock.h"
#include "db/uDbTestBackends.h"
#include "support/uTestFiles.h"

namespace fs = std::filesystem;

namespace {

// A connection of this process, closed with the object.
struct TRawDb {
  sqlite3* Db = nullptr;
  explicit TRawDb(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &Db), SQLITE_OK);
  }
  ~TRawDb() { sqlite3_close(Db); }
  int Exec(const std::string& sql) const {
    return sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  std::string Text(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    std::string text = "<error>";
    if (sqlite3_prepare_v2(Db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      text = value != nullptr ? value : "";
    }
    sqlite3_finalize(stmt);
    return text;
  }
};

// Another process with the database open in WAL mode until the object goes.
class TOtherProcess {
 public:
  explicit TOtherProcess(const std::string& path) {
    int ready[2];
    int done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      while (::read(done[0], &c, 1) > 0) {
      }
      sqlite3_close(db);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    FDone = done[1];
    char c = 0;
    FReady = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~TOtherProcess() {
    if (FDone >= 0) ::close(FDone);
    int status = 0;
    if (FPid > 0) ::waitpid(FPid, &status, 0);
  }
  bool Ready() const { return FReady; }

 private:
  pid_t FPid = -1;
  int FDone = -1;
  bool FReady = false;
};

class SqliteBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = (FDir.Path() / "pos.db").string();
    TRawDb db(FDb);
    ASSERT_EQ(db.Exec("pragma journal_mode = wal; create table t ( n integer );"
                      "insert into t values (1), (2)"),
              SQLITE_OK);
  }
  std::string PathOf(const std::string& name) const { return (FDir.Path() / name).string(); }
  // The names in the folder, one a line.
  std::string Listing() const {
    std::string names;
    for (const auto& entry : fs::directory_iterator(FDir.Path()))
      names += entry.path().filename().string() + "\n";
    return names;
  }

  TScratchDir FDir;
  std::string FDb;
};

TEST_F(SqliteBackup, TheCopyHoldsWhatWasCommittedAndIsNeverOverwritten) {
  TRawDb writer(FDb);
  ASSERT_EQ(writer.Exec("begin immediate; insert into t values (3)"), SQLITE_OK);
  const std::string copy = PathOf("copy.db");
  BackupSqliteFile(FDb, copy, 1000);
  EXPECT_EQ(TRawDb(copy).Text("select group_concat(n) from t"), "1,2") << "uncommitted row copied";
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(writer.Exec("commit"), SQLITE_OK);
  const std::string bytes = ReadFileBytes(copy);
  EXPECT_THROW(BackupSqliteFile(FDb, copy, 1000), ESqliteBackupError);
  EXPECT_TRUE(ReadFileBytes(copy) == bytes);
  EXPECT_EQ(Listing().find(".part-"), std::string::npos) << Listing();
}

TEST_F(SqliteBackup, RestoreIsRefusedWhileTheFileIsInUse) {
  const std::string copy = PathOf("copy.db");
  BackupSqliteFile(FDb, copy, 1000);
  ASSERT_EQ(TRawDb(FDb).Exec("insert into t values (9)"), SQLITE_OK);
  struct TUser {
    const char* Name;
    std::function<std::shared_ptr<void>()> Start;
  };
  const TUser users[] = {
      {"a server holds the lock file",
       [this] {
         return std::shared_ptr<void>(
             TSqliteFileLock::TryAcquire(FDb, TSqliteLockMode::Shared).release(),
             [](void* lock) { delete static_cast<TSqliteFileLock*>(lock); });
       }},
      {"another process has the file open",
       [this] {
         auto other = std::make_shared<TOtherProcess>(FDb);
         EXPECT_TRUE(other->Ready());
         return std::shared_ptr<void>(other);
       }},
  };
  for (const TUser& user : users) {
    SCOPED_TRACE(user.Name);
    const std::shared_ptr<void> holder = user.Start();
    ASSERT_TRUE(holder);
    const std::string before = ReadFileBytes(FDb);
    EXPECT_THROW(RestoreSqliteFile(FDb, copy), ESqliteRestoreRefused);
    EXPECT_TRUE(ReadFileBytes(FDb) == before);
    EXPECT_EQ(Listing().find(".restore-"), std::string::npos) << Listing();
  }
  EXPECT_EQ(TRawDb(FDb).Text("select count(*) from t"), "3");
}

TEST_F(SqliteBackup, RestoreReplacesTheFileAndAnEmptyLogKeepingTheMode) {
  const std::string copy = PathOf("copy.db");
  BackupSqliteFile(FDb, copy, 1000);
  {
    TRawDb db(FDb);
    // A row written into the file, the log emptied but left with its index.
    ASSERT_EQ(db.Exec("pragma wal_autocheckpoint = 0; insert into t values (9);"
                      "pragma wal_checkpoint(truncate)"),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(db.Db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  }
  ASSERT_TRUE(fs::exists(FDb + "-wal"));
  ASSERT_TRUE(fs::exists(FDb + "-shm"));
  fs::permissions(FDb, fs::perms(0640), fs::perm_options::replace);
  RestoreSqliteFile(FDb, copy);
  EXPECT_FALSE(fs::exists(FDb + "-wal"));
  EXPECT_FALSE(fs::exists(FDb + "-shm"));
  EXPECT_EQ(fs::status(FDb).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(TRawDb(FDb).Text("select group_concat(n) from t"), "1,2");
  EXPECT_EQ(TRawDb(FDb).Text("pragma integrity_check"), "ok");
}

// Frames in the log may be committed changes that are in no file yet (a
// server stopped without closing the file, or whose file was replaced): the
// restore refuses, says what to do, and leaves the file and the log as they
// are.
TEST_F(SqliteBackup, RestoreNeverRemovesALogHoldingFrames) {
  const std::string copy = PathOf("copy.db");
  BackupSqliteFile(FDb, copy, 1000);
  {
    TRawDb db(FDb);
    ASSERT_EQ(db.Exec("pragma wal_autocheckpoint = 0; insert into t values (9)"), SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(db.Db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  }
  const std::string fileBytes = ReadFileBytes(FDb);
  const std::string logBytes = ReadFileBytes(FDb + "-wal");
  ASSERT_GT(logBytes.size(), 32u);
  try {
    RestoreSqliteFile(FDb, copy);
    ADD_FAILURE() << "the restore removed a log holding frames";
  } catch (const ESqliteRestoreRefused& e) {
    EXPECT_NE(e.Message().find(FDb + "-wal"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("start and stop the server"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("move it away"), std::string::npos) << e.Message();
  }
  EXPECT_TRUE(ReadFileBytes(FDb) == fileBytes);
  EXPECT_TRUE(ReadFileBytes(FDb + "-wal") == logBytes);
  EXPECT_EQ(Listing().find(".restore-"), std::string::npos) << Listing();
  EXPECT_EQ(TRawDb(FDb).Text("select group_concat(n) from t"), "1,2,9");
}

TEST_F(SqliteBackup, ADamagedBackupIsNotRestored) {
  const std::string copy = PathOf("copy.db");
  BackupSqliteFile(FDb, copy, 1000);
  {
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 + 8);
    file << std::string(200, '\xff');
  }
  std::ofstream(PathOf("garbage.db"), std::ios::binary) << std::string(8192, 'x');
  const std::string before = ReadFileBytes(FDb);
  for (const char* backup : {"copy.db", "garbage.db", "missing.db"}) {
    SCOPED_TRACE(backup);
    EXPECT_THROW(RestoreSqliteFile(FDb, PathOf(backup)), ESqliteBackupError);
    EXPECT_TRUE(ReadFileBytes(FDb) == before);
    EXPECT_EQ(Listing().find(".restore-"), std::string::npos) << Listing();
  }
}

TEST_F(SqliteBackup, TheLockFileIsSharedByServersAndExclusiveForARestore) {
  auto first = TSqliteFileLock::TryAcquire(FDb, TSqliteLockMode::Shared);
  auto second = TSqliteFileLock::TryAcquire(FDb, TSqliteLockMode::Shared);
  EXPECT_TRUE(first && second);
  EXPECT_FALSE(TSqliteFileLock::TryAcquire(FDb, TSqliteLockMode::Exclusive));
  first.reset();
  second.reset();
  auto restore = TSqliteFileLock::TryAcquire(FDb, TSqliteLockMode::Exclusive);
  EXPECT_TRUE(restore);
  EXPECT_FALSE(TSqliteFileLock::TryAcquire(FDb, TSqliteLockMode::Shared));
  EXPECT_EQ(restore->Path(), FDb + "-lock");
  EXPECT_THROW(TSqliteFileLock::TryAcquire(PathOf("no-folder/pos.db"), TSqliteLockMode::Shared),
               ESqliteFileLockError);
}

}  // namespace
