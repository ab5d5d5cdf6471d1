#pragma once
// The console host: the server in the terminal instead of as a service. It
// shows the caption "VorandLite Console Mode", the status ("Preparing...",
// "Ready.", "Shutting down...") and every history line as it comes (without
// its trailing blanks). Ctrl+C or SIGTERM starts the orderly shutdown.

#include <iosfwd>
#include <string>
#include <vector>

#include "common/uThreadAnnotations.h"
#include "server/host/uHTTPWindowsServerTemplate.h"
#include "server/host/uVorandLiteMain.h"

inline constexpr const char* kConsoleCaption = "VorandLite Console Mode";

// The terminal "window". Request threads hand their history lines over
// (AppendHistory only queues them); the console's own thread writes them in
// order with ShowPending, so that no request waits for the terminal.
class TfrmVorandLiteConsole {
 public:
  explicit TfrmVorandLiteConsole(std::ostream& out) : FOut(out) {}

  // Writes the pending lines, then the status. Console thread.
  void SetStatus(const std::string& status);
  // Queues the line without its trailing blanks. Any thread.
  void AppendHistory(const std::string& line);
  // Writes every queued line. Console thread.
  void ShowPending();

 private:
  TMutex FLock;
  std::vector<std::string> FPending GUARDED_BY(FLock);
  std::ostream& FOut;  // console thread only
};

// Runs the server in the console until SIGINT or SIGTERM; returns the exit
// code (0 after an orderly stop; kExitPreparationFailed or kExitStartFailed
// of uServiceHost.h, with the error on err).
int RunConsole(THTTPWindowsServerTemplate& host, TVorandLiteServerLogic& logic, std::ostream& out,
               std::ostream& err);
