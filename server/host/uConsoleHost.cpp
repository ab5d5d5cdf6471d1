#include "server/host/uConsoleHost.h"

#include <chrono>
#include <ostream>

#include "common/uKwLogging.h"
#include "server/host/uTerminationSignals.h"

namespace {

// The wait loop's tick (the window's message loop slept as long).
constexpr std::chrono::milliseconds kTick{125};

}  // namespace

void TfrmVorandLiteConsole::SetStatus(const std::string& status) {
  std::lock_guard lock(FLock);
  FOut << "[" << status << "]" << std::endl;
}

void TfrmVorandLiteConsole::AppendHistory(const std::string& line) {
  const auto end = line.find_last_not_of(' ');
  const std::string trimmed = end == std::string::npos ? std::string() : line.substr(0, end + 1);
  std::lock_guard lock(FLock);
  FOut << trimmed << '\n' << std::flush;
}

int RunConsole(THTTPWindowsServerTemplate& host, TVorandLiteServerLogic& logic, std::ostream& out,
               std::ostream& err) {
  TfrmVorandLiteConsole console(out);
  out << kConsoleCaption << std::endl;
  console.SetStatus("Preparing...");
  logic.SetOnAddHistory([&console](const std::string& line) { console.AppendHistory(line); });
  try {
    host.InitService();
    host.PrepareService();
    host.StartupHTTPServer();
  } catch (const std::exception& e) {
    // The status stays "Preparing..."; no listener runs.
    err << "VorandLite cannot start: " << e.what() << std::endl;
    host.CleanupService();
    ServerLogger().Flush();
    return 1;
  }
  console.SetStatus("Ready.");
  while (!WaitForTermination(kTick)) {
  }
  console.SetStatus("Shutting down...");
  host.ShutdownHTTPServer();
  host.CleanupService();
  // No history line may reach the console after it is gone.
  logic.SetOnAddHistory(nullptr);
  ServerLogger().Flush();
  return 0;
}
