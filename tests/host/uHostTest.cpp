// The host pieces that need no server: the command-line switches, the
// systemd unit text, the console's history lines and the host's dispatch.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/uKwExcept.h"

#include "common/uKwLogging.h"
#include "server/host/uConsoleHost.h"
#include "server/host/uHTTPWindowsServerTemplate.h"
#include "server/host/uServiceHost.h"
#include "server/host/uVorandLiteMain.h"

namespace {

struct TSwitchCase {
  std::vector<std::string> Args;
  bool Console;
};

TEST(Host, ConsoleSwitch) {
  const TSwitchCase cases[] = {
      {{"-console"}, true},
      {{"/CONSOLE"}, true},
      {{"-Console"}, true},
      {{"console"}, false},
      {{"--console"}, false},
      {{"-consoles"}, false},
      {{}, false},
      {{"-loglevel=9", "/console"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? std::string("(none)") : c.Args.back());
    EXPECT_EQ(HasHostSwitch(c.Args, "console"), c.Console);
  }
}

TEST(Host, TlsPorts) {
  for (int port : {443, 8443}) EXPECT_TRUE(IsTlsPort(port)) << port;
  for (int port : {80, 8080, 444, 0}) EXPECT_FALSE(IsTlsPort(port)) << port;
}

TEST(Host, ServiceUnitText) {
  TServiceUnit unit;
  unit.ExecPath = "/opt/vorand/VorandLite";
  unit.ProgramData = "/srv/data";
  const std::string text = ServiceUnitText(unit);
  for (const char* line :
       {"Description=Vorand Lite Server\n", "ExecStart=\"/opt/vorand/VorandLite\"\n",
        "User=vorand\n", "Group=vorand\n", "Environment=\"PROGRAMDATA=/srv/data\"\n",
        "Restart=on-failure\n", "KillSignal=SIGTERM\n", "WantedBy=multi-user.target\n",
        // The data directory follows PROGRAMDATA.
        "ReadWritePaths=-/srv/data/QuorvelSoftware/Vorand\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(text.find(line), std::string::npos);
  }
  unit.ProgramData.clear();
  EXPECT_EQ(ServiceUnitText(unit).find("PROGRAMDATA"), std::string::npos);
  EXPECT_NE(ServiceUnitText(unit).find("ReadWritePaths=-/var/lib/QuorvelSoftware/Vorand\n"),
            std::string::npos);
}

// The lines of one section of a unit text, in order.
std::vector<std::string> SectionLines(const std::string& text, const std::string& section) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[')
      inside = line == "[" + section + "]";
    else if (inside && !line.empty())
      lines.push_back(line);
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Host, ServiceUnitGivesUpOnAFailingStart) {
  TServiceUnit unit;
  unit.ExecPath = "/usr/sbin/VorandLite";
  const std::string text = ServiceUnitText(unit);
  // The start limit belongs to [Unit]; in [Service] systemd ignores it.
  const std::vector<std::string> unitLines = SectionLines(text, "Unit");
  EXPECT_TRUE(HasLine(unitLines, "StartLimitIntervalSec=300"));
  EXPECT_TRUE(HasLine(unitLines, "StartLimitBurst=5"));
  const std::vector<std::string> service = SectionLines(text, "Service");
  // A failed preparation (for example a bad LoggingLevel) is not restarted.
  EXPECT_TRUE(
      HasLine(service, "RestartPreventExitStatus=" + std::to_string(kExitPreparationFailed)));
  EXPECT_NE(kExitPreparationFailed, kExitStartFailed);
  EXPECT_NE(kExitPreparationFailed, 0);
  for (const char* line :
       {"Restart=on-failure", "RestartSec=5", "NoNewPrivileges=true", "ProtectSystem=strict",
        "ProtectHome=true", "PrivateTmp=true", "AmbientCapabilities=CAP_NET_BIND_SERVICE",
        "CapabilityBoundingSet=CAP_NET_BIND_SERVICE", "LimitNOFILE=65536", "UMask=0027"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(HasLine(service, line));
  }
}

TEST(Host, PackagedUnitIsTheInstallersUnit) {
  // The Debian package ships the unit that -install writes for /usr/sbin.
  std::ifstream in(std::string(VORAND_SOURCE_DIR) + "/packaging/VorandLiteServer.service");
  ASSERT_TRUE(in);
  std::ostringstream packaged;
  packaged << in.rdbuf();
  TServiceUnit unit;
  unit.ExecPath = "/usr/sbin/VorandLite";
  EXPECT_EQ(packaged.str(), ServiceUnitText(unit));
}

// The template unit the package ships for further servers on one machine.
TEST(Host, PackagedTemplateUnitIsTheTemplateText) {
  std::ifstream in(std::string(VORAND_SOURCE_DIR) + "/packaging/VorandLiteServer@.service");
  ASSERT_TRUE(in);
  std::ostringstream packaged;
  packaged << in.rdbuf();
  const std::string text = ServiceUnitText(TemplateServiceUnit("/usr/sbin/VorandLite"));
  EXPECT_EQ(packaged.str(), text);
  for (const char* line :
       {"Description=Vorand Lite Server (%i)", "Environment=\"PROGRAMDATA=/var/lib/VorandLite/%i\"",
        "ReadWritePaths=-/var/lib/VorandLite/%i/QuorvelSoftware/Vorand"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos);
  }
}

// The service tells systemd when it is ready, and every line it writes has
// one journal identifier.
TEST(Host, ServiceUnitIsOfTypeNotifyWithOneIdentifier) {
  TServiceUnit unit;
  unit.ExecPath = "/usr/sbin/VorandLite";
  const std::vector<std::string> service = SectionLines(ServiceUnitText(unit), "Service");
  for (const char* line :
       {"Type=notify", "NotifyAccess=main", "SyslogIdentifier=VorandLiteServer"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(HasLine(service, line));
  }
}

// systemd's own check of both units and of the Oracle drop-in example, with
// ExecStart naming the program this build made.
TEST(Host, SystemdAcceptsTheUnits) {
  namespace fs = std::filesystem;
  if (::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
  std::string pattern = (fs::temp_directory_path() / "vl_units_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string exe = std::string(VORAND_BINARY_DIR) + "/VorandLite";
  TServiceUnit unit;
  unit.ExecPath = exe;
  std::ofstream(dir / "VorandLiteServer.service") << ServiceUnitText(unit);
  std::ofstream(dir / "VorandLiteServer@.service") << ServiceUnitText(TemplateServiceUnit(exe));
  // The drop-in as systemd merges it: its [Service] lines after the unit's.
  {
    std::ifstream dropIn(std::string(VORAND_SOURCE_DIR) + "/packaging/oracle-environment.conf");
    ASSERT_TRUE(dropIn);
    std::ostringstream lines;
    lines << dropIn.rdbuf();
    std::ofstream(dir / "VorandLiteServerOracle.service") << ServiceUnitText(unit) << "\n"
                                                          << lines.str();
  }
  for (const char* name : {"VorandLiteServer.service", "VorandLiteServer@second.service",
                           "VorandLiteServerOracle.service"}) {
    SCOPED_TRACE(name);
    const std::string out = (dir / "verify.out").string();
    const std::string command = "cd '" + dir.string() +
                                "' && SYSTEMD_LOG_LEVEL=warning timeout 60 systemd-analyze verify "
                                "--man=no './" +
                                name + "' >'" + out + "' 2>&1";
    const int status = ::system(command.c_str());
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    // Warnings about the units themselves (other units of the host may warn).
    EXPECT_EQ(text.str().find("VorandLiteServer"), std::string::npos) << text.str();
  }
  fs::remove_all(dir);
}

TEST(Host, PrepareDataDirectoryGivesTheFoldersToTheAccount) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "vl_install_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  // As root the folders go to another account ("nobody"); otherwise to our own.
  const unsigned uid = ::geteuid() == 0 ? 65534 : ::geteuid();
  const unsigned gid = ::geteuid() == 0 ? 65534 : ::getegid();
  const fs::path dataDir = root / "lib" / "QuorvelSoftware" / "Vorand";
  struct TCase {
    const char* Name;
    bool Exists;  // an older installation left the folders open to all
  };
  for (const TCase c : {TCase{"new", false}, TCase{"existing", true}}) {
    SCOPED_TRACE(c.Name);
    if (c.Exists) {
      fs::create_directories(dataDir / "Logs");
      fs::permissions(dataDir, fs::perms(0755), fs::perm_options::replace);
      fs::permissions(dataDir / "Logs", fs::perms(0755), fs::perm_options::replace);
    }
    PrepareDataDirectory(dataDir.string(), uid, gid);
    for (const fs::path& dir : {dataDir, dataDir / "Logs"}) {
      SCOPED_TRACE(dir.string());
      struct stat st {};
      ASSERT_EQ(::stat(dir.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0750u);
      EXPECT_EQ(st.st_uid, uid);
      EXPECT_EQ(st.st_gid, gid);
    }
    fs::remove_all(root / "lib");
  }
  fs::remove_all(root);
}

TEST(Host, StartFailureTextShowsLines) {
  const EKwException internal("Invalid LoggingLevel");
  const std::runtime_error plain("port in use");
  const std::string shown = StartFailureText(internal);
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  EXPECT_NE(shown.find("\nInvalid LoggingLevel\n"), std::string::npos);
  EXPECT_EQ(StartFailureText(plain), "port in use");
}

TEST(Host, ConsoleShowsHistoryWithoutTrailingBlanks) {
  std::ostringstream out;
  TfrmVorandLiteConsole console(out);
  console.SetStatus("Ready.");
  console.AppendHistory("2026-01-01 10:00:00 |GET   200" + std::string(100, ' '));
  console.AppendHistory(std::string(255, ' '));
  // Request threads only queue; the console thread writes.
  EXPECT_EQ(out.str(), "[Ready.]\n");
  console.ShowPending();
  EXPECT_EQ(out.str(), "[Ready.]\n2026-01-01 10:00:00 |GET   200\n\n");
}

// A logic that records what reaches it.
class TRecordingLogic : public THTTPWindowsServerLogic {
 public:
  using THTTPWindowsServerLogic::THTTPWindowsServerLogic;
  void CleanupService() override { Calls += "cleanup;"; }
  void PrepareService() override { Calls += "prepare;"; }
  void SetClassValues() override {
    Calls += "classvalues;";
    Host().Name = "Renamed";
  }
  void HandleCommandError(const THttpRequestFacts&, THttpAnswer&, const std::exception&) override {
    Calls += "error;";
  }
  void HandleException(const std::exception&) override { Calls += "exception;"; }
  void HandleCommandGet(const THttpRequestFacts& request, THttpAnswer& answer) override {
    Calls += "get " + request.Command + ";";
    if (request.Command == "POST") throw std::runtime_error("failed");
    answer.SetResponseNo(200);
  }
  void HandleCommandOther(const THttpRequestFacts& request, THttpAnswer& answer) override {
    Calls += "other " + request.Command + ";";
    answer.SetResponseNo(405);
  }
  std::string Calls;
};

TEST(Host, LifecycleCallsReachTheLogic) {
  TKwLogger logger("HostTest", true);
  THTTPWindowsServerTemplate host(logger);
  EXPECT_EQ(host.Name(), "VorandLiteServer");
  EXPECT_EQ(host.DisplayName(), "Vorand Lite Server");
  TRecordingLogic logic(host.Settings());
  host.SetServerLogic(&logic);
  host.InitService();
  host.PrepareService();
  host.CleanupService();
  EXPECT_EQ(logic.Calls, "classvalues;prepare;cleanup;");
  EXPECT_EQ(host.Name(), "Renamed");
  EXPECT_FALSE(host.ListenerActive());
}

TEST(Host, PortOutsideTheRangeIsRefused) {
  for (int port : {0, -1, 65536, 65616}) {
    SCOPED_TRACE(port);
    TKwLogger logger("HostTest", true);
    THTTPWindowsServerTemplate host(logger);
    host.SetPortNum(port);
    EXPECT_THROW(host.StartupHTTPServer(), EHttpListenerError);
    EXPECT_FALSE(host.ListenerActive());
  }
}

}  // namespace
