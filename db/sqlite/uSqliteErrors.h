#pragma once
// The one place where SQLite result codes become the layer's EDatabaseError
// with an Oracle error number. Threads: any (reads the connection's message).

#include <string>

struct sqlite3;

// Raises EDatabaseError for the result code rc of an operation on db (db may
// be null). The message is the Oracle-style text followed by SQLite's own
// message in parentheses; it never contains the statement's SQL.
[[noreturn]] void RaiseSqliteError(sqlite3* db, int rc);

// The Oracle error number for an SQLite extended result code and message.
int OracleCodeForSqlite(int rc, const std::string& message);
