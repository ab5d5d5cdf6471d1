// Start-up and shutdown of the real server: the orderly stop on SIGTERM, a
// port in use, TLS with a generated certificate, missing TLS files, a failed
// preparation.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "server/host/uServiceHost.h"
#include "support/uHandEditedConfig.h"
#include "support/uTestFiles.h"
#include "uIntegrationKit.h"

namespace fs = std::filesystem;

namespace {

bool MakeCertificate(const TServerFixture& server) {
  const std::string dir = server.DataDir();
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + dir +
      "/vorandkey.pem' -out '" + dir + "/vorandcert.pem'";
  return server.RunCommand(command) == 0;
}

TEST(ServerLifecycle, SigtermStopsInOrder) {
  TServerFixture server(DemoServerOptions());
  ASSERT_TRUE(server.Start()) << server.Error();
  auto client = server.NewClient();
  ASSERT_TRUE(client->Get("/v1/rest/customer"));
  const std::string token = Login(*client, kDemoUser, DemoPassword(server));
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(client->Get("/v1/rest/nothing", httplib::Headers{{"vor-auth-token", token}}));
  EXPECT_EQ(server.Stop(), 0);
  const std::string out = server.Output();
  const auto ready = out.find("Ready.");
  const auto shutting = out.find("Shutting down...");
  ASSERT_NE(ready, std::string::npos);
  ASSERT_NE(shutting, std::string::npos);
  EXPECT_LT(ready, shutting);
  // The log was flushed before the process ended; it holds neither the
  // password nor the token.
  const std::string log = server.LogText();
  EXPECT_NE(log.find("Starting REST server on port"), std::string::npos);
  EXPECT_NE(log.find("Failure: 404 - Not Found"), std::string::npos);
  EXPECT_EQ(log.find(DemoPassword(server)), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(out.find(token), std::string::npos);
}

TEST(ServerLifecycle, PortInUseFailsTheStartClearly) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(sock, 4), 0);
  socklen_t len = sizeof(addr);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  TServerOptions options = DemoServerOptions();
  options.Port = ntohs(addr.sin_port);
  TServerFixture server(options);
  // The port accepts connections (ours), so wait for the exit instead.
  ASSERT_TRUE(server.MakeDataDir()) << server.Error();
  std::string output;
  const int status = server.RunCommand(
      "VORAND_BIND_ADDRESS=127.0.0.1 '" + options.BinaryDir + "/VorandLite' -console </dev/null",
      &output);
  ::close(sock);
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("port is already in use"), std::string::npos) << output;
  EXPECT_NE(server.LogText().find("already in use"), std::string::npos);
}

TEST(ServerLifecycle, TlsOnAGeneratedCertificate) {
  TServerOptions options = DemoServerOptions();
  options.ForceTls = true;
  TServerFixture server(options);
  ASSERT_TRUE(server.MakeDataDir()) << server.Error();
  ASSERT_TRUE(MakeCertificate(server));
  ASSERT_TRUE(server.Start()) << server.Error();
  auto client = server.NewClient();
  const auto res = client->Get("/v1/rest/customer");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->body, "Not authenticated");
  const std::string target = "127.0.0.1:" + std::to_string(server.Port());
  // TLS 1.2 and 1.3 are offered, TLS 1.1 is not.
  EXPECT_EQ(server.RunCommand("openssl s_client -connect " + target + " -tls1_2 </dev/null"), 0);
  EXPECT_EQ(server.RunCommand("openssl s_client -connect " + target + " -tls1_3 </dev/null"), 0);
  EXPECT_NE(server.RunCommand("openssl s_client -connect " + target +
                              " -tls1_1 -cipher DEFAULT@SECLEVEL=0 </dev/null"),
            0);
  const std::string out = server.Output();
  EXPECT_NE(out.find("Instantiating SSL I/O handler"), std::string::npos);
  EXPECT_NE(out.find("vorandcert.pem"), std::string::npos);
}

TEST(ServerLifecycle, MissingCertificateFailsTheStart) {
  TServerOptions options = DemoServerOptions();
  options.ForceTls = true;
  TServerFixture server(options);
  ASSERT_TRUE(server.MakeDataDir()) << server.Error();
  std::error_code ec;
  fs::remove(server.DataDir() + "/vorandcert.pem", ec);
  fs::remove(server.DataDir() + "/vorandkey.pem", ec);
  EXPECT_FALSE(server.Start());
  EXPECT_NE(server.Error().find("vorandcert.pem"), std::string::npos) << server.Error();
  const std::string log = server.LogText();
  EXPECT_NE(log.find("     Certificate \"" + server.DataDir() + "/vorandcert.pem\" not found"),
            std::string::npos);
}

// A private key that group or others may read is refused: the start fails
// and says what to do.
TEST(ServerLifecycle, KeyReadableByOthersThanItsOwnerFailsTheStart) {
  for (const fs::perms extra : {fs::perms::group_read, fs::perms::others_read}) {
    SCOPED_TRACE(static_cast<int>(extra));
    TServerOptions options = DemoServerOptions();
    options.ForceTls = true;
    TServerFixture server(options);
    ASSERT_TRUE(server.MakeDataDir()) << server.Error();
    ASSERT_TRUE(MakeCertificate(server));
    const std::string key = server.DataDir() + "/vorandkey.pem";
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | extra,
                    fs::perm_options::replace);
    EXPECT_FALSE(server.Start());
    EXPECT_NE(server.Error().find(key), std::string::npos) << server.Error();
    EXPECT_NE(server.Error().find("readable by group or others"), std::string::npos)
        << server.Error();
  }
}

