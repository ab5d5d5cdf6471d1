#pragma once
// TKwLogger: leveled, tagged lines, formatted on the caller's thread, queued,
// and written to a daily log file by one writer thread.
//
// Thread-safe: log, logenter, logexit and exc may be called from any thread
// and never raise. Lines with a level above LogLevel() are dropped before any
// formatting; so is every line before StartLogging.

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

// The four type tags, exactly 9 characters each.
inline constexpr std::string_view kLogInfo = " INFO    ";
inline constexpr std::string_view kLogError = " ERROR   ";
inline constexpr std::string_view kLogEnter = " >> ENTER";
inline constexpr std::string_view kLogExit = " << EXIT ";

// Process-wide settings of the logging unit.
struct TLogSettings {
  std::string LogDir;          // folder of the log files, no trailing separator
  int LogKeepCount = 30;       // purge threshold
  int DefaultLogLevel = 1;     // or the "loglevel" switch
  bool LogMachineInfo = false; // or the "logmachine" switch
};
TLogSettings& LogSettings();

// Reads the "loglevel" and "logmachine" switches into LogSettings().
void ReadLoggingSwitches(int argc, const char* const* argv);

class TLogThread;
class TLogOutput;

class TKwLogger {
 public:
  TKwLogger(std::string moduleName, bool includeTime);
  ~TKwLogger();  // drains the queue, then stops the writer
  TKwLogger(const TKwLogger&) = delete;
  TKwLogger& operator=(const TKwLogger&) = delete;

  // Creates the folder, the writer, and queues the start-of-log header.
  // Does nothing when already started. Never raises.
  void StartLogging();

  void log(int level, std::string_view msg, std::string_view type = kLogInfo,
           std::string_view area = {}) noexcept;
  void logenter(int level, std::string_view area) noexcept;
  void logexit(int level, std::string_view area) noexcept;
  void exc(const std::exception& e, std::string_view method) noexcept;

  int LogLevel() const noexcept { return FLogLevel.load(std::memory_order_relaxed); }
  void SetLogLevel(int value) noexcept;
  bool LoggingStarted() const noexcept { return FLoggingStarted.load(std::memory_order_acquire); }

  // Writes everything still queued, waiting at most timeoutMs. For an
  // orderly shutdown and for tests.
  void Flush(int timeoutMs = 5000) noexcept;

 private:
  // Constant after construction
  const std::string FModuleName;
  const bool FIncludeTime;

  std::atomic<int> FLogLevel;
  std::atomic<bool> FLoggingStarted{false};
  std::shared_ptr<TLogOutput> FLogOutput;
  std::unique_ptr<TLogThread> FLogThread;
};

// The server logger: one per process, module "VorandLiteServer", created on
// first use with logging not started (every line dropped) until the host's
// preparation calls StartLogging.
TKwLogger& ServerLogger();
