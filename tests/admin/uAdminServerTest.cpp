// The admin port of a real server: its routes, what it counts, readiness
// failures, a busy port, and no port without the ADMIN section.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "server/host/uServiceHost.h"
#include "support/uHandEditedConfig.h"
#include "support/uRawHttp.h"
#include "support/uServerFixture.h"
#include "support/uTestFiles.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kValidatorDir = VORAND_SOURCE_DIR "/tests/admin/openapi-validator";
constexpr const char* kClientDir = VORAND_SOURCE_DIR "/tests/admin/openapi-client";

// A server over a small demo directory; adminPort 0: no ADMIN section.
TServerOptions AdminServerOptions(int adminPort,
                                  std::function<void(std::string&)> moreEdits = nullptr) {
  TServerOptions options;
  options.BinaryDir = VORAND_BINARY_DIR;
  options.DemoArguments = {"--size", "50", "--iterations", "1000"};
  options.Environment = {{"VORAND_DEMO_USER", "demo"}, {"VORAND_DEMO_PASSWORD", "Demo-Pass-4711"}};
  options.EditConfig = [adminPort, moreEdits](std::string& xml) {
    if (adminPort != 0) {
      const auto end = xml.find("</CONFIG>");
      xml.insert(end,
                 "  <ADMIN Port=\"" + std::to_string(adminPort) + "\" Address=\"127.0.0.1\"/>\n");
    }
    if (moreEdits) moreEdits(xml);
  };
  return options;
}

httplib::Client AdminClient(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(10, 0);
  return client;
}

// The TCP ports pid listens on (its sockets matched against /proc/net/tcp).
std::set<int> ListeningPorts(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<int> ports;
  std::istringstream table(ReadFileBytes("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (state == "0A" && inodes.count(inode))
      ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
  }
  return ports;
}

class AdminServerTest : public ::testing::Test {
 protected:
  void StartServer(std::function<void(std::string&)> moreEdits = nullptr) {
    FAdminPort = FreeLoopbackPort();
    FServer = std::make_unique<TServerFixture>(AdminServerOptions(FAdminPort, moreEdits));
    ASSERT_TRUE(FServer->Start()) << FServer->Error();
  }
  std::string Metrics() {
    auto client = AdminClient(FAdminPort);
    auto res = client.Get("/metrics");
    EXPECT_TRUE(res);
    return res ? res->body : std::string();
  }

  int FAdminPort = 0;
  std::unique_ptr<TServerFixture> FServer;
};

TEST_F(AdminServerTest, RoutesAnswerGetAndHeadOnly) {
  StartServer();
  auto client = AdminClient(FAdminPort);
  struct TCase {
    const char* Verb;
    const char* Path;
    int Status;
    const char* BodyPart;  // nullptr: not looked at
  };
  const TCase cases[] = {
      {"GET", "/health", 200, "ok"},
      {"HEAD", "/health", 200, nullptr},
      {"GET", "/ready", 200, "ready"},
      {"GET", "/metrics", 200, "# TYPE vorand_http_requests_total counter"},
      {"GET", "/openapi.json", 200, "\"openapi\":\"3.1.0\""},
      {"POST", "/health", 405, nullptr},
      {"DELETE", "/metrics", 405, nullptr},
      {"GET", "/v1/rest/customer", 404, nullptr},
      {"GET", "/healthz", 404, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Verb) + " " + c.Path);
    httplib::Result res = std::string(c.Verb) == "GET"    ? client.Get(c.Path)
                          : std::string(c.Verb) == "HEAD" ? client.Head(c.Path)
                          : std::string(c.Verb) == "POST" ? client.Post(c.Path, "", "text/plain")
                                                          : client.Delete(c.Path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.Status);
    if (c.BodyPart) {
      EXPECT_NE(res->body.find(c.BodyPart), std::string::npos) << res->body;
    }
    if (std::string(c.Verb) == "HEAD") {
      EXPECT_TRUE(res->body.empty());
    }
    if (c.Status == 405) {
      EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD");
    }
  }
  auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  for (const char* family :
       {"vorand_http_request_duration_seconds_bucket{le=\"+Inf\"}", "vorand_http_sent_bytes_total",
        "vorand_active_sessions 0", "vorand_logons_total", "vorand_failed_logins_total",
        "vorand_log_queue_lines", "vorand_log_dropped_lines_total 0", "process_cpu_seconds_total",
        "process_resident_memory_bytes", "process_threads", "process_open_fds"})
    EXPECT_NE(metrics->body.find(family), std::string::npos) << family;
}

