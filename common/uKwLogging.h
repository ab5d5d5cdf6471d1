#pragma once
// TKwLogger: leveled, tagged lines, formatted on the caller's thread, queued,
// and written to a daily log file by one writer thread.
//
// Thread-safe: log, logenter, logexit and exc may be called from any thread
// and never raise. Lines with a level above LogLevel() are dropped before any
// formatting; so is every line before StartLogging.
//
// Line on disk: write time, " | ", log time, " | ", tag, "|", area (cut or
// padded to 50 characters), "| ", message, CR LF. Control characters in the
// area and message are escaped ("\r", "\n", "\t", "\xNN"; C1 controls such
// as U+0085, and U+2028 and U+2029, as "\uNNNN"), so only the writer's CR LF
// ends a line, for readers that split on Unicode line ends too. Both times are local
// "yyyy-mm-dd hh:nn:ss.zzz". Files: <module>_yyyymmdd_hhnnsszzz.log in
// the logger's LogDir; a new file at every start and at the first write
// after midnight. The folder is made 0750 and the files 0640 (before the
// umask): level 9 lines carry customer data and SQL.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/uThreadAnnotations.h"

// The four type tags, exactly 9 characters each.
inline constexpr std::string_view kLogInfo = " INFO    ";
inline constexpr std::string_view kLogError = " ERROR   ";
inline constexpr std::string_view kLogEnter = " >> ENTER";
inline constexpr std::string_view kLogExit = " << EXIT ";

// Width of the area column.
inline constexpr std::size_t kLogAreaWidth = 50;

// A logger's settings. main reads the switches into them (ReadLoggingSwitches)
// and hands them to the logger; the host's preparation sets the folder before
// StartLogging.
struct TLogSettings {
  std::string LogDir;           // folder of the log files, no trailing separator
  int LogKeepCount = 30;        // purge threshold: more than LogKeepCount + 2 files
                                // of the module leave LogKeepCount - 1 behind
  int DefaultLogLevel = 1;      // or the "loglevel" switch
  bool LogMachineInfo = false;  // or the "logmachine" switch
};

// Reads the "loglevel" and "logmachine" switches (-loglevel=9, /LOGLEVEL:9)
// into settings. "loglevel" with a non-empty value that is not an integer
// gives -1; "logmachine" is on when its value starts with 1, T or Y (any case).
// main calls it once, before the logger is handed its settings.
void ReadLoggingSwitches(int argc, const char* const* argv, TLogSettings& settings);

// The wall clock that stamps lines and names files. Tests pass a fake one;
// nullptr means the system clock. Must be callable from any thread.
using TLogTime = std::chrono::system_clock::time_point;
using TLogClock = TLogTime (*)();

class TLogThread;
class TLogOutput;

// The state of the logger's queue, for the admin metrics.
struct TLogQueueStats {
  std::uint64_t Depth = 0;    // lines waiting for the writer
  std::uint64_t Dropped = 0;  // lines lost since the start
};

// Where a logger started with StartLogging(sink) puts its lines instead of
// the log files: each line as queued (log time, tag, area, message; no write
// time, no line end), on the calling thread, in call order per thread. Write
// must be safe for concurrent callers and must not raise.
class TLogSink {
 public:
  virtual ~TLogSink() = default;
  virtual void Write(std::string_view line) noexcept = 0;
};

// A sink that keeps every line in memory, for tests that read what was logged.
class TMemoryLogSink : public TLogSink {
 public:
  void Write(std::string_view line) noexcept override;
  // A copy of the lines written so far.
  std::vector<std::string> Lines() const;

 private:
  mutable TMutex FLock;
  std::vector<std::string> FLines GUARDED_BY(FLock);
};

class TKwLogger {
 public:
  // Takes settings.DefaultLogLevel as the level. Starts nothing.
  TKwLogger(std::string moduleName, bool includeTime, TLogClock clock = nullptr,
            TLogSettings settings = {});
  // Stops accepting lines, writes what is still queued (giving up after a few
  // attempts when the disk keeps failing), then joins the writer. No other
  // thread may still be calling the logger.
  ~TKwLogger();
  TKwLogger(const TKwLogger&) = delete;
  TKwLogger& operator=(const TKwLogger&) = delete;

