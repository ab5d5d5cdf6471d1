// The service's readiness protocol, tested against a datagram socket of the
// test's own named by NOTIFY_SOCKET, as systemd names its own: the server in
// service mode (no switch) sends READY=1 once its port accepts and STOPPING=1
// when told to stop; a start that fails in preparation sends nothing and
// exits with 78.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/uChildProcess.h"
#include "uIntegrationKit.h"

namespace {

// A datagram socket bound to a path of a folder of its own.
class TNotifySocket {
 public:
  TNotifySocket() {
    FFolder = MakeTempFolder("vorand-notify");
    FPath = FFolder + "/notify";
    FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", FPath.c_str());
    FBound = FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TNotifySocket() {
    if (FFd >= 0) ::close(FFd);
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  bool Bound() const { return FBound; }
  const std::string& Path() const { return FPath; }

  // The next datagram; waits at most seconds (empty text when none came).
  std::string Receive(int seconds) {
    timeval wait{seconds, 0};
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  // A datagram already waiting, without waiting.
  std::string Pending() {
    char buffer[4096];
    const ssize_t n = ::recv(FFd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  std::string FFolder;
  std::string FPath;
  int FFd = -1;
  bool FBound = false;
};

TEST(SystemdNotify, ReadyOnceThePortAcceptsAndStoppingOnTheWayOut) {
  TNotifySocket notify;
  ASSERT_TRUE(notify.Bound());
  TServerFixture server(DemoServerOptions());
  ASSERT_TRUE(server.MakeDataDir()) << server.Error();
  // The service mode, as systemd starts it: no switch, the variable set.
  const std::string out = server.Root() + "/service.out";
  ::setenv("PROGRAMDATA", server.Root().c_str(), 1);
  ::setenv("VORAND_BIND_ADDRESS", "127.0.0.1", 1);
  ::setenv("NOTIFY_SOCKET", notify.Path().c_str(), 1);
  pid_t pid = SpawnChild({server.BinaryDir() + "/VorandLite"}, out);
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("VORAND_BIND_ADDRESS");
  ::unsetenv("PROGRAMDATA");
  ASSERT_GT(pid, 0);

  const std::string ready = notify.Receive(30);
  EXPECT_EQ(ready.rfind("READY=1\n", 0), 0u) << ready;
  EXPECT_NE(ready.find("STATUS=Listening on port " + std::to_string(server.Port())),
            std::string::npos)
      << ready;
  // Sent after the listener opened: the port accepts at once.
  EXPECT_TRUE(LoopbackPortAccepts(server.Port()));
  EXPECT_EQ(notify.Pending(), "");

  ::kill(pid, SIGTERM);
  const std::string stopping = notify.Receive(30);
  EXPECT_EQ(stopping.rfind("STOPPING=1", 0), 0u) << stopping;
  EXPECT_EQ(StopChild(pid), 0);
}

TEST(SystemdNotify, FailedPreparationSendsNothingAndExitsWith78) {
  TNotifySocket notify;
  ASSERT_TRUE(notify.Bound());
  TServerFixture server(DemoServerOptions());
  ASSERT_TRUE(server.MakeDataDir()) << server.Error();
  // A configuration the server cannot decipher: a preparation failure.
  std::ofstream(server.DataDir() + "/Vorand.cfg", std::ios::trunc) << "not hexadecimal";
  std::string output;
  const int status =
      server.RunCommand("NOTIFY_SOCKET='" + notify.Path() + "' VORAND_BIND_ADDRESS=127.0.0.1 '" +
                            server.BinaryDir() + "/VorandLite' </dev/null",
                        &output);
  EXPECT_EQ(status, 78) << output;
  EXPECT_EQ(notify.Pending(), "");
}

}  // namespace
