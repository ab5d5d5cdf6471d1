#include "db/sqlite/uSqliteUpperIndexes.h"

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/uKwUnicode.h"
#include "db/sqlite/uSqliteErrors.h"
#include "db/sqlite/uSqliteFile.h"
#include "db/sqlite/uSqliteFunctions.h"

namespace {

std::vector<std::string> Column(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) RaiseSqliteError(db, rc);
  std::vector<std::string> values;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    values.emplace_back(text != nullptr ? text : "");
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) RaiseSqliteError(db, rc);
  return values;
}

int RecordedVersion(sqlite3* db) {
  const std::vector<std::string> rows = Column(db, "PRAGMA main.user_version");
  return rows.empty() ? 0 : std::stoi(rows.front());
}

// A name as an SQL identifier: in double quotes, inner quotes doubled.
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Reindexes and records the version; the caller holds the write lock.
void Reindex(sqlite3* db) {
  // Every index whose definition mentions upper, in any letter case (the
  // connection's LIKE may be case-sensitive, hence lower()). Indexes named
  // "...upper..." are rebuilt too, which costs time but changes nothing.
  const std::vector<std::string> names =
      Column(db,
             "select name from main.sqlite_schema where type = 'index' and sql is not null "
             "and instr(lower(sql), 'upper') > 0 order by name");
  for (const std::string& name : names) {
    ExecSqlite(db, ("REINDEX main." + QuotedName(name)).c_str());
  }
  ExecSqlite(db, ("PRAGMA main.user_version = " + std::to_string(UnicodeCaseVersion())).c_str());
}

}  // namespace

TUpperIndexState RebuildUpperIndexes(sqlite3* db) {
  if (RecordedVersion(db) == UnicodeCaseVersion()) return TUpperIndexState::Current;
  if (sqlite3_db_readonly(db, "main") == 1) return TUpperIndexState::ReadOnly;
  ExecSqlite(db, "BEGIN IMMEDIATE");
  try {
    // Another connection or process may have rebuilt them while this one
    // waited for the lock.
    if (RecordedVersion(db) == UnicodeCaseVersion()) {
      ExecSqlite(db, "COMMIT");
      return TUpperIndexState::Current;
    }
    Reindex(db);
    ExecSqlite(db, "COMMIT");
  } catch (...) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return TUpperIndexState::Rebuilt;
}

void RefreshUpperIndexes(sqlite3* db) {
  const int registered = RegisterUnicodeUpper(db);
  if (registered != SQLITE_OK) RaiseSqliteError(db, registered);
  if (RecordedVersion(db) != UnicodeCaseVersion()) Reindex(db);
}
