#include "common/uKwLogging.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "common/uKwCommon.h"
#include "common/uKwExcept.h"
#include "common/uLogLineFormat.h"
#include "common/uLogQueue.h"

namespace {

// A caller's line buffer larger than this (after one huge message) is freed.
constexpr std::size_t kMaxKeptLineCapacity = 64 * 1024;

// The text as a whole decimal integer (optional sign), or -1.
int LevelOrMinusOne(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
  return value;
}

}  // namespace

void ReadLoggingSwitches(int argc, const char* const* argv, TLogSettings& settings) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  const std::string level = FindSwitchValue(args, "loglevel");
  if (!TrimBlanks(level).empty()) settings.DefaultLogLevel = LevelOrMinusOne(TrimBlanks(level));
  const std::string machine = FindSwitchValue(args, "logmachine");
  if (!machine.empty()) {
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(machine[0])));
    settings.LogMachineInfo = first == '1' || first == 'T' || first == 'Y';
  }
}

TKwLogger::TKwLogger(std::string moduleName, bool includeTime, TLogClock clock,
                     TLogSettings settings)
    : FModuleName(std::move(moduleName)),
      FIncludeTime(includeTime),
      FClock(clock),
      FLogLevel(settings.DefaultLogLevel),
      FSettings(std::move(settings)) {}

void TKwLogger::ApplySettings(const TLogSettings& settings) {
  TMutexLock lock(FStartLock);
  FSettings = settings;
  FLogLevel.store(settings.DefaultLogLevel, std::memory_order_relaxed);
}

void TKwLogger::SetLogDir(std::string dir) {
  TMutexLock lock(FStartLock);
  FSettings.LogDir = std::move(dir);
}

std::string TKwLogger::LogDir() const {
  TMutexLock lock(FStartLock);
  return FSettings.LogDir;
}

TKwLogger::~TKwLogger() {
  TMutexLock lock(FStartLock);
  FLoggingStarted.store(false, std::memory_order_release);
  if (FLogThread) FLogThread->Stop();  // writes what is still queued
}

void TKwLogger::StartLogging() {
  try {
    bool machineInfo = false;
    {
      TMutexLock lock(FStartLock);
      if (FLogThread) return;
      const TLogSettings settings = FSettings;
      machineInfo = settings.LogMachineInfo;
      // One level only; when it fails, opening the file fails in the writer,
      // which keeps the lines and tries again later.
      // Owner and group only, like the files (see TLogOutput::OpenLog).
      if (!settings.LogDir.empty()) ::mkdir(settings.LogDir.c_str(), 0750);
      FLogOutput =
          std::make_shared<TLogOutput>(FModuleName, FIncludeTime, settings.LogDir, LogNow(FClock));
      FLogThread = std::make_unique<TLogThread>(FLogOutput, FClock, settings.LogKeepCount);
      if (FPurgeEnabled) FLogThread->EnablePurge();
      FLoggingStarted.store(true, std::memory_order_release);
    }
    WriteStartHeader(machineInfo);
  } catch (...) {
    // Logging must never stop the program from starting.
  }
}

void TKwLogger::StartLogging(std::shared_ptr<TLogSink> sink) {
  TMutexLock lock(FStartLock);
  if (FLogThread || FSink || !sink) return;
  FSink = std::move(sink);
  FLoggingStarted.store(true, std::memory_order_release);
}

void TMemoryLogSink::Write(std::string_view line) noexcept {
  try {
    TMutexLock lock(FLock);
    FLines.emplace_back(line);
  } catch (...) {
    // A sink never raises; a line that cannot be kept is lost.
  }
}

std::vector<std::string> TMemoryLogSink::Lines() const {
  TMutexLock lock(FLock);
  return FLines;
}

void TKwLogger::log(int level, std::string_view msg, std::string_view type,
                    std::string_view area) noexcept {
  const int current = FLogLevel.load(std::memory_order_relaxed);
  if (level > current || current < 0 || !FLoggingStarted.load(std::memory_order_acquire)) return;
  try {
    // Each thread formats into a buffer of its own, which keeps its capacity:
    // no allocation per line on the caller's side.
    thread_local std::string line;
    FormatLogLineTo(line, LogNow(FClock), type, area, msg);
    if (FSink)
      FSink->Write(line);
    else
      FLogThread->Enqueue(line);
    if (line.capacity() > kMaxKeptLineCapacity) std::string().swap(line);
  } catch (...) {
    // Logging can never break a caller.
  }
}

void TKwLogger::logenter(int level, std::string_view area) noexcept {
  log(level, "BEGIN", kLogEnter, area);
}

void TKwLogger::logexit(int level, std::string_view area) noexcept {
  log(level, "END", kLogExit, area);
}

void TKwLogger::exc(const std::exception& e, std::string_view method) noexcept {
  if (LogLevel() < 0 || !LoggingStarted()) return;
  try {
    std::string text = ExceptionClassName(e);
    if (!method.empty()) {
      text.append(" in ").append(method).append(": ").append(e.what());
    }
    log(0, text, kLogError, {});
  } catch (...) {
    // Never raises.
  }
}

void TKwLogger::SetLogLevel(int value) noexcept {
  FLogLevel.store(value, std::memory_order_relaxed);
  if (value == 0) return;
  try {
    log(0, "LogLevel set to " + std::to_string(value), kLogInfo, {});
  } catch (...) {
    // Never raises.
  }
}

bool TKwLogger::Flush(int timeoutMs) noexcept {
  // A logger started on a sink writes each line at once: nothing to wait for.
  if (!LoggingStarted() || !FLogThread) return true;
  return FLogThread->Flush(std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs));
}

TLogQueueStats TKwLogger::QueueStats() const noexcept {
  if (!LoggingStarted() || !FLogThread) return {};
  return FLogThread->QueueStats();
}

void TKwLogger::EnablePurge() noexcept {
  TMutexLock lock(FStartLock);
  FPurgeEnabled = true;
  if (FLogThread) FLogThread->EnablePurge();
}

TKwLogger& ServerLogger() {
  // Destroyed at normal process exit, after main returns, which writes the
  // lines still queued.
  static TKwLogger logger("VorandLiteServer", true);
  return logger;
}
