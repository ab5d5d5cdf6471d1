#pragma once
// The machinery behind TKwLogger: line and timestamp formatting, the file
// writer (TLogOutput), the queue with its writer thread (TLogThread), and the
// purge of old log files. Other code logs through TKwLogger (uKwLogging.h);
// this header is for the logger itself and its tests.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/uKwLogging.h"
#include "common/uThreadAnnotations.h"

inline constexpr std::size_t kLogTimestampLength = 23;

// The clock's time, or the system clock's when clock is nullptr.
inline TLogTime LogNow(TLogClock clock) noexcept {
  return clock ? clock() : std::chrono::system_clock::now();
}

// Writes "yyyy-mm-dd hh:nn:ss.zzz" of t in local time to out (exactly
// kLogTimestampLength characters, no terminator). Any thread; no locks: the
// formatted second is cached per thread.
void FormatLogTimestamp(TLogTime t, char* out) noexcept;

// One line as queued: log time, " | ", type, "|", area cut to kLogAreaWidth
// characters (UTF-8 code points, never split) and padded with spaces, "| ",
// msg. Without the write time and the line end, which the writer adds.
// Control characters in area and msg are escaped: CR, LF and TAB as "\r",
// "\n", "\t", the others (below 0x20, and 0x7F) as "\xNN"; every other byte
// stands as it is.
// FormatLogLineTo replaces the contents of out, reusing its capacity.
// Raise only std::bad_alloc.
void FormatLogLineTo(std::string& out, TLogTime logTime, std::string_view type,
                     std::string_view area, std::string_view msg);
std::string FormatLogLine(TLogTime logTime, std::string_view type, std::string_view area,
                          std::string_view msg);

// The queue holds lines as records in one byte buffer: the line's length as a
// native 32-bit number, then its bytes. One buffer instead of one string per
// line spares callers an allocation and the writer a free per line.
inline constexpr std::size_t kLogRecordHeader = sizeof(std::uint32_t);

// Appends one record for line to records (lines beyond 4 GiB are cut).
void AppendLogRecord(std::string& records, std::string_view line);

// How far a write through a record buffer got: bytes of whole records
// consumed from the front, and the number of those records.
struct TLogWriteResult {
  std::size_t Bytes = 0;
  std::size_t Lines = 0;
};

// "<module>_yyyymmdd_hhnnsszzz.log" of startTime in local time; without
// "_hhnnsszzz" when includeTime is false.
std::string LogFileName(std::string_view moduleName, bool includeTime, TLogTime startTime);

// Deletes the oldest log files of the module in logDir when there are more
// than keepCount + 2 of them ("<module>_*.log"), so that keepCount - 1 remain.
// Age is the key "yyyymmdd" of the last-write date (local), "=", file name,
// compared case-insensitively. Files that cannot be deleted are skipped.
// Returns the number deleted. Never raises.
int PurgeOldLogs(const std::string& logDir, std::string_view moduleName, int keepCount) noexcept;

// The log file: named from its start time, opened for appending once per
// batch and closed again, so that other programs can read it between batches.
// Used by the writer thread only.
class TLogOutput {
 public:
  TLogOutput(std::string moduleName, bool includeTime, std::string logDir, TLogTime startTime);
  ~TLogOutput();
  TLogOutput(const TLogOutput&) = delete;
  TLogOutput& operator=(const TLogOutput&) = delete;

  // Starts a new file when now is on another local date than the start time,
  // then opens (or creates) the current file for appending. False on failure.
  bool OpenLog(TLogTime now) noexcept;
  // Opens the file, writes the line of each record (see AppendLogRecord)
  // behind its write time and " | " with CR LF, and closes it. Returns the
  // records (from the front) wholly written; less than all of them means the
  // disk failed. The write time is taken once per chunk of lines handed to
  // the system together. Raises only std::bad_alloc.
  TLogWriteResult WriteRecords(std::string_view records, TLogClock clock);
  void CloseLog() noexcept;

  const std::string& ModuleName() const noexcept { return FModuleName; }
  const std::string& LogDir() const noexcept { return FLogDir; }

 private:
  bool WriteAll(const std::string& data, std::size_t& written) noexcept;

  // Constant after construction
  const std::string FModuleName;
  const bool FIncludeTime;
  const std::string FLogDir;

  // Writer thread only
  int ofd = -1;
  TLogTime FStartTime;
  std::string FBuffer;                   // one chunk of lines being written
  std::vector<std::size_t> FLineEnds;    // end offset of each line in FBuffer
  std::vector<std::size_t> FRecordEnds;  // end offset of each line's record
};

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
