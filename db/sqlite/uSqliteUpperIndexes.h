#pragma once
// The indexes on upper(...) of an embedded database file, kept in step with
// the backend's upper() (db/sqlite/uSqliteFunctions.h).
//
// An expression index stores the values of the upper() that computed them.
// SQLite's own upper() changes only ASCII letters; the backend's follows
// Unicode. A file whose upper() indexes were built by SQLite's (files made
// before this backend had its own, or by the sqlite3 shell) would miss
// "upper(first_name) = 'JOSÉ'" for a row "José": its indexes are rebuilt.
//
// The file records the case mapping its upper() indexes follow in PRAGMA
// user_version: UnicodeCaseVersion() (common/uKwUnicode.h), or 0 when they
// were built by SQLite's upper(). A value that differs from this build's
// means "rebuild". The database layer uses user_version for nothing else.
//
// Threads: the connection's thread. Several connections and processes may
// run these at once on one file: the rebuild happens under the file's write
// lock, and the version is checked again once the lock is held.

struct sqlite3;

enum class TUpperIndexState {
  Current,   // the file already followed this build's upper()
  Rebuilt,   // its upper() indexes were rebuilt now
  ReadOnly,  // stale, but opened read-only: left as it is
};

// Brings the file's upper() indexes into step, once per file: when the
// recorded version differs, takes the write lock (BEGIN IMMEDIATE, waiting
// up to the connection's busy timeout), reads the version again, REINDEXes
// every index of the main database whose definition calls upper( and
// records the version, all in one transaction. A file opened read-only is
// never written (ReadOnly). db must have the backend's upper() registered
// and no transaction open. Raises EDatabaseError (after rolling back), for
// example ORA-00054 when the write lock stays taken, or ORA-00001 when two
// rows of a unique upper() index differ only in non-ASCII letter case.
TUpperIndexState RebuildUpperIndexes(sqlite3* db);

// Inside the caller's transaction: when the recorded version differs,
// REINDEXes the upper() indexes that exist and records the version. For
// connections that create the upper() indexes themselves (the demo schema):
// indexes created afterwards on the same connection are built with its
// upper() and need nothing more. Registers the backend's upper() on db.
// Raises EDatabaseError.
void RefreshUpperIndexes(sqlite3* db);
