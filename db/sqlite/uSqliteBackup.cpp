#include "db/sqlite/uSqliteBackup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "db/sqlite/uSqliteFileLock.h"

namespace {

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

[[noreturn]] void Fail(const std::string& what) {
  throw ESqliteBackupError(what + ": " + std::strerror(errno));
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// A connection, closed with the object.
struct TConnection {
  sqlite3* Db = nullptr;
  TConnection(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &Db, flags, nullptr) != SQLITE_OK) {
      const std::string message = Db != nullptr ? sqlite3_errmsg(Db) : "out of memory";
      sqlite3_close(Db);
      throw ESqliteBackupError("Cannot open \"" + path + "\": " + message);
    }
  }
  ~TConnection() { sqlite3_close(Db); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;
};

// A temporary file beside a target, removed (with what SQLite put beside
// it) unless it was moved into place.
class TTemporaryFile {
 public:
  TTemporaryFile(const std::string& target, const char* purpose)
      : FPath(target + "." + purpose + "-" + std::to_string(::getpid())) {
    const int fd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail("Cannot create \"" + FPath + "\"");
    ::close(fd);
    FOwned = true;
  }
  ~TTemporaryFile() {
    if (!FOwned) return;
    ::unlink(FPath.c_str());
    RemoveSideFiles(FPath);
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const std::string& Path() const { return FPath; }
  void Release() { FOwned = false; }

  static void RemoveSideFiles(const std::string& path) {
    for (const char* suffix : kSideFiles) {
      const std::string side = path + suffix;
      if (::unlink(side.c_str()) != 0 && errno != ENOENT) Fail("Cannot remove \"" + side + "\"");
    }
  }

 private:
  std::string FPath;
  bool FOwned = false;
};

void SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open \"" + path + "\" to sync it");
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  if (rc != 0) Fail("Cannot sync \"" + path + "\"");
}

// SQLite's integrity check of the file at path, which is then closed; its
// write-ahead log (none is expected) is folded in and removed on the way.
void CheckDatabase(const std::string& path, const std::string& shownAs) {
  {
    TConnection db(path, SQLITE_OPEN_READWRITE);
    sqlite3_stmt* stmt = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(db.Db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!verdict.empty()) verdict += "; ";
        verdict += text != nullptr ? text : "";
      }
    }
    const int rc = sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
      throw ESqliteBackupError(shownAs + " is not a sound database: " + sqlite3_errmsg(db.Db));
    }
    if (verdict != "ok") {
      throw ESqliteBackupError(shownAs + " fails the integrity check: " + verdict.substr(0, 300));
    }
  }
  TTemporaryFile::RemoveSideFiles(path);
}

// Moves from to to, which must not exist (never replaced).
void RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) Fail("Cannot move the copy to \"" + to + "\"");
  // A file system without the flag: a link fails as well when to exists.
  if (::link(from.c_str(), to.c_str()) != 0) Fail("Cannot move the copy to \"" + to + "\"");
  ::unlink(from.c_str());
}

void RefuseWhileInUse(const std::string& database) {
  if (SqliteLocksHeldElsewhere(database)) {
    throw ESqliteRestoreRefused("Another process has " + database +
                                " open (it holds SQLite's locks on it): stop it first");
  }
}

// A write-ahead log that holds frames may hold committed changes that are
// in no database file yet (a server that stopped without closing it, or one
// whose file was replaced): it is never removed.
void RefuseWithLoggedChanges(const std::string& database) {
  constexpr off_t kWalHeaderBytes = 32;
  const std::string wal = database + "-wal";
  struct stat info {};
  if (::stat(wal.c_str(), &info) != 0 || info.st_size <= kWalHeaderBytes) return;
  throw ESqliteRestoreRefused(
      wal + " holds " + std::to_string(info.st_size) +
      " bytes of changes that may be in no database file yet, and a restore would remove it. If "
      "it belongs to " +
      database +
      " (a server stopped without closing it), start and stop the server once, which writes it "
      "into the file, then restore again. If it belongs to another file (" +
      database + " was replaced by hand), move it away beside that file, then restore again.");
}

