#include "db/sqlite/uSqliteFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// SQLite's lock bytes (its unix VFS): on the database file the pending,
// reserved and shared bytes from 2^30 on; on the "-shm" index the eight
// lock slots from 120 and the "dead man switch" byte after them, which
// every connection in WAL mode holds shared while it is open.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kDatabaseLockBytes = 512;
constexpr off_t kShmFirstLock = 120;
constexpr off_t kShmLockBytes = 9;

std::string ErrnoText() { return std::strerror(errno); }

// Whether another process holds a lock on [start, start + length) of path;
// false when path does not exist.
bool RangeLocked(const std::string& path, off_t start, off_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw ESqliteFileLockError("Cannot open \"" + path + "\" to see who uses it: " + ErrnoText());
  }
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  const int rc = ::fcntl(fd, F_GETLK, &probe);
  const int error = errno;
  ::close(fd);
  if (rc != 0) {
    throw ESqliteFileLockError("Cannot ask for the locks on \"" + path +
                               "\": " + std::strerror(error));
  }
  return probe.l_type != F_UNLCK;
}

}  // namespace

std::string TSqliteFileLock::LockPathOf(const std::string& databasePath) {
  return databasePath + "-lock";
}

std::unique_ptr<TSqliteFileLock> TSqliteFileLock::TryAcquire(const std::string& databasePath,
                                                             TSqliteLockMode mode) {
  std::string path = LockPathOf(databasePath);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (fd < 0) {
    throw ESqliteFileLockError("Cannot open the lock file \"" + path + "\": " + ErrnoText());
  }
  const int operation = (mode == TSqliteLockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    throw ESqliteFileLockError("Cannot lock \"" + path + "\": " + std::strerror(error));
  }
  return std::unique_ptr<TSqliteFileLock>(new TSqliteFileLock(std::move(path), fd));
}

TSqliteFileLock::~TSqliteFileLock() { ::close(FFd); }  // closing releases the flock

bool SqliteLocksHeldElsewhere(const std::string& databasePath) {
  return RangeLocked(databasePath, kPendingByte, kDatabaseLockBytes) ||
         RangeLocked(databasePath + "-shm", kShmFirstLock, kShmLockBytes);
}
