#pragma once
// What the embedded driver does once the database file it had open at a
// path was replaced, removed or moved away (see uSqliteFileWatch.h).
//
// The creates acknowledged just before the swap may live only in the
// write-ahead log, and SQLite finds that log by name: beside the path, where
// whatever file is opened there next would apply it (a foreign file then
// fails its integrity check, an earlier copy of the same database reads as
// malformed). So, through a handle the driver still has on the old file,
// the rescue writes the whole log into the old file, wherever it is now (a
// copy of it is made beside the path when it was removed), then moves the
// "-wal" and "-shm" files left at the path aside under names ending in
// ".replaced-<UTC time>", where nothing takes them for a database's log.
//
// Threads: any; the caller makes sure one rescue of a path runs at a time.

#include <sqlite3.h>

#include <string>

#include "db/sqlite/uSqliteFileWatch.h"

struct TSqliteRescueOutcome {
  // The log is in the old file and moved away from the path. False: nothing
  // was moved (the log could not be written into the old file yet: another
  // connection holds a write transaction or reads an older snapshot); try
  // again later.
  bool Done = false;
  // Where the old file and the moved files are, in words for the log line.
  std::string Where;
};

// db: a handle of the old file old that was at path, with no transaction or
// statement open on it.
TSqliteRescueOutcome RescueLostFile(sqlite3* db, const std::string& path, TSqliteFileId old);
