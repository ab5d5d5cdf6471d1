// The command lines of every program, run as child processes: --help and
// --version answer on standard output with status 0, an unknown switch is
// refused with one line and status 2, and none of them opens or writes
// anything: the data directory (PROGRAMDATA, the working folder and HOME of
// the run) lists the same afterwards.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "server/host/uServiceHost.h"
#include "support/uChildProcess.h"
#include "support/uTestFiles.h"

namespace fs = std::filesystem;

namespace {

struct TProgramRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Every entry below the folder with its size and mode, one per line.
std::string Listing(const fs::path& folder) {
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    text += entry.path().string() + " " +
            std::to_string(static_cast<unsigned>(entry.status().permissions()));
    if (entry.is_regular_file()) text += " " + std::to_string(entry.file_size());
    text += "\n";
  }
  return text;
}

// Runs the program with a clean environment whose PROGRAMDATA, HOME and
// working folder are dir; no display, so that a window program that opened
// one would fail. Bounded: a program that starts a server is stopped.
TProgramRun RunProgram(const std::string& program, const std::string& args, const fs::path& dir) {
  const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
  const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
  const std::string command = "cd '" + dir.string() + "' && env -i PATH=/usr/sbin:/usr/bin:/bin " +
                              "PROGRAMDATA='" + dir.string() + "' HOME='" + dir.string() +
                              "' timeout -s KILL 20 '" + program + "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  TProgramRun run;
  const int status = std::system(command.c_str());
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadFileBytes(out.string());
  run.Err = ReadFileBytes(err.string());
  fs::remove(out);
  fs::remove(err);
  return run;
}

struct TCase {
  std::string Args;
  int Status;
  // What standard output starts with or holds; empty: nothing.
  std::string OutHolds;
  // What standard error holds; empty: nothing.
  std::string ErrHolds;
};

std::vector<std::string> Programs() {
  std::vector<std::string> programs = {"VorandLite", "vorand-config", "vorand-demo",
                                       "vorand-accounts", "vorand-backup"};
  if (fs::exists(fs::path(VORAND_BINARY_DIR) / "testclient" / "VorandTest"))
    programs.push_back("testclient/VorandTest");
  return programs;
}

std::string ProgramName(const std::string& program) {
  return fs::path(program).filename().string();
}

TEST(CommandLine, HelpVersionAndUnknownSwitchesOpenNothing) {
  for (const std::string& program : Programs()) {
    const std::string path = std::string(VORAND_BINARY_DIR) + "/" + program;
    ASSERT_TRUE(fs::exists(path)) << "build " << program << " first";
    const std::string name = ProgramName(program);
    const std::vector<TCase> cases = {
        {"--help", 0, "sage", ""},
        {"-h", 0, "sage", ""},
        {"--version", 0, name + " 1.", ""},
        {"--no-such-switch", 2, "", "--no-such-switch"},
        {"-x", 2, "", "-x"},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(name + " " + c.Args);
      const std::string tmp = MakeTempFolder("vorand-cmdline");
      const fs::path dir = fs::path(tmp) / "data";
      // A data directory as the package leaves it: empty but for the logs.
      fs::create_directories(dir / "QuorvelSoftware" / "Vorand" / "Logs");
      const std::string before = Listing(dir);
      const TProgramRun run = RunProgram(path, c.Args, dir);
      EXPECT_EQ(run.Status, c.Status) << run.Out << run.Err;
      if (c.OutHolds.empty()) {
        EXPECT_EQ(run.Out, "");
      } else {
        EXPECT_NE(run.Out.find(c.OutHolds), std::string::npos) << run.Out;
        EXPECT_EQ(run.Err, "");
      }
      if (!c.ErrHolds.empty()) {
        EXPECT_NE(run.Err.find(c.ErrHolds), std::string::npos) << run.Err;
        // One line.
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
      }
      EXPECT_EQ(Listing(dir), before);
      fs::remove_all(tmp);
    }
  }
}

// The server's own switches keep their prefixes and letter case; any other
// argument, also the bare word and a doubled hyphen, is refused before the
// server opens its log.
TEST(CommandLine, ServerRefusesWhatItDoesNotKnow) {
  const std::string path = std::string(VORAND_BINARY_DIR) + "/VorandLite";
  for (const std::string& args :
       {std::string("console"), std::string("--console"), std::string("-consoles"),
        std::string("/bogus"), std::string("-console extra"), std::string("-loglevel")}) {
    SCOPED_TRACE(args);
    const std::string tmp = MakeTempFolder("vorand-cmdline");
    const fs::path dir = fs::path(tmp) / "data";
    fs::create_directories(dir / "QuorvelSoftware" / "Vorand" / "Logs");
    const std::string before = Listing(dir);
    const TProgramRun run = RunProgram(path, args, dir);
    EXPECT_EQ(run.Status, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("unknown switch"), std::string::npos) << run.Err;
    EXPECT_EQ(Listing(dir), before);
    fs::remove_all(tmp);
  }
}

// The screenshot run of the test client needs the password it logs in with:
// without it, it ends at once with a message instead of waiting at a login.
TEST(CommandLine, TestClientGrabWithoutPasswordFailsAtOnce) {
  const std::string path = std::string(VORAND_BINARY_DIR) + "/testclient/VorandTest";
  if (!fs::exists(path)) GTEST_SKIP() << "VorandTest is not built";
  const std::string tmp = MakeTempFolder("vorand-cmdline");
  const fs::path dir = fs::path(tmp) / "data";
  fs::create_directories(dir);
  const TProgramRun run = RunProgram(path, "--grab shot.png --login", dir);
  EXPECT_EQ(run.Status, 2) << run.Out << run.Err;
  EXPECT_NE(run.Err.find("VORAND_TEST_PASSWORD"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(dir / "shot.png"));
  fs::remove_all(tmp);
}

// The switches the server has always had go on as before.
TEST(CommandLine, ServerAcceptsItsOwnSwitches) {
  const std::vector<std::vector<std::string>> accepted = {
      {},
      {"-console"},
      {"/CONSOLE"},
      {"-Console", "-loglevel=9"},
      {"/LogLevel:9", "/console"},
      {"-LOGLEVEL=9"},
      {"-logmachine=1", "-console"},
      {"/LogMachine:yes"},
      {"-install"},
      {"/Uninstall"},
  };
  for (const auto& args : accepted) {
    std::string text;
    for (const auto& a : args) text += a + " ";
    SCOPED_TRACE(text);
    std::ostringstream out, err;
    EXPECT_FALSE(CheckServerCommandLine(args, out, err).has_value()) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