  // Replaces the settings (the level too, without a line) before
  // StartLogging; main applies the switches to the server logger with it.
  void ApplySettings(const TLogSettings& settings) EXCLUDES(FStartLock);
  // The folder of the log files; set by the host's preparation before
  // StartLogging (no effect afterwards).
  void SetLogDir(std::string dir) EXCLUDES(FStartLock);
  std::string LogDir() const EXCLUDES(FStartLock);

  // Creates the folder LogDir() (one level), the writer, and queues
  // the start-of-log header. Does nothing when already started. Never raises.
  void StartLogging();
  // Starts logging into sink instead of files (no folder, no writer thread,
  // no start-of-log header). Does nothing when already started.
  void StartLogging(std::shared_ptr<TLogSink> sink);

  // Formats and queues one line when level <= LogLevel() (and LogLevel() is
  // not -1). Any thread; never raises; never waits for the disk.
  void log(int level, std::string_view msg, std::string_view type = kLogInfo,
           std::string_view area = {}) noexcept;
  // "BEGIN" with kLogEnter / "END" with kLogExit, at that level and area.
  void logenter(int level, std::string_view area) noexcept;
  void logexit(int level, std::string_view area) noexcept;
  // Level 0, kLogError, empty area: "<class> in <method>: <message>", or the
  // class name alone when method is empty.
  void exc(const std::exception& e, std::string_view method) noexcept;

  int LogLevel() const noexcept { return FLogLevel.load(std::memory_order_relaxed); }
  // Stores the level; a value other than 0 then logs "LogLevel set to <value>"
  // at level 0 (so it is written under the new level unless that is -1).
  void SetLogLevel(int value) noexcept;
  bool LoggingStarted() const noexcept { return FLoggingStarted.load(std::memory_order_acquire); }

  // Waits until every line queued before the call is written (or dropped),
  // at most timeoutMs; gives up at once when the log folder does not exist.
  // True when everything was handled (also when logging has not started).
  // For an orderly shutdown and for tests.
  bool Flush(int timeoutMs = 5000) noexcept;

  // The queue's depth and the lines dropped so far; zeros before logging to
  // files has started or when logging into a sink. Any thread.
  TLogQueueStats QueueStats() const noexcept;

  // Old log files are purged only from this call on: the host calls it once
  // its start has succeeded, so that a service that fails to start again and
  // again (each start with a file of its own) never pushes the logs of the
  // days before out of the folder. Before or after StartLogging; idempotent.
  void EnablePurge() noexcept;

 private:
  void WriteStartHeader(bool machineInfo) noexcept;  // uKwLogging_Header.cpp
  void WriteMachineBlock();                          // raises on a failed query

  // Constant after construction
  const std::string FModuleName;
  const bool FIncludeTime;
  const TLogClock FClock;

  std::atomic<int> FLogLevel;
  // Set (release) by StartLogging after FLogOutput and FLogThread exist; log()
  // reads them only after seeing it (acquire). Cleared by the destructor.
  std::atomic<bool> FLoggingStarted{false};
  mutable TMutex FStartLock;  // serialises StartLogging, EnablePurge and the destructor
  bool FPurgeEnabled GUARDED_BY(FStartLock) = false;
  TLogSettings FSettings GUARDED_BY(FStartLock);
  std::shared_ptr<TLogOutput> FLogOutput;
  std::unique_ptr<TLogThread> FLogThread;
  std::shared_ptr<TLogSink> FSink;  // instead of FLogThread, when set
};

// The server logger: one per process, module "VorandLiteServer", created on
// first use with logging not started (every line dropped) until the host's
// preparation sets its LogDir and calls StartLogging. It lives until
// the process ends; its destructor (at normal exit) writes the lines still
// queued.
TKwLogger& ServerLogger();
