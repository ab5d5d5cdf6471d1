// The real server over the Oracle backend, with the OCI client-library
// double as its client library: the demo database file is served under an
// Oracle connect identifier, so that every login, read and write of the
// server runs through db/oci/.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <stdlib.h>

#include "support/uOciDouble.h"
#include "support/uOciDoubleServer.h"
#include "support/uTestFiles.h"
#include "uIntegrationKit.h"

namespace {

class ServerOciDouble : public ::testing::Test {
 protected:
  // A server whose Service names the demo file behind the double; library
  // is what VORAND_OCI_LIBRARY names.
  void StartServer(const std::string& library, const std::string& faults,
                   const std::vector<std::pair<std::string, std::string>>& more = {}) {
    TServerOptions options = DemoServerOptions();
    for (const auto& variable : more) options.Environment.push_back(variable);
    FOci = std::make_unique<TOciDoubleServer>(std::move(options), library, faults);
    FServer = &FOci->Server();
    ASSERT_TRUE(FOci->Start()) << FOci->Error();
  }

  // 8 clients read while the database restarts (below).
  void ReadThroughARestart(const std::string& pingIdleSeconds);

  // The server's log files, after it stopped.
  std::string StoppedServerLog() {
    FServer->Stop();
    return FServer->LogText();
  }

  std::unique_ptr<TOciDoubleServer> FOci;
  TServerFixture* FServer = nullptr;
};

TEST_F(ServerOciDouble, LoginReadCreateAndALostConnection) {
  // The mid-rows loss of the last step: the fourth fetch call of the
  // server's process (see below).
  StartServer(TOciDouble::BuiltPath(), "lost:OCIStmtFetch2:4");
  if (HasFatalFailure()) return;
  auto client = FServer->NewClient();
  // The login: a standalone logon as the caller, the employee check through
  // the pooled reporting account (one fetch).
  const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
  ASSERT_FALSE(token.empty()) << FServer->Output();
  EXPECT_TRUE(Login(*client, kDemoUser, "wrong").empty());
  const httplib::Headers headers{{"vor-auth-token", token}, {"Accept", "application/json"}};

  // A page of customers (the second fetch).
  const auto page = Send(*client, "GET",
                         "/v1/rest/customer?cols=Cust%20Sid,Last%20Name&start=3&limit=5", headers);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << page->body;
  EXPECT_EQ(page->body.rfind("[{\"Cust Sid\":\"", 0), 0u) << page->body;
  size_t rows = 0;
  for (size_t at = page->body.find("\"Cust Sid\""); at != std::string::npos;
       at = page->body.find("\"Cust Sid\"", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 5u) << page->body;

  // A customer created through the backend, returning its key.
  const auto created =
      Send(*client, "POST", "/v1/rest/customer", headers,
           R"({"Customers":[{"Sbs No":"1","First Name":"Ann","Last Name":"Oci"}]})");
  ASSERT_TRUE(created);
  EXPECT_LT(created->status, 299) << created->body;
  EXPECT_EQ(created->body.rfind("{\"Customers\":[{\"Cust Sid\":\"", 0), 0u) << created->body;
  std::string key = created->body.substr(std::string("{\"Customers\":[{\"Cust Sid\":\"").size());
  key = key.substr(0, key.find('"'));
  ASSERT_FALSE(key.empty()) << created->body;

  // The connection is lost in the middle of the rows: the read's first fetch
  // (the third call) delivers the 101 rows its execute brought along, the
  // second (the fourth call) needs a round trip and loses the connection: 500;
  // the session is dropped and the next read gets a healthy one.
  const std::string all = "/v1/rest/customer?cols=Cust%20Sid,Last%20Name&start=1&limit=150";
  const auto lost = Send(*client, "GET", all, headers);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->status, 500) << lost->body << FServer->Output();
  const auto next = Send(*client, "GET", all, headers);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  // The created customer was committed.
  const auto mine = Send(
      *client, "GET",
      "/v1/rest/customer?cols=Cust%20Sid,Last%20Name&filters=Cust%20Sid%2CEQ%2C" + key, headers);
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->body, "[{\"Cust Sid\":\"" + key + "\",\"Last Name\":\"Oci\"}]");

  // The log names the client and the lost connection's error, never a password.
  const std::string log = StoppedServerLog();
  EXPECT_NE(log.find("Oracle client"), std::string::npos) << log;
  EXPECT_NE(log.find("ORA-03113"), std::string::npos) << log;
  EXPECT_EQ(log.find(DemoPassword(*FServer)), std::string::npos);
}

