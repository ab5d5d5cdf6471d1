#include "server/host/uServiceHost.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "common/uKwCommon.h"
#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "common/uProgramSwitches.h"
#include "server/config/uVorandConfig.h"
#include "server/host/uSystemdNotify.h"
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

std::optional<int> CheckServerCommandLine(std::span<const std::string> args, std::ostream& out,
                                          std::ostream& err) {
  static constexpr const char* kUsage =
      "usage: VorandLite [-console | -install | -uninstall] [-loglevel=N] [-logmachine=1]\n"
      "Without a switch the server runs as the systemd service VorandLiteServer.\n"
      "  -console        run in this terminal (Ctrl+C stops it)\n"
      "  -install        write the systemd unit and create the service account\n"
      "  -uninstall      remove the systemd unit\n"
      "  -loglevel=N     the log level until the configuration sets one (0 to 9)\n"
      "  -logmachine=1   write the machine's facts at the top of each log file\n"
      "Switches start with \"-\" or \"/\", in any letter case; \":\" may stand for \"=\".\n"
      "The data directory is $PROGRAMDATA/QuorvelSoftware/Vorand\n"
      "(/var/lib/QuorvelSoftware/Vorand without PROGRAMDATA).\n"
      "  --help          this text\n"
      "  --version       the version\n";
  if (const std::optional<int> answered = AnswerHelpOrVersion(args, "VorandLite", kUsage, out))
    return answered;
  for (const std::string& arg : args) {
    const std::span<const std::string> one(&arg, 1);
    const bool known = HasHostSwitch(one, "console") || HasHostSwitch(one, "install") ||
                       HasHostSwitch(one, "uninstall") || IsValueSwitch(arg, "loglevel") ||
                       IsValueSwitch(arg, "logmachine");
    if (!known) return RefuseSwitch("VorandLite", arg, err);
  }
  return std::nullopt;
}

TServiceUnit TemplateServiceUnit(const std::string& execPath) {
  TServiceUnit unit;
  unit.ExecPath = execPath;
  // systemd puts the instance name in for %i.
  unit.ProgramData = "/var/lib/VorandLite/%i";
  unit.Description = std::string(kServiceDisplayName) + " (%i)";
  return unit;
}

