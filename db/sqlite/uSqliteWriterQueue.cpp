#include "db/sqlite/uSqliteWriterQueue.h"

#include <sqlite3.h>

#include "db/sqlite/uSqliteErrors.h"

bool TSqliteWriterQueue::Take(const TFile& file, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TMutexLock lock(FLock);
  TLine& line = FLines[file];
  const auto me = line.emplace(line.end());
  if (me == line.begin()) {
    me->HasTurn = true;
    return true;
  }
  while (!me->HasTurn) {
    if (!me->Woken.WaitUntil(FLock, deadline) && !me->HasTurn) {
      // Not at the front (the front always holds the turn), so leaving
      // changes nobody's turn.
      line.erase(me);
      return false;
    }
  }
  return true;
}

void TSqliteWriterQueue::GiveBack(const TFile& file) {
  TMutexLock lock(FLock);
  const auto found = FLines.find(file);
  if (found == FLines.end() || found->second.empty()) return;
  TLine& line = found->second;
  line.pop_front();
  if (line.empty()) {
    FLines.erase(found);
    return;
  }
  line.front().HasTurn = true;
  line.front().Woken.Signal();
}

std::size_t TSqliteWriterQueue::Writers(const TFile& file) const {
  TMutexLock lock(FLock);
  const auto found = FLines.find(file);
  return found == FLines.end() ? 0 : found->second.size();
}

void TSqliteWriterTurn::Take() {
  if (FHeld) return;
  if (!FQueue.Take(FFile, FTimeout)) {
    // The same error as a file that stays locked past the busy timeout.
    RaiseSqliteError(nullptr, SQLITE_BUSY);
  }
  FHeld = true;
}

void TSqliteWriterTurn::GiveBack() noexcept {
  if (!FHeld) return;
  FHeld = false;
  FQueue.GiveBack(FFile);
}
