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

#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/host/uHTTPWindowsServerTemplate.h"

// Whether the command line carries the switch: "-name" or "/name", in any
// letter case; the bare word does not count.
bool HasHostSwitch(std::span<const std::string> args, std::string_view name);

// The server's command line, checked before anything is opened: "--help"
// and "--version" print to out and give 0; any argument that is not one of
// the host switches ("console", "install", "uninstall") or a logging switch
// ("loglevel", "logmachine", see FindSwitchValue) is refused on err with 2.
// Nothing (the program goes on) for a command line it accepts.
std::optional<int> CheckServerCommandLine(std::span<const std::string> args, std::ostream& out,
                                          std::ostream& err);

// Exit codes of a start that fails. A failed preparation (a bad
// configuration or secrets file, a missing data directory) will fail again
// the same way, so the unit does not restart the service for it
// (RestartPreventExitStatus); a listener that cannot open its port may be a
// passing state and is restarted, within the unit's start limit.
inline constexpr int kExitStartFailed = 1;
inline constexpr int kExitPreparationFailed = 78;  // EX_CONFIG of sysexits.h

// What the unit file says; see ServiceUnitText.
struct TServiceUnit {
  std::string ExecPath;  // absolute path of the program
  std::string User = "vorand";
  std::string ProgramData;  // PROGRAMDATA for the service; empty: not set
  std::string Description;  // empty: the service's display name
};

// The packaged template unit VorandLiteServer@.service: one more server per
// instance name, with the data directory
// /var/lib/VorandLite/INSTANCE/QuorvelSoftware/Vorand of its own.
TServiceUnit TemplateServiceUnit(const std::string& execPath);

// The text of the systemd unit: the service account, a start limit, no
// restart after a failed preparation, and the usual confinement of a network
// daemon (read-only system, writable data directory, only the capability to
// bind ports below 1024).
std::string ServiceUnitText(const TServiceUnit& unit);

// The data directory and its log folder as the service needs them: created
// when missing (with their parents, which stay as they are), owned by uid and
// gid, mode 0750. Raises std::filesystem::filesystem_error or Exception.
void PrepareDataDirectory(const std::string& dataDir, unsigned uid, unsigned gid);

// The service run; returns the process exit code (0 after an orderly stop,
// kExitPreparationFailed or kExitStartFailed, with the error on stderr). Old
// log files are purged only once the start has succeeded.
int RunService(THTTPWindowsServerTemplate& host);

// A failed start's message as the terminal and the journal show it: the
// text with line feeds (see TextWithLineFeeds).
std::string StartFailureText(const std::exception& e);

// The start both hosts make: InitService and PrepareService, then
// StartupHTTPServer. A step that raises is handed to reportFailure (which
// shows it and cleans up) and its exit status is returned:
// kExitPreparationFailed or kExitStartFailed. Once the listener runs, the
// logger may purge old files, and 0 is returned.
int StartHost(THTTPWindowsServerTemplate& host,
              const std::function<void(const std::exception&)>& reportFailure);

// Registration. Both return the exit code and write what they did to out
// (errors to err).
int InstallService(THTTPWindowsServerTemplate& host, const TServiceUnit& unit, std::ostream& out,
                   std::ostream& err);
int UninstallService(THTTPWindowsServerTemplate& host, std::ostream& out, std::ostream& err);
