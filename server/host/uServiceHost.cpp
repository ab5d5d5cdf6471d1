#include "server/host/uServiceHost.h"

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "common/uKwCommon.h"
#include "common/uKwLogging.h"
#include "server/host/uTerminationSignals.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnitDirVariable = "VORAND_UNIT_DIR";
constexpr const char* kSystemUnitDir = "/etc/systemd/system";

std::string UnitFileName() { return std::string(kServiceName) + ".service"; }

// Runs a command of the service manager; the arguments are fixed texts and
// the service name, never request or user text.
int RunCommand(const std::string& command, std::ostream& err) {
  const int rc = std::system(command.c_str());
  if (rc != 0) err << "Command failed (" << rc << "): " << command << std::endl;
  return rc;
}

}  // namespace

bool HasHostSwitch(std::span<const std::string> args, std::string_view name) {
  for (const auto& arg : args) {
    if (arg.size() != name.size() + 1 || (arg[0] != '-' && arg[0] != '/')) continue;
    if (strncasecmp(arg.c_str() + 1, name.data(), name.size()) == 0) return true;
  }
  return false;
}

std::string ServiceUnitText(const TServiceUnit& unit) {
  std::string text;
  text += "[Unit]\n";
  text += std::string("Description=") + kServiceDisplayName + "\n";
  text += "After=network-online.target\n";
  text += "Wants=network-online.target\n\n";
  text += "[Service]\n";
  text += "Type=simple\n";
  text += "ExecStart=\"" + unit.ExecPath + "\"\n";
  text += "User=" + unit.User + "\n";
  text += "Group=" + unit.User + "\n";
  if (!unit.ProgramData.empty()) text += "Environment=\"PROGRAMDATA=" + unit.ProgramData + "\"\n";
  // Ports 80 and 443 without running as root.
  text += "AmbientCapabilities=CAP_NET_BIND_SERVICE\n";
  text += "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
  text += "NoNewPrivileges=true\n";
  text += "Restart=on-failure\n";
  text += "RestartSec=5\n";
  // SIGTERM starts the orderly stop; requests in flight get this long.
  text += "KillSignal=SIGTERM\n";
  text += "TimeoutStopSec=30\n\n";
  text += "[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

int RunService(THTTPWindowsServerTemplate& host) {
  try {
    host.InitService();
    host.PrepareService();
    host.StartupHTTPServer();
  } catch (const std::exception& e) {
    // Already in the log (when the logger runs); the journal gets it too.
    std::fprintf(stderr, "VorandLite cannot start: %s\n", e.what());
    try {
      host.CleanupService();
    } catch (...) {
      // Stopping anyway.
    }
    ServerLogger().Flush();
    return 1;
  }
  while (!WaitForTermination(std::chrono::milliseconds(1000))) {
  }
  host.ShutdownHTTPServer();
  try {
    host.CleanupService();
  } catch (const std::exception& e) {
    ServerLogger().exc(e, "CleanupService");
  }
  ServerLogger().Flush();
  return 0;
}

int InstallService(THTTPWindowsServerTemplate& host, const TServiceUnit& unit, std::ostream& out,
                   std::ostream& err) {
  host.InitService();
  const std::string unitDir = EnvValue(kUnitDirVariable);
  const bool system = unitDir.empty();
  const fs::path path = fs::path(system ? kSystemUnitDir : unitDir) / UnitFileName();
  if (system) {
    // The dedicated account the service runs as.
    if (RunCommand("id -u " + unit.User + " >/dev/null 2>&1 || useradd --system --no-create-home "
                   "--shell /usr/sbin/nologin " + unit.User, err) != 0)
      return 1;
  }
  {
    std::ofstream file(path, std::ios::trunc);
    file << ServiceUnitText(unit);
    if (!file.flush()) {
      err << "Cannot write " << path.string() << std::endl;
      return 1;
    }
  }
  out << "Service " << host.Name() << " (" << host.DisplayName() << ") installed: " << path.string()
      << std::endl;
  if (!system) return 0;
  if (RunCommand("systemctl daemon-reload", err) != 0) return 1;
  return RunCommand(std::string("systemctl enable ") + kServiceName, err) == 0 ? 0 : 1;
}

int UninstallService(THTTPWindowsServerTemplate& host, std::ostream& out, std::ostream& err) {
  host.InitService();
  const std::string unitDir = EnvValue(kUnitDirVariable);
  const bool system = unitDir.empty();
  const fs::path path = fs::path(system ? kSystemUnitDir : unitDir) / UnitFileName();
  if (system) RunCommand(std::string("systemctl disable --now ") + kServiceName, err);
  std::error_code ec;
  if (!fs::remove(path, ec) && ec) {
    err << "Cannot remove " << path.string() << ": " << ec.message() << std::endl;
    return 1;
  }
  if (system) RunCommand("systemctl daemon-reload", err);
  out << "Service " << host.Name() << " uninstalled" << std::endl;
  return 0;
}
