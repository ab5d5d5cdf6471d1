// TKwLogger end to end: what reaches the file for levels, tags, exceptions,
// the header, the daily file, shutdown and a failing folder.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "uLogTestSupport.h"

namespace {

using namespace logtest;

constexpr const char* kModule = "TestModule";

// Each test logs into a folder of its own.
class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() {
    LogSettings().LogDir = FDir.Str();
    LogSettings().DefaultLogLevel = 1;
    LogSettings().LogMachineInfo = false;
  }

  // The messages written after the start-of-log header (which ends with the
  // operating-system line after an empty line).
  std::vector<std::string> BodyMessages() {
    const std::vector<std::string> all = Messages(FDir.Path());
    const auto it = std::find(all.begin(), all.end(), "START OF LOG");
    if (it == all.end() || all.end() - it < 11) return all;
    // "START OF LOG", rule, "", level, "", four host lines, "", OS text.
    return std::vector<std::string>(it + 11, all.end());
  }

  // The settings the test's loggers are given.
  TLogSettings& LogSettings() { return FLogSettings; }

  TLogSettings FLogSettings;
  TTempDir FDir;
};

TEST_F(LoggerTest, LevelDecidesWhatIsWritten) {
  struct TCase {
    int LoggerLevel;
    int LineLevel;
    bool Written;
  };
  const TCase cases[] = {
      {1, 0, true}, {1, 1, true},  {1, 2, false},  {9, 9, true},
      {0, 0, true}, {0, 1, false}, {-1, 0, false}, {-1, -1, false},
  };
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  for (const TCase& c : cases) {
    logger.SetLogLevel(c.LoggerLevel);
    logger.log(c.LineLevel,
               "case " + std::to_string(c.LoggerLevel) + "/" + std::to_string(c.LineLevel));
  }
  logger.Flush();
  const std::vector<std::string> written = BodyMessages();
  for (const TCase& c : cases) {
    const std::string msg =
        "case " + std::to_string(c.LoggerLevel) + "/" + std::to_string(c.LineLevel);
    SCOPED_TRACE(msg);
    EXPECT_EQ(Contains(written, msg), c.Written);
  }
}

TEST_F(LoggerTest, SetLogLevelWritesTheNewLevelUnlessZeroOrSuppressed) {
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  logger.SetLogLevel(9);
  logger.SetLogLevel(0);
  logger.SetLogLevel(-1);
  logger.SetLogLevel(3);
  logger.Flush();
  EXPECT_EQ(BodyMessages(), (std::vector<std::string>{"LogLevel set to 9", "LogLevel set to 3"}));
  EXPECT_EQ(logger.LogLevel(), 3);
}

TEST_F(LoggerTest, LinesBeforeStartLoggingAreDropped) {
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  EXPECT_FALSE(logger.LoggingStarted());
  logger.log(0, "too early");
  logger.Flush();  // nothing to wait for
  EXPECT_TRUE(FileNames(FDir.Path()).empty());
  logger.StartLogging();
  logger.StartLogging();  // a second start does nothing
  EXPECT_TRUE(logger.LoggingStarted());
  logger.log(0, "in time");
  logger.Flush();
  EXPECT_EQ(BodyMessages(), std::vector<std::string>{"in time"});
  EXPECT_EQ(FileNames(FDir.Path()).size(), 1u);
}

