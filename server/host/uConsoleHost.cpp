#include "server/host/uConsoleHost.h"

#include <chrono>
#include <ostream>

#include "common/uKwLogging.h"
#include "server/host/uServiceHost.h"
#include "server/host/uTerminationSignals.h"

namespace {

// The wait loop's tick: history lines show at most this late.
constexpr std::chrono::milliseconds kTick{50};

}  // namespace

void TfrmVorandLiteConsole::SetStatus(const std::string& status) {
  ShowPending();
  FOut << "[" << status << "]" << std::endl;
}

void TfrmVorandLiteConsole::AppendHistory(const std::string& line) {
  const auto end = line.find_last_not_of(' ');
  std::string trimmed = end == std::string::npos ? std::string() : line.substr(0, end + 1);
  TMutexLock lock(FLock);
  FPending.push_back(std::move(trimmed));
}

void TfrmVorandLiteConsole::ShowPending() {
  std::vector<std::string> lines;
  {
    TMutexLock lock(FLock);
    lines.swap(FPending);
  }
  if (lines.empty()) return;
  std::string block;
  for (const auto& line : lines) block.append(line).push_back('\n');
  FOut << block << std::flush;
}

int RunConsole(THTTPWindowsServerTemplate& host, TVorandLiteServerLogic& logic, std::ostream& out,
               std::ostream& err) {
  TfrmVorandLiteConsole console(out);
  out << kConsoleCaption << std::endl;
  console.SetStatus("Preparing...");
  logic.SetOnAddHistory([&console](const std::string& line) { console.AppendHistory(line); });
  const int started = StartHost(host, [&](const std::exception& e) {
    // The status stays "Preparing..."; no listener runs.
    console.ShowPending();
    err << "VorandLite cannot start: " << StartFailureText(e) << std::endl;
    host.CleanupService();
    host.Logger().Flush();
  });
  if (started != 0) return started;
  console.SetStatus("Ready.");
  while (!WaitForTermination(kTick)) console.ShowPending();
  console.SetStatus("Shutting down...");
  host.ShutdownHTTPServer();
  host.CleanupService();
  // No history line may reach the console after it is gone.
  logic.SetOnAddHistory(nullptr);
  console.ShowPending();
  host.Logger().Flush();
  return 0;
}
