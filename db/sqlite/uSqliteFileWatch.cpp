#include "db/sqlite/uSqliteFileWatch.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <utility>

#include "db/uDbError.h"

bool TSqliteFileWatch::StatPath(const std::string& path, TSqliteFileId& id) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  id = TSqliteFileId{info.st_dev, info.st_ino};
  return true;
}

void TSqliteFileWatch::RaiseLost(const std::string& path) {
  throw EDatabaseError(DbErrorCode::kNotConnected,
                       "not connected to the database: the database file " + path +
                           " was replaced or removed while in use");
}

void TSqliteFileWatch::Compare(const std::string& path, bool found, TSqliteFileId now,
                               TSqliteFileId handle) {
  {
    TMutexLock lock(FLock);
    TEntry& entry = FFiles[path];
    if (entry.Lost) RaiseLost(path);
    if (found && now == entry.Id && handle == entry.Id) return;
    entry.Lost = true;
    entry.Replaced = found && now != entry.Id;
  }
  RaiseLost(path);
}

TSqliteFileId TSqliteFileWatch::CheckAtLogon(const std::string& path) {
  TSqliteFileId now;
  const bool found = StatPath(path, now);
  {
    TMutexLock lock(FLock);
    if (FFiles.count(path) == 0) {
      // Never opened here: a missing file is the plain "not found".
      if (!found) {
        throw EDatabaseError(DbErrorCode::kUnresolvedService, "database file not found: " + path);
      }
      return now;
    }
  }
  Compare(path, found, now, now);
  return now;
}

void TSqliteFileWatch::ConfirmOpened(const std::string& path, TSqliteFileId opened) {
  TSqliteFileId now;
  const bool found = StatPath(path, now);
  {
    TMutexLock lock(FLock);
    if (FFiles.count(path) == 0) {
      if (!found || now != opened) {
        throw EDatabaseError(DbErrorCode::kUnresolvedService,
                             "database file changed while being opened: " + path);
      }
      FFiles[path] = TEntry{opened, false};
      return;
    }
  }
  Compare(path, found, now, opened);
}

void TSqliteFileWatch::CheckBeforeWrite(const std::string& path, TSqliteFileId id) {
  TSqliteFileId now;
  const bool found = StatPath(path, now);
  Compare(path, found, now, id);
}

bool TSqliteFileWatch::MayPool(const std::string& path, TSqliteFileId id) const {
  TMutexLock lock(FLock);
  const auto it = FFiles.find(path);
  return it != FFiles.end() && !it->second.Lost && it->second.Id == id;
}

TSqliteFileWatch::TRescue TSqliteFileWatch::ClaimRescue(const std::string& path) {
  TMutexLock lock(FLock);
  const auto it = FFiles.find(path);
  if (it == FFiles.end()) return {};
  TEntry& entry = it->second;
  if (!entry.Lost || entry.Rescued || entry.Rescuing) return {};
  entry.Rescuing = true;
  return TRescue{true, entry.Id, entry.Replaced, entry.Reported};
}

void TSqliteFileWatch::EndRescue(const std::string& path, bool done, bool reported) {
  TMutexLock lock(FLock);
  TEntry& entry = FFiles[path];
  entry.Rescuing = false;
  entry.Rescued = entry.Rescued || done;
  entry.Reported = entry.Reported || reported;
}

void DisableCheckpointOnClose(sqlite3* db) noexcept {
  if (db != nullptr) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}
