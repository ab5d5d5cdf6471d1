#pragma once
// The service host of the server program and the service's registration.
//
// Service mode (the default) runs under systemd: RunService drives the host
// through InitService, PrepareService and StartupHTTPServer, waits for SIGTERM
// (or SIGINT), then runs ShutdownHTTPServer and CleanupService.
//
// InstallService / UninstallService write and remove the systemd unit
// "VorandLiteServer.service" (in /etc/systemd/system, or in the folder named
// by VORAND_UNIT_DIR, in which case systemctl is not called: for tests and
// packaging).

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "server/host/uHTTPWindowsServerTemplate.h"

// Whether the command line carries the switch: "-name" or "/name", in any
// letter case; the bare word does not count.
bool HasHostSwitch(std::span<const std::string> args, std::string_view name);

// What the unit file says; see ServiceUnitText.
struct TServiceUnit {
  std::string ExecPath;     // absolute path of the program
  std::string User = "vorand";
  std::string ProgramData;  // PROGRAMDATA for the service; empty: not set
};

// The text of the systemd unit.
std::string ServiceUnitText(const TServiceUnit& unit);

// The service run; returns the process exit code (0 after an orderly stop,
// 1 when preparation or the listener's start failed).
int RunService(THTTPWindowsServerTemplate& host);

// Registration. Both return the exit code and write what they did to out
// (errors to err).
int InstallService(THTTPWindowsServerTemplate& host, const TServiceUnit& unit, std::ostream& out,
                   std::ostream& err);
int UninstallService(THTTPWindowsServerTemplate& host, std::ostream& out, std::ostream& err);