// A start that cannot succeed ends at once with the status that tells the
// unit not to restart it, and its message shows as lines (no bare CR) on the
// terminal and in the journal.
TEST(ServerLifecycle, FailedPreparationExitsWithItsOwnStatus) {
  struct TCase {
    const char* Name;
    bool MakeDataDir;
    const char* Flags;  // the FLAGS element written over the demo's
    const char* Shown;  // a piece of the message
  };
  const TCase cases[] = {
      // What is wrong and where: the file and the element.
      {"bad LoggingLevel", true, "<FLAGS LoggingLevel=\"x\"/>",
       "Vorand.cfg\" cannot be used: Invalid integer value found in LoggingLevel: \"x\" (element "
       "/CONFIG/FLAGS)"},
      {"missing data directory", false, nullptr, "VorandLite cannot start: "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TServerFixture server(DemoServerOptions());
    if (c.MakeDataDir) {
      ASSERT_TRUE(server.MakeDataDir()) << server.Error();
      // Written past the tool's check, as a hand-edited file would be.
      std::string xml;
      ASSERT_EQ(ReadConfigText(server, &xml), 0);
      const auto from = xml.find("<FLAGS");
      ASSERT_NE(from, std::string::npos) << xml;
      xml.replace(from, xml.find("/>", from) + 2 - from, c.Flags);
      WriteConfigPastTheCheck(server, xml);
    }
    std::string output;
    const int status = server.RunToEnd(&output);
    EXPECT_EQ(status, kExitPreparationFailed) << output;
    EXPECT_NE(output.find(c.Shown), std::string::npos) << output;
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
    // A mistake in the configuration is no internal error.
    EXPECT_EQ(output.find("INTERNAL ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("tech support"), std::string::npos) << output;
  }
}

// The deployment secrets of a data directory made by vorand-demo, as
// environment variables.
std::vector<std::pair<std::string, std::string>> SecretsOf(const TServerFixture& server) {
  std::vector<std::pair<std::string, std::string>> secrets;
  std::istringstream lines(ReadFileBytes(server.DataDir() + "/vorand.secrets"));
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    secrets.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return secrets;
}

// What the console says about the configuration and the log folder before
// the start goes on (here it then fails for want of a TLS certificate, so
// that no port is bound): a configuration is named as loaded only when a
// file was read, and a log folder that cannot be written is a warning.
TEST(ServerLifecycle, TheConsoleTellsWhatWasLoadedAndWhereNothingIsLogged) {
  TServerFixture source(DemoServerOptions());
  ASSERT_TRUE(source.MakeDataDir()) << source.Error();
  struct TCase {
    const char* Name;
    bool MakeDataDir;
    bool LogFolderIsAFile;
    std::vector<std::string> Shown;
    std::vector<std::string> NotShown;
  };
  const TCase cases[] = {
      {"missing data directory, secrets in the environment",
       false,
       false,
       {"Warning: the data directory does not exist", "not found; the built-in defaults apply",
        "Logs\" cannot be written"},
       {"Configuration loaded from"}},
      {"log folder is a file",
       true,
       true,
       {"Configuration loaded from", "Logs\" cannot be written"},
       {"not found;", "Warning: the data directory"}},
      {"all in place", true, false, {"Configuration loaded from"}, {"Warning", "not found;"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TServerOptions options = DemoServerOptions();
    // Without a data directory, the secrets come from the environment.
    if (!c.MakeDataDir) options.Environment = SecretsOf(source);
    options.Environment.emplace_back("VORAND_FORCE_TLS", "1");
    options.Environment.emplace_back("VORAND_BIND_ADDRESS", "127.0.0.1");
    TServerFixture server(options);
    if (c.MakeDataDir) {
      ASSERT_TRUE(server.MakeDataDir()) << server.Error();
      fs::remove(server.DataDir() + "/vorandcert.pem");
    }
    if (c.LogFolderIsAFile) {
      fs::remove_all(server.DataDir() + "/Logs");
      std::ofstream(server.DataDir() + "/Logs") << "not a folder\n";
    }
    std::string output;
    server.RunCommand("'" + std::string(VORAND_BINARY_DIR) + "/VorandLite' -console </dev/null",
                      &output);
    EXPECT_NE(output.find("the TLS file"), std::string::npos) << output;
    for (const std::string& text : c.Shown)
      EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    for (const std::string& text : c.NotShown)
      EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
  }
}

}  // namespace

namespace {

TEST(ServerLifecycle, InstallAndUninstallTheSystemdUnit) {
  TServerFixture server(DemoServerOptions());
  const std::string exe = "'" + std::string(VORAND_BINARY_DIR) + "/VorandLite'";
  const std::string unitDir = "VORAND_UNIT_DIR='" + server.Root() + "' ";
  std::string output;
  ASSERT_EQ(server.RunCommand(unitDir + exe + " /INSTALL", &output), 0) << output;
  std::ifstream in(server.Root() + "/VorandLiteServer.service");
  std::ostringstream unit;
  unit << in.rdbuf();
  for (const char* line : {"Description=Vorand Lite Server", "Restart=on-failure", "User=vorand",
                           "AmbientCapabilities=CAP_NET_BIND_SERVICE", "WantedBy=multi-user.target",
                           "Environment=\"PROGRAMDATA="}) {
    SCOPED_TRACE(line);
    EXPECT_NE(unit.str().find(line), std::string::npos);
  }
  EXPECT_NE(unit.str().find("/VorandLite\""), std::string::npos);
  ASSERT_EQ(server.RunCommand(unitDir + exe + " -uninstall", &output), 0) << output;
  EXPECT_FALSE(fs::exists(server.Root() + "/VorandLiteServer.service"));
}

}  // namespace