TEST_F(AdminServerTest, RestPortKnowsNoAdminRoute) {
  StartServer();
  auto rest = FServer->NewClient();
  for (const char* path : {"/health", "/metrics", "/openapi.json"}) {
    SCOPED_TRACE(path);
    auto res = rest->Get(path);
    ASSERT_TRUE(res);
    // The REST road: no token, so 401, never the admin answer.
    EXPECT_EQ(res->status, 401);
  }
}

TEST_F(AdminServerTest, RestRequestsAndLoginsAreCounted) {
  StartServer();
  auto rest = FServer->NewClient();
  ASSERT_TRUE(rest->Get("/v1/rest/customer"));
  ASSERT_TRUE(rest->Get("/v1/rest/customer"));
  const httplib::Headers wrong = {{"vor-auth-username", "demo"},
                                  {"vor-auth-password", "not-the-password"}};
  auto login = rest->Post("/v1/rest/auth", wrong, "", "text/plain");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 401);
  const httplib::Headers right = {{"vor-auth-username", "demo"},
                                  {"vor-auth-password", "Demo-Pass-4711"}};
  auto ok = rest->Post("/v1/rest/auth", right, "", "text/plain");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->status, 200);
  auto read = rest->Get(
      "/v1/rest/customer?cols=Cust%20Sid,First%20Name&limit=3",
      {{"vor-auth-token", ok->get_header_value("vor-auth-token")}, {"Accept", "application/json"}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);

  const std::string m = Metrics();
  for (const char* line : {
           "vorand_http_requests_total{resource=\"customer\",verb=\"GET\",status=\"401\"} 2",
           "vorand_http_requests_total{resource=\"customer\",verb=\"GET\",status=\"200\"} 1",
           "vorand_http_requests_total{resource=\"auth\",verb=\"POST\",status=\"401\"} 1",
           "vorand_http_requests_total{resource=\"auth\",verb=\"POST\",status=\"200\"} 1",
           "vorand_http_request_duration_seconds_count 5",
           "vorand_logons_total 1",
           "vorand_failed_logins_total 1",
           "vorand_active_sessions 1",
           "vorand_db_errors_total{code=\"ORA-01017\"} 1",
       })
    EXPECT_NE(m.find(line), std::string::npos) << line << "\n" << m;
  std::smatch sent;
  ASSERT_TRUE(std::regex_search(m, sent, std::regex("vorand_http_sent_bytes_total ([0-9.e+]+)")));
  EXPECT_GT(std::stod(sent[1]), static_cast<double>(read->body.size()));
}