TEST_F(LoggerTest, EveryLineHasTwoTimestampsTagAreaAndCrLf) {
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  logger.log(1, "Instantiating SSL I/O handler", kLogInfo, "DoPrepareService");
  logger.logenter(1, "TOracleRESTBO.CreateRow");
  logger.logexit(1, "TOracleRESTBO.CreateRow");
  logger.log(0, "", kLogError, "");
  logger.Flush();
  const std::vector<std::string> lines = LogLines(FDir.Path());
  ASSERT_GE(lines.size(), 4u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // "yyyy-mm-dd hh:nn:ss.zzz | yyyy-mm-dd hh:nn:ss.zzz | "
    for (const std::size_t at : {0u, 26u}) {
      for (std::size_t k = 0; k < 23; ++k) {
        const char ch = line[at + k];
        const char want = std::string_view("0000-00-00 00:00:00.000")[k];
        if (want == '0') {
          EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ch)));
        } else {
          EXPECT_EQ(ch, want);
        }
      }
    }
    EXPECT_EQ(line.substr(23, 3), " | ");
    EXPECT_EQ(line.substr(49, 3), " | ");
    EXPECT_EQ(line[61], '|');
    EXPECT_EQ(line.substr(112, 2), "| ");
    EXPECT_EQ(line.find('\n'), std::string::npos);  // lines end with CR LF only
    const TLine parts = Parse(line);
    EXPECT_GE(parts.WriteTime, parts.LogTime);  // written after it was logged
  }
  const auto last = [&](std::size_t back) { return Parse(lines[lines.size() - back]); };
  EXPECT_EQ(last(4).Tag, kLogInfo);
  EXPECT_EQ(last(4).Area, "DoPrepareService" + std::string(34, ' '));
  EXPECT_EQ(last(4).Message, "Instantiating SSL I/O handler");
  EXPECT_EQ(last(3).Tag, kLogEnter);
  EXPECT_EQ(last(3).Message, "BEGIN");
  EXPECT_EQ(last(2).Tag, kLogExit);
  EXPECT_EQ(last(2).Message, "END");
  EXPECT_EQ(last(1).Tag, kLogError);
  EXPECT_EQ(last(1).Area, std::string(50, ' '));
  EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "| ");
}

TEST_F(LoggerTest, ExcWritesClassMethodAndMessageAtLevelZero) {
  struct TCase {
    int LoggerLevel;
    std::string Method;
    std::string Expected;  // empty: nothing written
  };
  const TCase cases[] = {
      {0, "DoPrepareService", "EConvertError in DoPrepareService: 'x' is not a number"},
      {0, "", "EConvertError"},
      {-1, "Suppressed", ""},
  };
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  for (const TCase& c : cases) {
    logger.SetLogLevel(c.LoggerLevel);
    logger.exc(EConvertError("'x' is not a number"), c.Method);
  }
  logger.SetLogLevel(1);
  logger.exc(std::runtime_error("disk gone"), "Load");
  logger.Flush();
  const std::vector<std::string> lines = LogLines(FDir.Path());
  std::vector<std::string> errors;
  for (const std::string& line : lines) {
    const TLine parts = Parse(line);
    if (parts.Tag != kLogError) continue;
    EXPECT_EQ(parts.Area, std::string(50, ' '));
    errors.push_back(parts.Message);
  }
  EXPECT_EQ(errors,
            (std::vector<std::string>{"EConvertError in DoPrepareService: 'x' is not a number",
                                      "EConvertError", "std::runtime_error in Load: disk gone"}));
}

TEST_F(LoggerTest, HeaderOpensEveryLog) {
  for (const bool machine : {false, true}) {
    SCOPED_TRACE(machine);
    TTempDir dir;
    LogSettings().LogDir = dir.Str();
    LogSettings().LogMachineInfo = machine;
    LogSettings().DefaultLogLevel = 4;
    TKwLogger logger(kModule, true, nullptr, LogSettings());
    logger.StartLogging();
    logger.Flush();
    const std::vector<std::string> msgs = Messages(dir.Path());
    ASSERT_GE(msgs.size(), 13u);
    const std::string rule(86, '=');
    EXPECT_EQ(std::vector<std::string>(msgs.begin(), msgs.begin() + 7),
              (std::vector<std::string>{"", rule, "START OF LOG", rule, "", "LogLevel = 4", ""}));
    EXPECT_TRUE(msgs[7].starts_with("Language : ")) << msgs[7];
    EXPECT_TRUE(msgs[8].starts_with("Locale   : ")) << msgs[8];
    EXPECT_TRUE(msgs[9].starts_with("Computer : ")) << msgs[9];
    EXPECT_TRUE(msgs[10].starts_with("Domain   : ")) << msgs[10];
    EXPECT_EQ(msgs[msgs.size() - 2], "");
    EXPECT_FALSE(msgs.back().empty());  // the operating-system text
    const bool block = Contains(msgs, "MAC addresses:");
    const bool failed = Contains(msgs, "*** full system information could not be obtained ***");
    if (machine) {
      EXPECT_TRUE(block || failed);
      if (block) {
        EXPECT_TRUE(msgs[11].starts_with("CPU      : ")) << msgs[11];
      }
    } else {
      EXPECT_EQ(msgs.size(), 13u);
    }
  }
}