// The counters the double wrote at the end of the server's process.
std::map<std::string, long long> ReadCounters(const std::string& path) {
  std::map<std::string, long long> counters;
  std::ifstream in(path);
  std::string name;
  long long value = 0;
  while (in >> name >> value) counters[name] = value;
  return counters;
}

// The database restarts while 8 clients read pages of customers: every
// pooled session dies at once, and no read fails. With the checkout ping of
// every reused session (VORAND_OCI_PING_IDLE_SECONDS=0) a dead session is
// dropped and replaced before a request uses it; with the default 60 s a
// read meets the dead session at its execute and runs again on another. At
// the end no session is in use and no statement or service context is left.
TEST_F(ServerOciDouble, DatabaseRestartWhileEightClientsRead) {
  for (const char* pingIdleSeconds : {"0", "60"}) {
    SCOPED_TRACE(std::string("VORAND_OCI_PING_IDLE_SECONDS=") + pingIdleSeconds);
    ReadThroughARestart(pingIdleSeconds);
    if (HasFatalFailure()) return;
  }
}

void ServerOciDouble::ReadThroughARestart(const std::string& pingIdleSeconds) {
  constexpr int kClients = 8;
  constexpr int kReadsBefore = 10;
  constexpr int kReadsAfter = 20;
  TTestFolder counters;
  const std::string countersFile = (counters.Path() / "counters.txt").string();
  StartServer(TOciDouble::BuiltPath(), "",
              {{"VORAND_OCI_DOUBLE_RESTART_SIGNAL", std::to_string(SIGUSR2)},
               {"VORAND_OCI_PING_IDLE_SECONDS", pingIdleSeconds},
               {"VORAND_OCI_DOUBLE_COUNTERS", countersFile}});
  if (HasFatalFailure()) return;
  auto login = FServer->NewClient();
  const std::string token = Login(*login, kDemoUser, DemoPassword(*FServer));
  ASSERT_FALSE(token.empty()) << FServer->Output();
  const httplib::Headers headers{{"vor-auth-token", token}, {"Accept", "application/json"}};
  std::atomic<int> before{0}, failed{0}, done{0};
  std::atomic<bool> restarted{false};
  std::mutex firstFailureLock;
  std::string firstFailure;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      auto client = FServer->NewClient();
      const std::string path =
          "/v1/rest/customer?cols=Cust%20Sid,Last%20Name&start=" + std::to_string(1 + c * 10) +
          "&limit=20";
      for (int i = 0; i < kReadsBefore + kReadsAfter; ++i) {
        // The reads after the restart wait for it.
        while (i >= kReadsBefore && !restarted.load()) std::this_thread::yield();
        const auto res = Send(*client, "GET", path, headers);
        if (!res || res->status != 200) {
          if (failed.fetch_add(1) == 0) {
            std::lock_guard guard(firstFailureLock);
            firstFailure = res ? std::to_string(res->status) + " " + res->body : "no answer";
          }
        }
        if (i < kReadsBefore) before.fetch_add(1);
        done.fetch_add(1);
      }
    });
  }
  // Restarted while the clients read: some are in the middle of requests.
  while (before.load() < kClients * kReadsBefore / 2) std::this_thread::yield();
  ASSERT_EQ(::kill(FServer->Pid(), SIGUSR2), 0);
  restarted.store(true);
  for (auto& thread : clients) thread.join();
  EXPECT_EQ(done.load(), kClients * (kReadsBefore + kReadsAfter));
  const std::string log = StoppedServerLog();
  EXPECT_EQ(failed.load(), 0) << "requests that failed around the restart; the first: "
                              << firstFailure << "\n"
                              << log.substr(log.find("ORA-0311") == std::string::npos
                                                ? 0
                                                : log.find("ORA-0311") -
                                                      std::min<size_t>(log.find("ORA-0311"), 2000),
                                            4000);
  EXPECT_NE(log.find("ORA-03113"), std::string::npos) << "the restart met the pooled sessions";
  std::map<std::string, long long> open = ReadCounters(countersFile);
  ASSERT_FALSE(open.empty()) << "the double wrote no counters";
  EXPECT_EQ(open["sessions_in_use"], 0);
  EXPECT_EQ(open["live_service_contexts"], 0);
  EXPECT_EQ(open["live_statements"], 0);
  // Idle sessions of the resource and the reporting pool (4 each at most).
  EXPECT_LE(open["live_sessions"], 8);
}

