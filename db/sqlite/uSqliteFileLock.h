#pragma once
// Who else uses an embedded database file: the lock file "<file>-lock" beside
// it, and SQLite's own locks on the file.
//
// A server holds the lock file shared (flock) from its start to its end for
// the embedded database it serves; vorand-backup's restore holds it
// exclusively while it replaces the file. So a restore refuses to run while
// a server serves the file, and a server does not start while a restore
// runs. The lock goes with the process, however it ends.
//
// Threads: a TSqliteFileLock belongs to one owner; the functions may be
// called from any thread.

#include <memory>
#include <string>

#include "common/uKwExcept.h"

// The lock file could not be opened or created.
class ESqliteFileLockError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESqliteFileLockError"; }
};

enum class TSqliteLockMode { Shared, Exclusive };

class TSqliteFileLock {
 public:
  // The lock file of a database file: databasePath + "-lock".
  static std::string LockPathOf(const std::string& databasePath);

  // Opens the lock file of databasePath (creating it, mode 0640, when it
  // is missing) and takes it in mode without waiting. Returns null when
  // another process holds it in a conflicting mode. Raises
  // ESqliteFileLockError when the file cannot be opened or created.
  static std::unique_ptr<TSqliteFileLock> TryAcquire(const std::string& databasePath,
                                                     TSqliteLockMode mode);

  ~TSqliteFileLock();  // releases the lock and closes the file
  TSqliteFileLock(const TSqliteFileLock&) = delete;
  TSqliteFileLock& operator=(const TSqliteFileLock&) = delete;

  const std::string& Path() const { return FPath; }
  // The open lock file (to hand it to another owner).
  int Descriptor() const { return FFd; }

 private:
  TSqliteFileLock(std::string path, int fd) : FPath(std::move(path)), FFd(fd) {}

  std::string FPath;
  int FFd;
};

// Whether another process holds any of SQLite's locks on databasePath: on
// the file itself (a reader or writer in rollback-journal mode, or in a
// transaction) or on its "-shm" index (any open connection in WAL mode).
// Locks of this process are not seen. Raises ESqliteFileLockError when a
// file that exists cannot be opened to ask.
bool SqliteLocksHeldElsewhere(const std::string& databasePath);