TEST_F(LoggerTest, HeaderIsSuppressedAtMinusOne) {
  LogSettings().DefaultLogLevel = -1;
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  logger.log(0, "nothing");
  logger.Flush();
  EXPECT_TRUE(LogLines(FDir.Path()).empty());
}

TEST_F(LoggerTest, FileNamedByStartAndRenewedAfterMidnight) {
  const TLogTime start = LocalTime(2026, 3, 9, 23, 59, 58, 125);
  SetFakeClock(start);
  {
    TKwLogger logger(kModule, true, FakeClock, LogSettings());
    logger.StartLogging();
    logger.log(1, "before midnight");
    logger.Flush();
    SetFakeClock(LocalTime(2026, 3, 9, 23, 59, 59, 999));
    logger.log(1, "still the same day");
    logger.Flush();
    SetFakeClock(LocalTime(2026, 3, 10, 0, 0, 1, 250));
    logger.log(1, "after midnight");
    logger.Flush();
    SetFakeClock(LocalTime(2026, 3, 10, 8, 0, 0, 0));
    logger.log(1, "later that day");
  }
  EXPECT_EQ(FileNames(FDir.Path()),
            (std::vector<std::string>{"TestModule_20260309_235958125.log",
                                      "TestModule_20260310_000001250.log"}));
  const std::string day2 = ReadFile(FDir.Path() / "TestModule_20260310_000001250.log");
  EXPECT_NE(day2.find("after midnight"), std::string::npos);
  EXPECT_NE(day2.find("later that day"), std::string::npos);
  EXPECT_EQ(day2.find("before midnight"), std::string::npos);
  EXPECT_EQ(day2.find("still the same day"), std::string::npos);
  // Write time and log time both come from the logger's clock.
  EXPECT_NE(day2.find("2026-03-10 08:00:00.000 | 2026-03-10 08:00:00.000 |  INFO    |"),
            std::string::npos);
}

TEST_F(LoggerTest, LinesQueuedAtShutdownAreWritten) {
  constexpr int kLines = 20000;
  {
    TKwLogger logger(kModule, true, nullptr, LogSettings());
    logger.StartLogging();
    for (int i = 0; i < kLines; ++i) logger.log(1, "line " + std::to_string(i));
    // No Flush: the destructor must write what is still queued.
  }
  const std::vector<std::string> body = BodyMessages();
  ASSERT_EQ(body.size(), static_cast<std::size_t>(kLines));
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(body[i], "line " + std::to_string(i));
}

