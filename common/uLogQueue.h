#pragma once
// The log queue and its one writer thread behind TKwLogger: callers append
// formatted lines (uLogLineFormat.h), the writer hands them to the log file
// (uLogFileWriter.h) and purges old files (uLogPurge.h). Other code logs
// through TKwLogger (uKwLogging.h); this header is for the logger itself and
// its tests.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/uKwLogging.h"
#include "common/uLogFileWriter.h"
#include "common/uThreadAnnotations.h"

// The queue and its one writer thread. Callers append under FCS and never
// touch the disk; the writer swaps the queue out, writes it outside the lock,
// backs off (100 ms doubling to 2 s) while the disk fails, keeping the lines,
// and, once EnablePurge has been called, purges old files at most once a
// minute.
class TLogThread {
 public:
  // Starts the writer thread, which sleeps until the first line arrives.
  TLogThread(std::shared_ptr<TLogOutput> output, TLogClock clock, int keepCount);
  // Stop().
  ~TLogThread();
  TLogThread(const TLogThread&) = delete;
  TLogThread& operator=(const TLogThread&) = delete;

  // Appends one formatted line and wakes the writer. Any thread; never raises
  // (a line that cannot be stored is dropped).
  void Enqueue(std::string_view line) noexcept EXCLUDES(FCS);

  // Waits until every line enqueued before the call is written or dropped, or
  // the timeout has passed, or the writer has tried them and failed because
  // the log folder does not exist (waiting cannot help then; the lines stay
  // held). True when all were handled. Any thread.
  bool Flush(std::chrono::milliseconds timeout) noexcept EXCLUDES(FCS);

  // Writes what is queued (a few attempts when the disk fails; the rest is
  // dropped), then joins the writer. Idempotent. Not from the writer itself.
  void Stop() noexcept EXCLUDES(FCS);

  // Old files are purged only from this call on (at once, then at most once
  // a minute). Any thread; idempotent.
  void EnablePurge() noexcept EXCLUDES(FCS);

  // Lines enqueued but not yet written or dropped, and lines dropped since
  // the start (memory, a disk failing for long, a stop on a failing disk).
  // Any thread; takes the queue lock briefly.
  TLogQueueStats QueueStats() const noexcept EXCLUDES(FCS);

  // Bytes of lines held while the disk fails; beyond this the oldest lines
  // are dropped and a note with their count is written once the disk works.
  static constexpr std::size_t kMaxHeldBytes = 64u << 20;

 private:
  void Execute() noexcept EXCLUDES(FCS);
  void PurgeIfDue(bool enabled) noexcept;

  // Constant after construction
  const std::shared_ptr<TLogOutput> FLogOutput;
  const TLogClock FClock;
  const int FKeepCount;

  mutable TMutex FCS;
  TCondVar FWake;                                   // writer: queue not empty, or stopping
  TCondVar FHandled;                                // Flush: FHandledCount moved on
  std::string FQueue GUARDED_BY(FCS);               // records, see AppendLogRecord
  std::uint64_t FQueuedCount GUARDED_BY(FCS) = 0;   // lines ever enqueued
  std::uint64_t FHandledCount GUARDED_BY(FCS) = 0;  // lines written or dropped
  bool FStopping GUARDED_BY(FCS) = false;
  bool FWriterDone GUARDED_BY(FCS) = false;
  bool FFolderMissing GUARDED_BY(FCS) = false;   // the last write failed: no log folder
  std::uint64_t FPassCount GUARDED_BY(FCS) = 0;  // writer passes finished
  bool FPurgeEnabled GUARDED_BY(FCS) = false;
  bool FPurgeRequested GUARDED_BY(FCS) = false;  // wakes the writer for the first purge

  // Writer thread only
  std::chrono::steady_clock::time_point FLastPurge{};
  bool FPurged = false;
  std::uint64_t FDroppedLines = 0;  // dropped while the disk failed, not yet noted
  // Any thread: every line ever dropped (written by the writer and Enqueue).
  std::atomic<std::uint64_t> FDroppedTotal{0};

  TMutex FJoinLock;     // serialises Stop
  std::thread FThread;  // last: started when everything above exists
};