void CopyBytes(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("Cannot open \"" + from + "\"");
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    Fail("Cannot open \"" + to + "\"");
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  const int error = errno;
  ok = ok && ::fsync(out) == 0;
  ::close(in);
  ::close(out);
  if (!ok) {
    errno = error;
    Fail("Cannot copy \"" + from + "\" to \"" + to + "\"");
  }
}

// Gives path the owner and mode of model, or mode 0600 when there is none.
void TakeOwnerAndMode(const std::string& path, const std::string& model) {
  struct stat info {};
  if (::stat(model.c_str(), &info) != 0) {
    if (errno != ENOENT) Fail("Cannot read \"" + model + "\"");
    if (::chmod(path.c_str(), 0600) != 0) Fail("Cannot set the mode of \"" + path + "\"");
    return;
  }
  struct stat own {};
  if (::stat(path.c_str(), &own) != 0) Fail("Cannot read \"" + path + "\"");
  if ((own.st_uid != info.st_uid || own.st_gid != info.st_gid) &&
      ::chown(path.c_str(), info.st_uid, info.st_gid) != 0) {
    Fail("Cannot give \"" + path + "\" the owner of \"" + model + "\"");
  }
  if (::chmod(path.c_str(), info.st_mode & 07777) != 0) {
    Fail("Cannot set the mode of \"" + path + "\"");
  }
}

}  // namespace

void BackupSqliteFile(const std::string& database, const std::string& copy, int busyTimeoutMs) {
  struct stat info {};
  if (::stat(database.c_str(), &info) != 0) Fail("Cannot read \"" + database + "\"");
  if (!S_ISREG(info.st_mode)) throw ESqliteBackupError(database + " is not a database file");
  if (::access(copy.c_str(), F_OK) == 0) {
    throw ESqliteBackupError(copy + " exists already; it is not overwritten");
  }
  TTemporaryFile part(copy, "part");
  {
    // Read-only: the backup never checkpoints or otherwise writes the
    // server's file.
    TConnection source(database, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(source.Db, busyTimeoutMs);
    TConnection target(part.Path(), SQLITE_OPEN_READWRITE);
    sqlite3_backup* backup = sqlite3_backup_init(target.Db, "main", source.Db, "main");
    if (backup == nullptr) {
      throw ESqliteBackupError("Cannot start the backup: " +
                               std::string(sqlite3_errmsg(target.Db)));
    }
    // All pages in one step: one read transaction, one consistent state.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
    int rc;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      throw ESqliteBackupError("The backup of " + database + " failed: " + sqlite3_errstr(rc));
    }
  }
  CheckDatabase(part.Path(), "The copy");
  SyncPath(part.Path(), O_RDONLY);
  RenameWithoutReplacing(part.Path(), copy);
  part.Release();
  SyncPath(FolderOf(copy), O_RDONLY | O_DIRECTORY);
}

void RestoreSqliteFile(const std::string& database, const std::string& backup) {
  const std::unique_ptr<TSqliteFileLock> lock =
      TSqliteFileLock::TryAcquire(database, TSqliteLockMode::Exclusive);
  if (!lock) {
    throw ESqliteRestoreRefused("A server serves " + database + " (it holds " +
                                TSqliteFileLock::LockPathOf(database) + "): stop it first");
  }
  RefuseWhileInUse(database);
  RefuseWithLoggedChanges(database);
  struct stat info {};
  if (::stat(backup.c_str(), &info) != 0) Fail("Cannot read \"" + backup + "\"");
  if (!S_ISREG(info.st_mode)) throw ESqliteBackupError(backup + " is not a database file");
  TTemporaryFile part(database, "restore");
  CopyBytes(backup, part.Path());
  CheckDatabase(part.Path(), backup);
  TakeOwnerAndMode(part.Path(), database);
  SyncPath(part.Path(), O_RDONLY);
  // Once more, just before the swap; the lock keeps servers from starting.
  RefuseWhileInUse(database);
  RefuseWithLoggedChanges(database);
  // The old log first: a new file beside the old log would read as corrupt.
  TTemporaryFile::RemoveSideFiles(database);
  if (::rename(part.Path().c_str(), database.c_str()) != 0) {
    Fail("Cannot move the restored copy to \"" + database + "\"");
  }
  part.Release();
  SyncPath(FolderOf(database), O_RDONLY | O_DIRECTORY);
}
