#pragma once
// Turns for the writers of one embedded database file.
//
// SQLite lets one connection write a file at a time; the others retry in its
// busy handler, which sleeps and polls with no notion of who came first, so
// under steady load a writer can lose every race until its busy timeout ends.
// The driver's writers instead take turns here before they begin a write
// transaction: one writer per file at a time, in order of arrival, none
// overtaking another. Readers never take a turn (WAL lets them read while a
// writer writes).
//
// A file is known by device and inode, so that two paths naming one file
// share the turns and a file replaced under its name gets turns of its own.
// The queue belongs to the driver (no process-wide state): writers of other
// drivers or processes still meet in SQLite's busy handler.
//
// Threads: TSqliteWriterQueue is safe for concurrent use. A TSqliteWriterTurn
// belongs to one connection and is used by one thread at a time.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <utility>

#include "common/uThreadAnnotations.h"

class TSqliteWriterQueue {
 public:
  // A database file: (device, inode).
  using TFile = std::pair<dev_t, ino_t>;

  TSqliteWriterQueue() = default;
  TSqliteWriterQueue(const TSqliteWriterQueue&) = delete;
  TSqliteWriterQueue& operator=(const TSqliteWriterQueue&) = delete;
  // Every turn must have been given back.
  ~TSqliteWriterQueue() = default;

  // Queues the caller behind the file's writers that came before it and
  // waits until they have all given back their turns. Returns true with the
  // turn held (the caller must give it back with GiveBack), or false when
  // timeout passed first: the caller then leaves the queue without a turn,
  // and those behind it move up.
  bool Take(const TFile& file, std::chrono::milliseconds timeout) EXCLUDES(FLock);

  // Gives back the turn taken by Take; the next writer in arrival order, if
  // any, gets it.
  void GiveBack(const TFile& file) EXCLUDES(FLock);

  // Writers of the file holding or waiting for a turn (for tests and
  // figures).
  std::size_t Writers(const TFile& file) const EXCLUDES(FLock);

 private:
  // One writer in a file's line.
  struct TWaiter {
    TCondVar Woken;
    bool HasTurn = false;
  };
  // A file's line in arrival order: the front holds the turn, the others
  // wait on their own condition (a turn handed on wakes one thread, not the
  // whole line). The entry goes when the line is empty.
  using TLine = std::list<TWaiter>;

  mutable TMutex FLock;
  std::map<TFile, TLine> FLines GUARDED_BY(FLock);
};

// A connection's turn at one file: taken before the connection begins a
// write transaction, given back once it has ended, however it ends. Giving
// back a turn not held does nothing, so that every end of a transaction may
// call it.
class TSqliteWriterTurn {
 public:
  TSqliteWriterTurn(TSqliteWriterQueue& queue, TSqliteWriterQueue::TFile file,
                    std::chrono::milliseconds timeout)
      : FQueue(queue), FFile(file), FTimeout(timeout) {}
  ~TSqliteWriterTurn() { GiveBack(); }
  TSqliteWriterTurn(const TSqliteWriterTurn&) = delete;
  TSqliteWriterTurn& operator=(const TSqliteWriterTurn&) = delete;

  // Waits for the turn unless it is held already. Raises EDatabaseError
  // ORA-00054 (the error of a file locked past the busy timeout) when the
  // timeout passes first.
  void Take();
  void GiveBack() noexcept;
  bool Held() const noexcept { return FHeld; }

 private:
  TSqliteWriterQueue& FQueue;
  const TSqliteWriterQueue::TFile FFile;
  const std::chrono::milliseconds FTimeout;
  bool FHeld = false;
};
