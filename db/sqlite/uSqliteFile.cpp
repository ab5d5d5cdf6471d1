#include "db/sqlite/uSqliteFile.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "db/sqlite/uSqliteErrors.h"
#include "db/sqlite/uSqliteFunctions.h"
#include "db/uDbError.h"

void TSqliteCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void ExecSqlite(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) RaiseSqliteError(db, rc);
}

TSqliteHandle OpenSqliteFile(const std::string& path, TSqliteOpenMode mode, int busyTimeoutMs,
                             const std::function<void()>& beforeFirstRead) {
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (mode == TSqliteOpenMode::Existing && !exists) {
    throw EDatabaseError(DbErrorCode::kUnresolvedService, "database file not found: " + path);
  }
  if (mode == TSqliteOpenMode::CreateNew && exists) {
    throw EDatabaseError(DbErrorCode::kUnresolvedService, "database file already exists: " + path);
  }
  if (exists && !S_ISREG(info.st_mode)) {
    throw EDatabaseError(DbErrorCode::kUnresolvedService, "not a database file: " + path);
  }
  sqlite3* raw = nullptr;
  // NOMUTEX: a connection is used by one thread at a time (the layer's rule),
  // so SQLite's per-connection mutex would only cost time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                    (mode == TSqliteOpenMode::CreateNew ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  TSqliteHandle db(raw);
  if (rc != SQLITE_OK) {
    if ((rc & 0xff) == SQLITE_CANTOPEN) {
      throw EDatabaseError(DbErrorCode::kUnresolvedService,
                           "database file cannot be opened: " + path, rc);
    }
    RaiseSqliteError(db.get(), rc);
  }
  if (beforeFirstRead) beforeFirstRead();
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), busyTimeoutMs);
  // WAL lets readers run while one writer writes; the setting is kept in the
  // file, so this is a no-op after the first connection (and the first read
  // of the file: a corrupt file fails here).
  ExecSqlite(db.get(), "PRAGMA journal_mode = WAL");
  ExecSqlite(db.get(), "PRAGMA synchronous = FULL");
  ExecSqlite(db.get(), "PRAGMA foreign_keys = ON");
  // No memory mapping: while other connections write, the file grows and
  // reading connections map it anew (hundreds of map and unmap calls a
  // second under a mixed load, each an address-space change for every
  // thread of the process). That cost more than the page copies a mapping
  // saves: with one create in ten, about a third more answers per second
  // without it, and read-only loads answer as fast.
  ExecSqlite(db.get(), "PRAGMA mmap_size = 0");
  const int registered = RegisterOracleCompatibility(db.get());
  if (registered != SQLITE_OK) RaiseSqliteError(db.get(), registered);
  return db;
}