std::string ServiceUnitText(const TServiceUnit& unit) {
  const std::string dataDir =
      DataDirFromProgramData(unit.ProgramData.empty() ? nullptr : unit.ProgramData.c_str());
  std::string text;
  text += "[Unit]\n";
  text += "Description=" +
          (unit.Description.empty() ? std::string(kServiceDisplayName) : unit.Description) + "\n";
  text += "After=network-online.target\n";
  text += "Wants=network-online.target\n";
  // A service that keeps failing stops being restarted after this many starts.
  text += "StartLimitIntervalSec=300\n";
  text += "StartLimitBurst=5\n\n";
  text += "[Service]\n";
  // READY=1 once the listener accepts (NOTIFY_SOCKET): a failed start makes
  // systemctl start fail.
  text += "Type=notify\n";
  text += "NotifyAccess=main\n";
  text += "ExecStart=\"" + unit.ExecPath + "\"\n";
  text += "User=" + unit.User + "\n";
  text += "Group=" + unit.User + "\n";
  if (!unit.ProgramData.empty()) text += "Environment=\"PROGRAMDATA=" + unit.ProgramData + "\"\n";
  // One identifier in the journal for the program's output and its syslog
  // lines (both written under the service name).
  text += std::string("SyslogIdentifier=") + kServiceName + "\n";
  text += "UMask=0027\n";
  text += "Restart=on-failure\n";
  text += "RestartSec=5\n";
  text += "RestartPreventExitStatus=" + std::to_string(kExitPreparationFailed) + "\n";
  // SIGTERM starts the orderly stop; requests in flight get this long.
  text += "KillSignal=SIGTERM\n";
  text += "TimeoutStopSec=30\n";
  // One descriptor per connection, the database files and the log.
  text += "LimitNOFILE=65536\n";
  // Ports 80 and 443 without running as root; no other capability.
  text += "AmbientCapabilities=CAP_NET_BIND_SERVICE\n";
  text += "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
  text += "NoNewPrivileges=true\n";
  // Everything read-only but the data directory (configuration, database,
  // logs). The "-" lets a missing directory reach the program, which says so.
  text += "ProtectSystem=strict\n";
  text += "ReadWritePaths=-" + dataDir + "\n";
  text += "ProtectHome=true\n";
  text += "PrivateTmp=true\n";
  text += "PrivateDevices=true\n";
  text += "PrivateMounts=true\n";
  text += "ProtectKernelTunables=true\n";
  text += "ProtectKernelModules=true\n";
  text += "ProtectKernelLogs=true\n";
  text += "ProtectControlGroups=true\n";
  text += "ProtectClock=true\n";
  text += "ProtectHostname=true\n";
  text += "ProtectProc=invisible\n";
  // Netlink: the network-adapter facts of the log header ("logmachine").
  text += "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK\n";
  text += "RestrictNamespaces=true\n";
  text += "RestrictRealtime=true\n";
  text += "RestrictSUIDSGID=true\n";
  text += "LockPersonality=true\n";
  text += "RemoveIPC=true\n";
  text += "SystemCallArchitectures=native\n";
  text += "SystemCallFilter=@system-service\n";
  text += "SystemCallFilter=~@privileged\n";
  text += "SystemCallErrorNumber=EPERM\n\n";
  text += "[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

void PrepareDataDirectory(const std::string& dataDir, unsigned uid, unsigned gid) {
  for (const fs::path& dir : {fs::path(dataDir), fs::path(dataDir) / kLogFolderName}) {
    fs::create_directories(dir);
    if (::chown(dir.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0)
      throw Exception("Cannot give \"" + dir.string() +
                      "\" to the service account: " + std::strerror(errno));
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
  }
}

std::string StartFailureText(const std::exception& e) { return TextWithLineFeeds(e.what()); }

int StartHost(THTTPWindowsServerTemplate& host,
              const std::function<void(const std::exception&)>& reportFailure) {
  try {
    host.InitService();
    host.PrepareService();
  } catch (const std::exception& e) {
    reportFailure(e);
    return kExitPreparationFailed;
  }
  try {
    host.StartupHTTPServer();
  } catch (const std::exception& e) {
    reportFailure(e);
    return kExitStartFailed;
  }
  // Only a start that succeeded may purge: failed starts must not push the
  // log history out.
  host.Logger().EnablePurge();
  return 0;
}

int RunService(THTTPWindowsServerTemplate& host) {
  const int started = StartHost(host, [&host](const std::exception& e) {
    // Already in the log (when the logger runs); the journal gets it too.
    std::fprintf(stderr, "VorandLite cannot start: %s\n", StartFailureText(e).c_str());
    try {
      host.CleanupService();
    } catch (const std::exception& cleanup) {
      host.Logger().exc(cleanup, "CleanupService");
    }
    host.Logger().Flush();
  });
  if (started != 0) return started;
  // The listener accepts: systemctl start returns now (Type=notify). A start
  // that failed above sends nothing; systemd sees the exit status.
  NotifySystemd("READY=1\nSTATUS=Listening on port " + std::to_string(host.PortNum()));
  while (!WaitForTermination(std::chrono::milliseconds(1000))) {
  }
  NotifySystemd("STOPPING=1\nSTATUS=Stopping");
  host.ShutdownHTTPServer();
  try {
    host.CleanupService();
  } catch (const std::exception& e) {
    host.Logger().exc(e, "CleanupService");
  }
  host.Logger().Flush();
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
    const std::string dataDir =
        DataDirFromProgramData(unit.ProgramData.empty() ? nullptr : unit.ProgramData.c_str());
    if (RunCommand("id -u " + unit.User +
                       " >/dev/null 2>&1 || useradd --system --user-group "
                       "--no-create-home --home-dir \"" +
                       dataDir + "\" --shell /usr/sbin/nologin " + unit.User,
                   err) != 0)
      return 1;
    // The service can start only when its data directory is its own.
    const passwd* account = ::getpwnam(unit.User.c_str());
    if (account == nullptr) {
      err << "The account " << unit.User << " does not exist" << std::endl;
      return 1;
    }
    try {
      PrepareDataDirectory(dataDir, account->pw_uid, account->pw_gid);
    } catch (const std::exception& e) {
      err << TextWithLineFeeds(e.what()) << std::endl;
      return 1;
    }
    out << "Data directory " << dataDir << " (owner " << unit.User << ", mode 0750)" << std::endl;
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
  if (RunCommand(std::string("systemctl enable ") + kServiceName, err) != 0) return 1;
  out << "Next, as root: vorand-config generate-secrets, write the configuration with "
         "vorand-config encipher, then systemctl start "
      << kServiceName << std::endl;
  return 0;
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
