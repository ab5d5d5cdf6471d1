// The readiness probe: its reasons, and its cache.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>

#include "db/uDbError.h"
#include "server/admin/uReadinessProbe.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

struct TFakeClock {
  std::chrono::steady_clock::time_point Now{};
  TReadinessProbe::TClock Clock() {
    return [this] { return Now; };
  }
};

class ReadinessProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("vorand-probe-" + std::to_string(::getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  fs::path FDir;
};

TEST_F(ReadinessProbeTest, ReasonsOfEachFailure) {
  struct TCase {
    const char* Name;
    bool LogonFails;
    bool FolderIsFile;
    bool Ready;
    const char* ReasonPart;
  };
  const TCase cases[] = {
      {"all well", false, false, true, "ready"},
      {"logon refused", true, false, false, "ORA-01017"},
      {"log folder is a file", false, true, false, "is not writable"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path folder = FDir / c.Name;
    if (c.FolderIsFile)
      std::ofstream(folder) << "x";
    else
      fs::create_directories(folder);
    TReadinessProbe probe(
        [&] {
          if (c.LogonFails)
            throw EDatabaseError(DbErrorCode::kLogonDenied,
                                 "invalid username/password; logon denied");
        },
        folder.string());
    const TReadiness r = probe.Check();
    EXPECT_EQ(r.Ready, c.Ready);
    EXPECT_NE(r.Reason.find(c.ReasonPart), std::string::npos) << r.Reason;
    EXPECT_EQ(r.Reason.find('\n'), std::string::npos);
    // The probe file is gone again.
    if (!c.FolderIsFile) {
      EXPECT_TRUE(fs::is_empty(folder));
    }
  }
}

TEST_F(ReadinessProbeTest, OutcomeIsKeptForTheCacheTime) {
  TFakeClock clock;
  int logons = 0;
  bool fail = false;
  TReadinessProbe probe(
      [&] {
        ++logons;
        if (fail) throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to ORACLE");
      },
      FDir.string(), 1s, clock.Clock());
  EXPECT_TRUE(probe.Check().Ready);
  fail = true;
  clock.Now += 999ms;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(probe.Check().Ready);  // still the cached outcome
  EXPECT_EQ(logons, 1);
  clock.Now += 1ms;
  EXPECT_FALSE(probe.Check().Ready);
  EXPECT_EQ(logons, 2);
  EXPECT_EQ(probe.ProbeCount(), 2);
}

TEST_F(ReadinessProbeTest, CallersDuringAProbeGetTheOutcomeBeforeIt) {
  TFakeClock clock;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  int logons = 0;
  TReadinessProbe probe(
      [&] {
        if (++logons == 2) {
          // The second probe hangs, as a logon on a stuck database would.
          entered.set_value();
          released.wait();
          throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to ORACLE");
        }
      },
      FDir.string(), 1s, clock.Clock());
  ASSERT_TRUE(probe.Check().Ready);
  clock.Now += 2s;
  auto hanging = std::async(std::launch::async, [&] { return probe.Check(); });
  entered.get_future().wait();
  // Meanwhile: the outcome before the running probe, at once.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(probe.Check().Ready);
  release.set_value();
  EXPECT_FALSE(hanging.get().Ready);
  EXPECT_FALSE(probe.Check().Ready);  // the new outcome, kept
  EXPECT_EQ(logons, 2);
}

TEST(LogFolderWriteProblemTest, MissingFolder) {
  EXPECT_FALSE(LogFolderWriteProblem("/nonexistent/vorand/logs").empty());
}

// A log folder where a file can be made but takes no line, as on a full disk:
// a limit on the size of the files this process writes (which binds root
// too) stands in for the disk. Nothing is left behind.
TEST_F(ReadinessProbeTest, AFolderThatTakesNoLineIsNotReady) {
  ASSERT_TRUE(LogFolderWriteProblem(FDir.string()).empty());
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit none = before;
  none.rlim_cur = kProbeLineBytes / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  const std::string problem = LogFolderWriteProblem(FDir.string());
  TReadinessProbe probe([] {}, FDir.string());
  const TReadiness readiness = probe.Check();
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(problem.empty());
  EXPECT_FALSE(readiness.Ready);
  EXPECT_NE(readiness.Reason.find("is not writable"), std::string::npos) << readiness.Reason;
  EXPECT_TRUE(fs::is_empty(FDir));
}

}  // namespace