TEST_F(LoggerTest, ConcurrentCallersKeepTheirOwnOrder) {
  constexpr int kThreads = 4;
  constexpr int kLines = 5000;
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kLines; ++i)
          logger.log(1, std::to_string(t) + ":" + std::to_string(i), kLogInfo, "Worker");
      });
  }
  logger.Flush();
  std::vector<int> next(kThreads, 0);
  for (const std::string& msg : BodyMessages()) {
    const std::size_t colon = msg.find(':');
    ASSERT_NE(colon, std::string::npos) << msg;
    const int t = std::stoi(msg.substr(0, colon));
    ASSERT_EQ(std::stoi(msg.substr(colon + 1)), next[t]++) << msg;
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST_F(LoggerTest, WriterPurgesOldFilesOfTheModule) {
  for (int i = 0; i < 33; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_2020010%d_%09d.log", kModule, i % 9 + 1, i);
    std::ofstream(FDir.Path() / name) << "old\r\n";
    ASSERT_TRUE(SetMTime(FDir.Path() / name, LocalTime(2020, 1, 1 + i, 12, 0, 0, 0)));
  }
  std::string current;
  {
    TKwLogger logger(kModule, true, nullptr, LogSettings());
    logger.StartLogging();
    logger.EnablePurge();
    logger.log(1, "new");
    logger.Flush();
    // The old files are named after 2020-01-0x; the current one after today,
    // whose time of day may also start with "2020" (20:20).
    const std::string oldPrefix = std::string(kModule) + "_2020";
    for (const std::string& name : FileNames(FDir.Path()))
      if (name.rfind(oldPrefix, 0) != 0) current = name;
  }  // the purge after the writer's first batch has run once the writer is joined
  const std::vector<std::string> left = FileNames(FDir.Path());
  EXPECT_EQ(left.size(), 29u);
  EXPECT_TRUE(Contains(left, current));
}

TEST_F(LoggerTest, FailedStartsNeverPurgeTheLogsOfTheDaysBefore) {
  // Twenty files of earlier days, then a service that fails to start 32 times
  // in a row: each start writes a file of its own and never enables the purge.
  constexpr int kOld = 20;
  constexpr int kFailedStarts = 32;
  std::vector<std::string> old;
  for (int i = 0; i < kOld; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_202001%02d_120000000.log", kModule, i + 1);
    old.push_back(name);
    std::ofstream(FDir.Path() / name) << "old\r\n";
    ASSERT_TRUE(SetMTime(FDir.Path() / name, LocalTime(2020, 1, 1 + i, 12, 0, 0, 0)));
  }
  for (int i = 0; i < kFailedStarts; ++i) {
    SetFakeClock(LocalTime(2020, 2, 1, 8, 0, i, 0));
    TKwLogger logger(kModule, true, FakeClock, LogSettings());
    logger.StartLogging();
    logger.log(0, "LoggingLevel is not a number", kLogError);
    logger.Flush();
  }  // each writer has run its passes and is joined here
  std::vector<std::string> left = FileNames(FDir.Path());
  EXPECT_EQ(left.size(), static_cast<std::size_t>(kOld + kFailedStarts));
  for (const std::string& name : old) EXPECT_TRUE(Contains(left, name)) << name;

  // The first start that succeeds purges as usual.
  {
    SetFakeClock(LocalTime(2020, 2, 1, 9, 0, 0, 0));
    TKwLogger logger(kModule, true, FakeClock, LogSettings());
    logger.StartLogging();
    logger.log(1, "Starting REST server on port 8080");
    logger.Flush();
    EXPECT_EQ(FileNames(FDir.Path()).size(), static_cast<std::size_t>(kOld + kFailedStarts + 1));
    logger.EnablePurge();
  }
  left = FileNames(FDir.Path());
  EXPECT_EQ(left.size(), 29u);
}

TEST_F(LoggerTest, FolderAndFilesAreForOwnerAndGroupOnly) {
  const fs::path logDir = FDir.Path() / "Logs";
  LogSettings().LogDir = logDir.string();
  const mode_t saved = ::umask(022);
  {
    TKwLogger logger(kModule, true, nullptr, LogSettings());
    logger.StartLogging();
    logger.log(1, "customer data");
    EXPECT_TRUE(logger.Flush());
  }
  ::umask(saved);
  struct stat st {};
  ASSERT_EQ(::stat(logDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  const std::vector<std::string> files = FileNames(logDir);
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(::stat((logDir / files[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(LoggerTest, FlushGivesUpAtOnceWhenTheFolderIsMissing) {
  // The data directory itself is missing: the log folder cannot be made.
  LogSettings().LogDir = (FDir.Path() / "missing" / "Logs").string();
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  logger.log(0, "cannot start");
  constexpr auto kTimeout = std::chrono::minutes(2);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(logger.Flush(
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout).count())));
  // It gave up because of the folder, not because its time ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kTimeout);
}

TEST_F(LoggerTest, FailingFolderKeepsLinesUntilItWorks) {
  // The folder's parent does not exist, so StartLogging cannot create it
  // (one level only) and every open fails until the test creates it.
  const fs::path logDir = FDir.Path() / "missing" / "Logs";
  LogSettings().LogDir = logDir.string();
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  for (int i = 0; i < 100; ++i) logger.log(1, "kept " + std::to_string(i));
  logger.Flush(300);  // cannot succeed; returns after the timeout
  EXPECT_FALSE(fs::exists(logDir));

  fs::create_directories(logDir);
  logger.log(1, "after repair");
  logger.Flush(10000);  // the writer retries within its back-off (at most 2 s)
  const std::vector<std::string> msgs = Messages(logDir);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back(), "after repair");
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(Contains(msgs, "kept " + std::to_string(i))) << i;
}

TEST_F(LoggerTest, LongFailureDropsTheOldestLinesAndSaysSo) {
  const fs::path logDir = FDir.Path() / "missing" / "Logs";
  LogSettings().LogDir = logDir.string();
  // More than the writer holds while the disk fails (64 MiB of lines).
  constexpr int kLines = 400000;
  const std::string filler(180, 'f');
  TKwLogger logger(kModule, true, nullptr, LogSettings());
  logger.StartLogging();
  for (int i = 0; i < kLines; ++i) logger.log(1, std::to_string(i) + filler);
  // Returns once the writer has taken up every line and failed on the missing
  // folder, which is when it cuts what it holds.
  EXPECT_FALSE(logger.Flush(600000));
  fs::create_directories(logDir);
  logger.log(1, "after repair");
  logger.Flush(10000);

  const std::vector<std::string> msgs = Messages(logDir);
  ASSERT_GE(msgs.size(), 2u);
  const std::string suffix = " log lines were dropped while the log file could not be written";
  ASSERT_TRUE(msgs.front().ends_with(suffix)) << msgs.front();
  const long dropped = std::stol(msgs.front());
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(msgs.back(), "after repair");
  // The newest lines survive, in order, and nothing is counted twice.
  const std::size_t kept = msgs.size() - 2;
  const std::size_t header = 13;
  EXPECT_EQ(static_cast<std::size_t>(dropped) + kept, header + kLines);
  EXPECT_EQ(msgs[msgs.size() - 2], std::to_string(kLines - 1) + filler);
}

TEST_F(LoggerTest, ShutdownOnAFailingFolderReturns) {
  LogSettings().LogDir = (FDir.Path() / "missing" / "Logs").string();
  {
    TKwLogger logger(kModule, true, nullptr, LogSettings());
    logger.StartLogging();
    for (int i = 0; i < 1000; ++i) logger.log(1, "lost");
    logger.Flush(100);
  }  // gives up after a few attempts instead of hanging the exit
  EXPECT_FALSE(fs::exists(FDir.Path() / "missing"));
}

TEST(ServerLogger, OneProcessWideLoggerNotStarted) {
  TKwLogger& logger = ServerLogger();
  EXPECT_EQ(&logger, &ServerLogger());
  EXPECT_FALSE(logger.LoggingStarted());
  logger.log(0, "dropped");  // before StartLogging: nothing happens
}

TEST(ReadLoggingSwitches, LevelAndMachineSwitches) {
  struct TCase {
    std::vector<const char*> Args;
    int Level;
    bool Machine;
  };
  // Start values: level 1, machine block off (on for the cases marked so).
  const TCase cases[] = {
      {{}, 1, false},
      {{"-loglevel=9"}, 9, false},
      {{"/LogLevel:3"}, 3, false},
      {{"-LOGLEVEL=7", "-loglevel=2"}, 7, false},  // the first one counts
      {{"-loglevel= 5 "}, 5, false},
      {{"-loglevel=abc"}, -1, false},
      {{"-loglevel=9x"}, -1, false},
      {{"-loglevel="}, 1, false},
      {{"-loglevel=  "}, 1, false},
      {{"loglevel=9"}, 1, false},  // no switch character
      {{"-logmachine=yes"}, 1, true},
      {{"-logmachine=YES"}, 1, true},
      {{"-logmachine=true"}, 1, true},
      {{"-logmachine=1"}, 1, true},
      {{"-logmachine=0"}, 1, false},
      {{"-logmachine=no"}, 1, false},
      {{"/LOGMACHINE:y", "-loglevel=0"}, 0, true},
  };
  TLogSettings settings;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args.front());
    settings.DefaultLogLevel = 1;
    settings.LogMachineInfo = false;
    std::vector<const char*> argv{"VorandLite"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    ReadLoggingSwitches(static_cast<int>(argv.size()), argv.data(), settings);
    EXPECT_EQ(settings.DefaultLogLevel, c.Level);
    EXPECT_EQ(settings.LogMachineInfo, c.Machine);
  }
  // "0" turns a machine block switched on elsewhere off again.
  settings.LogMachineInfo = true;
  const char* argv[] = {"VorandLite", "-logmachine=0"};
  ReadLoggingSwitches(2, argv, settings);
  EXPECT_FALSE(settings.LogMachineInfo);
}

}  // namespace