// The REST listener's own answers (a malformed, oversized or badly framed
// request) are counted with their status, as the pipeline's are.
TEST_F(AdminServerTest, TheListenersOwnRefusalsAreCounted) {
  StartServer();
  std::string lines;
  for (int i = 0; i < 101; ++i) lines += "X-L" + std::to_string(i) + ": 1\r\n";
  struct TCase {
    std::string Request;
    int Status;
  };
  const std::vector<TCase> cases = {
      {"GET /v1/rest/customer HTTP/1.1\r\n" + lines + "\r\n", 431},
      {"POST /v1/rest/customer HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
      {"POST /v1/rest/customer HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
      // Without a token the body is not read; the pipeline answers.
      {"POST /v1/rest/customer HTTP/1.1\r\nContent-Length: 100\r\n\r\n", 401},
  };
  for (const auto& c : cases) {
    TRawConnection conn(FServer->Port());
    ASSERT_TRUE(conn.Send(c.Request));
    TRawAnswer a;
    ASSERT_TRUE(conn.ReadAnswer(a));
    EXPECT_EQ(a.Status, c.Status);
  }
  const std::string m = Metrics();
  for (const char* line : {
           "vorand_http_requests_total{resource=\"customer\",verb=\"GET\",status=\"431\"} 1",
           "vorand_http_requests_total{resource=\"customer\",verb=\"POST\",status=\"413\"} 1",
           "vorand_http_requests_total{resource=\"customer\",verb=\"POST\",status=\"400\"} 1",
           "vorand_http_requests_total{resource=\"customer\",verb=\"POST\",status=\"401\"} 1",
       })
    EXPECT_NE(m.find(line), std::string::npos) << line << "\n" << m;
}

// One client holding 300 connections to the admin port and opening more all
// the time (slow clients reconnecting) leaves the probes of another a
// connection every time; it gets its share and no more.
TEST_F(AdminServerTest, ProbesFindAConnectionWhileAnotherClientHoldsMany) {
  StartServer();
  std::vector<std::unique_ptr<TRawConnection>> held;
  auto holdOne = [&] {
    held.push_back(std::make_unique<TRawConnection>(FAdminPort, "127.0.0.2"));
    (void)held.back()->Send("GET /health HTTP/1.1\r\n");
  };
  for (int i = 0; i < 300; ++i) holdOne();
  std::atomic<bool> stop{false};
  std::thread reconnecting([&] {
    while (!stop && held.size() < 1500) {
      holdOne();
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 20; ++i) {
    TRawConnection probe(FAdminPort, "127.0.0.1");
    TRawAnswer a;
    EXPECT_TRUE(
        probe.Send(std::string(i % 2 == 0 ? "GET /health" : "GET /ready") + " HTTP/1.1\r\n\r\n") &&
        probe.ReadAnswer(a, 5s))
        << i;
    EXPECT_EQ(a.Status, 200) << i;
    std::this_thread::sleep_for(10ms);
  }
  stop = true;
  reconnecting.join();
  int answered = 0;
  for (auto& c : held) {
    TRawAnswer a;
    if (c->Send("\r\n") && c->ReadAnswer(a, 2s)) ++answered;
  }
  EXPECT_EQ(answered, 32);
}

TEST_F(AdminServerTest, ReadyAnswers503WithAOneLineReason) {
  struct TCase {
    const char* Name;
    bool BreakLogFolder;
    bool WrongPassword;
    const char* ReasonPart;
  };
  const TCase cases[] = {
      {"log folder not writable", true, false, "is not writable"},
      {"wrong resource password", false, true, "ORA-01017"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string password;
    StartServer([&](std::string& xml) {
      if (!c.WrongPassword) return;
      const std::string key = " Password=\"";
      const auto from = xml.find(key) + key.size();
      const auto to = xml.find('"', from);
      password = xml.substr(from, to - from);
      xml.replace(from, to - from, "Wrong-Resource-Secret");
    });
    const fs::path logs = fs::path(FServer->DataDir()) / "Logs";
    const fs::path moved = fs::path(FServer->DataDir()) / "Logs.moved";
    if (c.BreakLogFolder) {
      // Root ignores file modes: a plain file where the folder was refuses
      // any file inside it, for root too.
      fs::rename(logs, moved);
      std::ofstream(logs) << "not a folder";
    }
    auto client = AdminClient(FAdminPort);
    auto res = client.Get("/ready");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_NE(res->body.find(c.ReasonPart), std::string::npos) << res->body;
    EXPECT_EQ(res->body.find('\n'), res->body.size() - 1) << res->body;
    EXPECT_EQ(res->body.find("Wrong-Resource-Secret"), std::string::npos);
    if (!password.empty()) {
      EXPECT_EQ(res->body.find(password), std::string::npos);
    }
    // /health does not depend on readiness.
    auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    if (c.BreakLogFolder) {
      fs::remove(logs);
      fs::rename(moved, logs);
    }
    FServer->Stop();
  }
}

TEST_F(AdminServerTest, OpenApiDocumentValidates) {
  ASSERT_TRUE(fs::exists(fs::path(kValidatorDir) / "node_modules/.bin/validate-api"))
      << "the OpenAPI validator is not installed: run scripts/setup.sh";
  StartServer();
  auto client = AdminClient(FAdminPort);
  auto res = client.Get("/openapi.json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  for (const char* part :
       {"\"/v1/rest/customer\"", "\"/v1/rest/auth\"", "\"vor-auth-token\"", "\"Cust Sid\"",
        "Invalid filter specification.", "Not authenticated", "Invalid auth token",
        "\"/v1/rest/customer\":{\"get\":", "\"/v1/rest/inventory\":{\"get\":",
        "\"/v1/rest/tender\":{\"get\":", "\"operationId\":\"create_customer\"",
        "\"operationId\":\"update_customer\"", "\"operationId\":\"logout\""})
    EXPECT_NE(res->body.find(part), std::string::npos) << part;

  // Dates are local times: a "date-time" format (RFC 3339, zone required)
  // would make a generated client send zones, which the server refuses.
  EXPECT_EQ(res->body.find("\"format\":\"date-time\""), std::string::npos);
  EXPECT_NE(res->body.find(R"("pattern":"^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})?$")"),
            std::string::npos);

  // Only the customer resource takes POST and PUT.
  std::size_t writes = 0;
  for (auto at = res->body.find("\"operationId\":\"create_"); at != std::string::npos;
       at = res->body.find("\"operationId\":\"create_", at + 1))
    ++writes;
  EXPECT_EQ(writes, 1u);

  const std::string good = FServer->Root() + "/openapi.json";
  const std::string broken = FServer->Root() + "/openapi-broken.json";
  std::ofstream(good) << res->body;
  // A broken copy: the login's responses are no object.
  std::string text = res->body;
  const std::string key = "\"operationId\":\"login\"";
  ASSERT_NE(text.find(key), std::string::npos);
  text.replace(text.find("\"responses\":", text.find(key)), 12, "\"responses\":7,\"x\":");
  std::ofstream(broken) << text;
  const std::string tool = std::string("'") + kValidatorDir + "/node_modules/.bin/validate-api' ";
  std::string output;
  EXPECT_EQ(FServer->RunCommand(tool + "'" + good + "'", &output), 0) << output;
  EXPECT_NE(FServer->RunCommand(tool + "'" + broken + "'", &output), 0) << output;
  EXPECT_NE(output.find("\"valid\": false"), std::string::npos) << output;
}

// The document as a generated client sees it: openapi-typescript turns it
// into types, TypeScript compiles a client over openapi-fetch that reads
// customers' JSON rows without a cast (and fails to compile on an attribute
// the server does not return), and the client runs against the REST port.
TEST_F(AdminServerTest, GeneratedClientReadsTypedRows) {
  ASSERT_TRUE(fs::exists(fs::path(kClientDir) / "node_modules/.bin/openapi-typescript"))
      << "the OpenAPI client generator is not installed: run scripts/setup.sh";
  StartServer();
  auto client = AdminClient(FAdminPort);
  auto res = client.Get("/openapi.json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // The REST port is the document's server.
  EXPECT_NE(res->body.find(
                "\"servers\":[{\"url\":\"http://{host}:" + std::to_string(FServer->Port()) + "\""),
            std::string::npos);
  for (const char* part :
       {"\"text/csv\"", "One-based number of the first row",
        "\"summary\":\"Reads inventory prices\"", "No readable attribute requested"})
    EXPECT_NE(res->body.find(part), std::string::npos) << part;
  for (const char* absent : {"application/csv", "Rows to skip", "default attributes"})
    EXPECT_EQ(res->body.find(absent), std::string::npos) << absent;

  const fs::path work = fs::path(FServer->Root()) / "client";
  fs::create_directories(work);
  std::ofstream(work / "openapi.json") << res->body;
  for (const char* file : {"client.ts", "tsconfig.json", "package.json"})
    fs::copy_file(fs::path(kClientDir) / file, work / file);
  fs::create_directory_symlink(fs::path(kClientDir) / "node_modules", work / "node_modules");
  const std::string bin = "'" + (work / "node_modules" / ".bin").string() + "/";
  std::string output;
  ASSERT_EQ(FServer->RunCommand("cd '" + work.string() + "' && " + bin +
                                    "openapi-typescript' openapi.json -o vorand.d.ts",
                                &output),
            0)
      << output;
  ASSERT_EQ(FServer->RunCommand("cd '" + work.string() + "' && " + bin + "tsc' -p .", &output), 0)
      << output;
  ASSERT_EQ(FServer->RunCommand("cd '" + work.string() + "' && node out/client.js " +
                                    "http://127.0.0.1:" + std::to_string(FServer->Port()) +
                                    " demo Demo-Pass-4711",
                                &output),
            0)
      << output;
  EXPECT_NE(output.find("rows: 3"), std::string::npos) << output;
}

TEST_F(AdminServerTest, BusyPortOrBadValuesStopTheStart) {
  const int busy = FreeLoopbackPort();
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(busy));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(sock, 4), 0);
  struct TCase {
    const char* Name;
    std::string Section;  // written past the tool's check, as a hand-edited file would be
    std::string Shown;    // a piece of the message
  };
  const TCase cases[] = {
      {"port in use", "<ADMIN Port=\"" + std::to_string(busy) + "\"/>", std::to_string(busy)},
      {"port not a number", "<ADMIN Port=\"x\"/>", "Port"},
      {"port out of range", "<ADMIN Port=\"70000\"/>", "Port"},
      {"address not IPv4", "<ADMIN Address=\"localhost\"/>", "Address"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TServerOptions options = AdminServerOptions(0);
    TServerFixture server(options);
    ASSERT_TRUE(server.MakeDataDir()) << server.Error();
    std::string xml;
    ASSERT_EQ(ReadConfigText(server, &xml), 0);
    xml.insert(xml.find("</CONFIG>"), c.Section);
    WriteConfigPastTheCheck(server, xml);
    std::string output;
    const int status = server.RunToEnd(&output);
    EXPECT_EQ(status, kExitPreparationFailed) << output;
    EXPECT_NE(output.find(c.Shown), std::string::npos) << output;
  }
  ::close(sock);
}

TEST_F(AdminServerTest, NoAdminListenerWithoutTheSection) {
  struct TCase {
    const char* Name;
    bool WithSection;
    std::size_t Listeners;
  };
  const TCase cases[] = {{"without ADMIN", false, 1}, {"with ADMIN", true, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int adminPort = c.WithSection ? FreeLoopbackPort() : 0;
    TServerFixture server(AdminServerOptions(adminPort));
    ASSERT_TRUE(server.Start()) << server.Error();
    const std::set<int> ports = ListeningPorts(server.Pid());
    EXPECT_EQ(ports.size(), c.Listeners);
    EXPECT_EQ(ports.count(server.Port()), 1u);
    if (c.WithSection) {
      EXPECT_EQ(ports.count(adminPort), 1u);
    }
    EXPECT_EQ(server.Output().find("Admin listener") != std::string::npos, c.WithSection);
  }
}

}  // namespace
