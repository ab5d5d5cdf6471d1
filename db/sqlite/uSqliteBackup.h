#pragma once
// Backing up an embedded database file while a server uses it, and putting
// a backup back while nothing does (the work of the vorand-backup tool).
//
// A backup is a consistent copy through SQLite's online backup, taken in one
// read transaction: it holds every transaction committed before it began and
// nothing of any later one, while writers go on. A restore replaces the file
// only when no server holds its lock file and no process holds SQLite's
// locks on it (uSqliteFileLock.h), and removes the old write-ahead log and
// index with it, which would otherwise be applied to the restored file; a
// log that holds frames (changes perhaps in no file yet) is never removed:
// the restore is refused then.
//
// Both write a temporary file beside the target, check it with SQLite's
// integrity check, sync it and rename it into place, so that the target is
// either the old file or the complete new one, whatever happens.
//
// Threads: any; the functions share nothing.

#include <string>

#include "common/uKwExcept.h"

// A backup or restore that failed: the message says why. Nothing was
// changed but, at most, a temporary file that is removed again.
class ESqliteBackupError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESqliteBackupError"; }
};

// A restore refused because a server or another process uses the file.
class ESqliteRestoreRefused : public ESqliteBackupError {
 public:
  using ESqliteBackupError::ESqliteBackupError;
  const char* ClassName() const noexcept override { return "ESqliteRestoreRefused"; }
};

// Writes a consistent copy of database to copy, mode 0600. Raises
// ESqliteBackupError when copy exists already (it is never overwritten),
// when database cannot be read, or when the copy fails its check; the
// database itself is only read.
void BackupSqliteFile(const std::string& database, const std::string& copy, int busyTimeoutMs);

// Replaces database by a checked copy of backup, keeping database's owner
// and mode (0600 for a new file); removes database's old "-wal", "-shm" and
// "-journal" files; syncs the folder. Raises ESqliteRestoreRefused while a
// server holds the lock file or a process holds SQLite's locks on database,
// or when database's "-wal" holds frames (nothing is changed then); ESqliteBackupError when backup
// is not a sound database or a file cannot be written.
void RestoreSqliteFile(const std::string& database, const std::string& backup);
