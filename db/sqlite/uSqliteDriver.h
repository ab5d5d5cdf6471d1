#pragma once
// The embedded backend: Oracle-dialect SQL run on SQLite database files.
//
// Connect opens (or reuses from a small per-file pool) a connection to the
// file named by TDbLogon::Location, checks the account against the file's
// own account table (db/sqlite/uSqliteAccounts.h) and hands the connection
// to the caller alone. Connections run in WAL mode with a busy timeout;
// each has a cache of prepared statements keyed by the original SQL text.
// The driver's writers to one file take turns in arrival order before they
// begin a transaction (uSqliteWriterQueue.h); readers never wait for them.
// The first connection of the driver to a file brings the file's upper()
// indexes into step with the backend's upper() (uSqliteUpperIndexes.h); a
// file it cannot write is used as it is, with one log line.
// The dialect adaptations are listed in db/sqlite/uSqliteDialect.h and
// db/sqlite/uSqliteFunctions.h.
//
// Threads: the driver is safe for concurrent Connect calls.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "db/uDbDriver.h"

struct TSqliteOptions {
  // How long a statement waits for another connection's write lock (and a
  // writer for its turn) before it fails with ORA-00054.
  int BusyTimeoutMs = 5000;
  // Idle connections kept per database file for reuse.
  int MaxIdleConnections = 16;
  // Prepared statements kept per connection.
  int StatementCacheSize = 64;
  // Receives the driver's log lines: level 0 for what needs an
  // administrator's attention, 1 for information. Called from the thread
  // that connects. Unset: the lines go to standard error.
  std::function<void(int level, const std::string& line)> Log;
};

std::unique_ptr<TDbDriver> NewSqliteDriver(const TSqliteOptions& options = {});

// Sets the SQLite library up for a process whose connections are each used
// by one thread at a time (as the driver hands them out): no per-connection
// mutexes (multi-thread mode instead of serialized) and no memory statistics,
// whose global mutex every allocation of every connection would take. Must
// run before the library is first used (before any connection is opened);
// false when the library was already initialised or refused the settings,
// which leaves its defaults in place.
bool ConfigureSqliteForPooledConnections();

// Pooled connections of every embedded driver that have been idle for
// idleFor give their page caches back (sqlite3_db_release_memory); the next
// use reads the pages again. Any thread.
void ReleaseIdleSqliteMemory(std::chrono::milliseconds idleFor);

// Pooled connections of every embedded driver beyond the keep most recently
// used of each file, idle for idleFor, are closed (their schemas and
// statement caches freed); a later burst opens new ones. Any thread.
void CloseIdleSqliteConnections(std::chrono::milliseconds idleFor, std::size_t keep);
