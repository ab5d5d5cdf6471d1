#pragma once
// The console host: the server in the terminal instead of as a service. It
// shows the caption "VorandLite Console Mode", the status ("Preparing...",
// "Ready.", "Shutting down...") and every history line as it comes (without
// its trailing blanks). Ctrl+C or SIGTERM starts the orderly shutdown.

#include <iosfwd>
#include <mutex>
#include <string>

#include "server/host/uHTTPWindowsServerTemplate.h"
#include "server/host/uVorandLiteMain.h"

inline constexpr const char* kConsoleCaption = "VorandLite Console Mode";

// The terminal "window": status and history lines written whole, one at a
// time, from any thread.
class TfrmVorandLiteConsole {
 public:
  explicit TfrmVorandLiteConsole(std::ostream& out) : FOut(out) {}

  void SetStatus(const std::string& status);
  // The line without its trailing blanks. Any thread.
  void AppendHistory(const std::string& line);

 private:
  std::mutex FLock;
  std::ostream& FOut;  // guarded by FLock
};

// Runs the server in the console until SIGINT or SIGTERM; returns the exit
// code (0 after an orderly stop, 1 when preparation or the listener's start
// failed, with the error on err).
int RunConsole(THTTPWindowsServerTemplate& host, TVorandLiteServerLogic& logic, std::ostream& out,
               std::ostream& err);