// A commit whose connection dies has an unknown outcome on Oracle: the
// create answers 500 (never a success, never "not written"), and the test
// claims nothing about the record. The next request gets a healthy session.
TEST_F(ServerOciDouble, ACommitLostWithItsConnectionAnswers500) {
  StartServer(TOciDouble::BuiltPath(), "lost:OCITransCommit:1");
  if (HasFatalFailure()) return;
  auto client = FServer->NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
  ASSERT_FALSE(token.empty()) << FServer->Output();
  const httplib::Headers headers{{"vor-auth-token", token}, {"Accept", "application/json"}};
  const auto created =
      Send(*client, "POST", "/v1/rest/customer", headers,
           R"({"Customers":[{"Sbs No":"1","First Name":"Ann","Last Name":"Lost"}]})");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 500) << created->body;
  const auto next = Send(*client, "GET", "/v1/rest/customer?cols=Cust%20Sid&limit=3", headers);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << next->body;
  EXPECT_NE(StoppedServerLog().find("ORA-03113"), std::string::npos);
}

// Without a loadable client library the server starts and keeps serving:
// logins are refused with 401, and the reason is logged once, not per request.
TEST_F(ServerOciDouble, MissingClientLibraryRefusesLoginsAndSaysSoOnce) {
  StartServer("/nonexistent/libclntsh.so", "");
  if (HasFatalFailure()) return;
  auto client = FServer->NewClient();
  for (int i = 0; i < 3; ++i) {
    const auto res = client->Post("/v1/rest/auth",
                                  httplib::Headers{{"vor-auth-username", kDemoUser},
                                                   {"vor-auth-password", DemoPassword(*FServer)}},
                                  "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->body, "Authentication failed");
  }
  const std::string log = StoppedServerLog();
  // The client says so once; the refused logins once (one line per cause
  // per minute), not per request.
  const auto count = [&](const std::string& text) {
    size_t lines = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++lines;
    return lines;
  };
  EXPECT_EQ(count("Oracle client unavailable"), 2u) << log;
  EXPECT_EQ(count("Login refused: the database could not check the password"), 1u) << log;
  EXPECT_NE(log.find("/nonexistent/libclntsh.so"), std::string::npos);
}

// The round trips of one kind in the counters file the double writes when
// the server ends ("execute 12" lines); -1 when the file has no such line.
long long RoundTrips(const std::string& countersFile, const std::string& kind) {
  std::ifstream in(countersFile);
  std::string name;
  long long count = 0;
  while (in >> name >> count)
    if (name == kind) return count;
  return -1;
}

// A read that names no readable attribute (no cols, an empty one, only
// unknown names) is the caller's omission: 400 with a plain reason on every
// resource, and no statement reaches the database: the server's executes are
// those of a run that only logs in.
TEST_F(ServerOciDouble, EmptySelectListIsRefusedBeforeTheDatabase) {
  const std::string counters = testing::TempDir() + "vorand-empty-cols-counters";
  const auto runServer = [&](bool reads) -> long long {
    std::filesystem::remove(counters);
    StartServer(TOciDouble::BuiltPath(), "", {{"VORAND_OCI_DOUBLE_COUNTERS", counters}});
    if (HasFatalFailure()) return -1;
    auto client = FServer->NewClient();
    const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
    EXPECT_FALSE(token.empty()) << FServer->Output();
    const httplib::Headers headers{{"vor-auth-token", token}, {"Accept", "application/json"}};
    if (reads) {
      for (const char* resource :
           {"customer", "inventory", "quantities", "prices", "invoice", "tender"}) {
        for (const char* query :
             {"", "?cols=", "?cols=No%20Such%20Attribute&limit=5", "?filters=Sbs%20No,EQ,1"}) {
          SCOPED_TRACE(std::string(resource) + query);
          const auto res =
              Send(*client, "GET", std::string("/v1/rest/") + resource + query, headers);
          EXPECT_TRUE(res);
          if (!res) continue;
          EXPECT_EQ(res->status, 400);
          EXPECT_NE(res->reason.find("No readable attribute requested"), std::string::npos)
              << res->reason;
        }
      }
    }
    FServer->Stop();
    return RoundTrips(counters, "execute");
  };
  const long long loginOnly = runServer(false);
  const long long withEmptyReads = runServer(true);
  ASSERT_GT(loginOnly, 0) << "no counters in " << counters;
  EXPECT_EQ(withEmptyReads, loginOnly);
  std::filesystem::remove(counters);
}

}  // namespace
