// The host pieces that need no server: the command-line switches, the
// systemd unit text, the console's history lines and the host's dispatch.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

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
      {{"-console"}, true},   {{"/CONSOLE"}, true},  {{"-Console"}, true},
      {{"console"}, false},   {{"--console"}, false}, {{"-consoles"}, false},
      {{}, false},            {{"-loglevel=9", "/console"}, true},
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
       {"Description=Vorand Lite Server\n", "ExecStart=\"/opt/vorand/VorandLite\"\n", "User=vorand\n",
        "Environment=\"PROGRAMDATA=/srv/data\"\n", "AmbientCapabilities=CAP_NET_BIND_SERVICE\n",
        "Restart=on-failure\n", "KillSignal=SIGTERM\n", "WantedBy=multi-user.target\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(text.find(line), std::string::npos);
  }
  unit.ProgramData.clear();
  EXPECT_EQ(ServiceUnitText(unit).find("PROGRAMDATA"), std::string::npos);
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
    Server().SetName("Renamed");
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
  THTTPWindowsServerTemplate host;
  EXPECT_EQ(host.Name(), "VorandLiteServer");
  EXPECT_EQ(host.DisplayName(), "Vorand Lite Server");
  TRecordingLogic logic(host);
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
    THTTPWindowsServerTemplate host;
    host.SetPortNum(port);
    EXPECT_THROW(host.StartupHTTPServer(), EHttpListenerError);
    EXPECT_FALSE(host.ListenerActive());
  }
}

}  // namespace
