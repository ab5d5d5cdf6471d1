#pragma once
// Whether the database file the embedded driver opened at a path is still
// the file at that path.
//
// SQLite keeps a database's write-ahead log and shared-memory index beside
// the file, by name. When the file is renamed over, removed or moved away
// while connections are open, the old connections go on writing to the old
// file, and a connection opened afresh at the path would apply the old log
// to the new file (a corrupt database, or a restore silently undone). So the
// driver remembers, per path, the device and inode of the first file it
// opened there. Once the path names another file or none, the path is lost
// for good in this driver: every logon, write and commit on it fails with
// ORA-03114, and handles of it are never pooled again and are closed without
// a checkpoint. The driver then rescues what the old file's connections had
// committed (uSqliteFileRescue.h): one of them writes the log into the old
// file, and the log and index left at the path are moved aside, so that
// nothing opened there later applies them. The watch keeps who does that
// rescue, once per lost path.
//
// Threads: every member may be called from any thread; one lock inside.

#include <sys/types.h>

#include <map>
#include <string>

#include "common/uThreadAnnotations.h"

struct sqlite3;

// A file on disk: its device and inode.
struct TSqliteFileId {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const TSqliteFileId&) const = default;
};

class TSqliteFileWatch {
 public:
  TSqliteFileWatch() = default;

  // At logon, before a handle of path is taken from the pool or opened: the
  // file now at path. Raises EDatabaseError ORA-03114 when path is lost, or
  // is lost now because it names another file than the remembered one or
  // none; ORA-12154 when path was never opened by this driver and names no
  // file.
  TSqliteFileId CheckAtLogon(const std::string& path);

  // After a new handle of path was opened and before it first reads: that
  // the handle's file is the one CheckAtLogon saw (one stat), so that a file
  // replaced in between is never read. The first successful call for a
  // path remembers the file. Raises ORA-03114 as CheckAtLogon does; for a
  // path never remembered, ORA-12154 (the file changed while being opened).
  void ConfirmOpened(const std::string& path, TSqliteFileId opened);

  // Before a write statement or a commit on a handle of the file id at path:
  // one stat. Raises ORA-03114 as CheckAtLogon does. A commit checked before
  // the file is renamed over still ends in the old file: nothing orders
  // another process's rename against a commit being written.
  void CheckBeforeWrite(const std::string& path, TSqliteFileId id);

  // Whether a handle of the file id at path may go back to the pool: the
  // path is not lost and still remembered as that file.
  bool MayPool(const std::string& path, TSqliteFileId id) const;

  // A lost path's rescue, claimed by one caller at a time.
  struct TRescue {
    bool Claimed = false;   // the caller does the rescue and must call EndRescue
    TSqliteFileId Old;      // the file the driver had open at the path
    bool Replaced = false;  // another file is at the path (else none)
    bool Reported = false;  // a line about the loss was logged already
  };
  // Claims the rescue of path when it is lost and not rescued yet, and no
  // other caller does it now.
  TRescue ClaimRescue(const std::string& path) EXCLUDES(FLock);
  // Ends a claimed rescue: done, or to be tried again by a later claim;
  // reported when the caller logged a line about the loss.
  void EndRescue(const std::string& path, bool done, bool reported) EXCLUDES(FLock);

 private:
  struct TEntry {
    TSqliteFileId Id;
    bool Lost = false;
    bool Replaced = false;
    bool Rescued = false;
    bool Rescuing = false;
    bool Reported = false;
  };

  // The file at path now; false when it names none.
  static bool StatPath(const std::string& path, TSqliteFileId& id);
  // Compares the file now at path (found, now) and the handle's file with
  // the remembered one; when either differs, marks the path lost and
  // raises. Raises when the path was lost already.
  void Compare(const std::string& path, bool found, TSqliteFileId now, TSqliteFileId handle)
      EXCLUDES(FLock);
  [[noreturn]] static void RaiseLost(const std::string& path);

  // Guarded by FLock
  mutable TMutex FLock;
  std::map<std::string, TEntry> FFiles GUARDED_BY(FLock);
};

// Makes closing the handle write nothing: no checkpoint of the write-ahead
// log into the file, and the log and index files left as they are. For a
// handle whose path is lost.
void DisableCheckpointOnClose(sqlite3* db) noexcept;
