#include "uRedisServerFixture.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "uChildProcess.h"
#include "uServerFixture.h"
#include "uTestFiles.h"

std::string TRedisServerFixture::Binary() { return FindProgram("redis-server"); }

TRedisServerFixture::TRedisServerFixture()
    : FPort(FreeLoopbackPort()), FFolder(MakeTempFolder("vorand-redis")) {}

TRedisServerFixture::~TRedisServerFixture() {
  Stop();
  std::error_code ec;
  if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ec);
}

bool TRedisServerFixture::Start() {
  if (Running()) return true;
  const std::string binary = Binary();
  if (binary.empty() || FFolder.empty()) {
    FError = "redis-server is not installed, or no temporary folder";
    return false;
  }
  FPid = SpawnChild(
      {binary, "--port", std::to_string(FPort), "--bind", "127.0.0.1", "--save", "", "--appendonly",
       "no", "--dir", FFolder, "--daemonize", "no", "--logfile", "", "--protected-mode", "yes"},
      FFolder + "/redis.log");
  if (WaitUntilListening(FPid, FPort, std::chrono::seconds(10))) return true;
  FError = "redis-server did not start: " + Log();
  StopChild(FPid);
  return false;
}

void TRedisServerFixture::Stop() {
  Resume();
  StopChild(FPid);
}

void TRedisServerFixture::Pause() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGSTOP);
  // The stop takes effect when the process is next scheduled: on a loaded
  // machine it may still answer a command sent right after kill() returns.
  // Wait (up to 2 s) until the kernel reports it stopped ("T").
  const std::string stat = "/proc/" + std::to_string(FPid) + "/stat";
  for (int i = 0; i < 200; ++i) {
    const std::string text = ReadFileBytes(stat);
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TRedisServerFixture::Resume() {
  if (FPid > 0) ::kill(FPid, SIGCONT);
}

std::string TRedisServerFixture::Url(int database) const {
  return "redis://127.0.0.1:" + std::to_string(FPort) + "/" + std::to_string(database);
}

std::string TRedisServerFixture::Log() const { return ReadFileBytes(FFolder + "/redis.log"); }
