#pragma once
// Opening an embedded database file with the settings every connection of
// this backend uses. Threads: any; the handle belongs to the caller.

#include <functional>
#include <memory>
#include <string>

struct sqlite3;

struct TSqliteCloser {
  void operator()(sqlite3* db) const noexcept;
};
using TSqliteHandle = std::unique_ptr<sqlite3, TSqliteCloser>;

// The account table of an embedded database (see uSqliteAccounts.h).
inline constexpr const char* kAccountTableSql =
    "CREATE TABLE IF NOT EXISTS vorand_account ("
    " user_name TEXT PRIMARY KEY NOT NULL,"
    " salt BLOB NOT NULL,"
    " hash BLOB NOT NULL,"
    " iterations INTEGER NOT NULL,"
    " created TEXT NOT NULL)";

enum class TSqliteOpenMode { Existing, CreateNew };

// Opens the file and prepares the connection: extended result codes, busy
// timeout, WAL journal, synchronous FULL (a committed transaction survives a
// power loss), foreign keys enforced (as Oracle does), no memory mapping,
// and the Oracle compatibility functions (uSqliteFunctions.h). The first read of the file
// happens here, so a file that is not a database fails here.
// Raises EDatabaseError: ORA-12154 when an existing file is asked for and
// there is none (or CreateNew finds one), ORA-01578 for a corrupt file,
// ORA-00054 when the file stays locked past the timeout. beforeFirstRead,
// when set, runs once the file is open and before the connection first
// takes a lock or touches the write-ahead log; what it raises closes the
// handle and passes through.
TSqliteHandle OpenSqliteFile(const std::string& path, TSqliteOpenMode mode, int busyTimeoutMs,
                             const std::function<void()>& beforeFirstRead = {});

// Runs SQL without results; raises EDatabaseError.
void ExecSqlite(sqlite3* db, const char* sql);
