// The real server's embedded database file under an administrator's hands:
// replaced while clients write (nothing acknowledged lost), backed up while they write, restored
// while the server runs and once it is stopped (vorand-backup).

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite/uSqliteFileLock.h"
#include "support/uTestFiles.h"
#include "uIntegrationKit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWriters = 4;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// vorand-backup with the arguments; its exit status.
int Backup(const TServerFixture& server, const std::string& arguments, std::string* output) {
  return server.RunCommand(
      "'" + std::string(VORAND_BINARY_DIR) + "/vorand-backup' " + arguments + " 2>&1", output);
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Creates one customer; its Cust Sid, or "" when the answer is not 201.
std::string CreateCustomer(httplib::Client& client, const std::string& token, int number,
                           int* status = nullptr) {
  const auto res = Send(client, "POST", "/v1/rest/customer",
                        httplib::Headers{{"vor-auth-token", token}, {"Accept", "application/json"}},
                        "{\"Customers\":[{\"Sbs No\":\"1\",\"First Name\":\"Writer\",\"Last "
                        "Name\":\"N" +
                            std::to_string(number) + "\",\"Address1\":\"1 File Rd\"}]}");
  if (status != nullptr) *status = res ? res->status : -1;
  if (!res || res->status != 201) return {};
  const std::string prefix = "{\"Customers\":[{\"Cust Sid\":\"";
  if (res->body.rfind(prefix, 0) != 0) return {};
  return res->body.substr(prefix.size(), res->body.find('"', prefix.size()) - prefix.size());
}

int ReadStatus(httplib::Client& client, const std::string& token, const std::string& filter = "") {
  const auto res =
      client.Get("/v1/rest/customer?cols=Cust%20Sid&limit=5" +
                     (filter.empty() ? std::string() : "&filters=" + UrlEncoded(filter)),
                 httplib::Headers{{"vor-auth-token", token}, {"Accept", "application/json"}});
  return res ? res->status : -1;
}

// The values of one column of a query on an SQLite file ("" on error).
std::set<std::string> Column(const std::string& path, const std::string& sql) {
  std::set<std::string> values;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        values.insert(text != nullptr ? text : "");
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return values;
}

// Writers creating customers until told to stop; every acknowledged Cust Sid
// is kept.
class TWriters {
 public:
  TWriters(const TServerFixture& server, const std::string& token) {
    for (int w = 0; w < kWriters; ++w) {
      FThreads.emplace_back([this, &server, token, w] {
        auto client = server.NewClient();
        for (int n = 0; !FStop; ++n) {
          const bool late = Finishing();  // sent after FinishSoon
          int status = 0;
          const std::string sid = CreateCustomer(*client, token, w * 100000 + n, &status);
          std::lock_guard<std::mutex> lock(FLock);
          FLast[w] = status;
          if (!sid.empty()) FAcknowledged.push_back(sid);
          if (late) FLate.push_back(status);
          if (status == 500 && FStopAfterError) break;
          if (FAfterMark[w] >= 0 && ++FAfterMark[w] > 20) break;
        }
      });
    }
  }
  ~TWriters() { Stop(); }

  // Blocks until the writers together had count creates acknowledged.
  void WaitFor(std::size_t count) {
    for (int i = 0; i < 6000; ++i) {
      {
        std::lock_guard<std::mutex> lock(FLock);
        if (FAcknowledged.size() >= count) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::vector<std::string> Acknowledged() {
    std::lock_guard<std::mutex> lock(FLock);
    return FAcknowledged;
  }
  // From now on each writer makes at most 20 more requests, and stops at its
  // first 500.
  void FinishSoon() {
    std::lock_guard<std::mutex> lock(FLock);
    FStopAfterError = true;
    for (int& mark : FAfterMark) mark = 0;
  }
  // After FinishSoon: blocks until every writer has stopped by itself.
  void Join() {
    for (auto& t : FThreads)
      if (t.joinable()) t.join();
  }
  // Stops the writers after the requests they are making now.
  void Stop() {
    FStop = true;
    Join();
  }
  std::vector<int> LastStatuses() {
    std::lock_guard<std::mutex> lock(FLock);
    return std::vector<int>(FLast, FLast + kWriters);
  }
  // The statuses of the creates sent after FinishSoon.
  std::vector<int> LateStatuses() {
    std::lock_guard<std::mutex> lock(FLock);
    return FLate;
  }

 private:
  bool Finishing() {
    std::lock_guard<std::mutex> lock(FLock);
    return FStopAfterError;
  }

  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::vector<std::string> FAcknowledged;
  std::vector<int> FLate;
  int FLast[kWriters] = {};
  int FAfterMark[kWriters] = {-1, -1, -1, -1};
  bool FStopAfterError = false;
  std::vector<std::thread> FThreads;
};

// The file renamed over while 4 clients create customers: every create
// acknowledged is in the old file afterwards (the server writes its log into
// it and moves the log aside), the replacing file is never written, stays
// sound, and a server started on it serves it.
TEST(DatabaseFile, ReplacedUnderWritersLosesNoAcknowledgedCreate) {
  TServerFixture server(DemoServerOptions());
  ASSERT_TRUE(server.Start()) << server.Error();
  const std::string db = DemoDatabasePath(server);
  const std::string old = server.DataDir() + "/old.db";
  const std::string other = server.DataDir() + "/other.db";
  std::string output;
  // A sound database with the same accounts: opened afresh, it would serve.
  ASSERT_EQ(Backup(server, Quoted(db) + " backup " + Quoted(other), &output), 0) << output;
  auto client = server.NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(server));
  ASSERT_FALSE(token.empty());
  const std::string replacing = ReadFileBytes(other);
  std::vector<std::string> acknowledged;
  {
    TWriters writers(server, token);
    writers.WaitFor(40);
    // The old file keeps a name of its own, as after "mv db old.db".
    fs::create_hard_link(db, old);
    fs::rename(other, db);
    // A create under way at the rename may still end in the old file and
    // answer 201: its commit can be written while the file is renamed over
    // (nothing orders another process's rename against it). Every create
    // sent after the rename fails, so each writer ends with a 500.
    writers.FinishSoon();
    writers.Join();
    for (int status : writers.LastStatuses()) EXPECT_EQ(status, 500);
    for (int status : writers.LateStatuses()) EXPECT_EQ(status, 500);
    acknowledged = writers.Acknowledged();
    EXPECT_EQ(ReadStatus(*client, token), 500);
    const auto login = client->Post("/v1/rest/auth",
                                    httplib::Headers{{"vor-auth-username", kDemoUser},
                                                     {"vor-auth-password", DemoPassword(server)}},
                                    "", "text/plain");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 401);
    int status = 0;
    EXPECT_EQ(CreateCustomer(*client, token, 1, &status), "");
    EXPECT_EQ(status, 500);
    EXPECT_TRUE(ReadFileBytes(db) == replacing) << "the server wrote into the replacing file";
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_TRUE(ReadFileBytes(db) == replacing)
        << "the server's stop wrote into the replacing file";
  }
  const std::string log = server.LogText();
  EXPECT_EQ(Count(log, "was replaced by another file"), 1u);
  EXPECT_NE(log.find("vorand-backup " + db + " restore"), std::string::npos);
  EXPECT_NE(log.find("is now " + old), std::string::npos) << log;
  EXPECT_NE(log.find("is now " + db + "-wal.replaced-"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(db + "-wal"));
  EXPECT_FALSE(fs::exists(db + "-shm"));

  // The old file holds every acknowledged create.
  EXPECT_EQ(Column(old, "pragma integrity_check"), std::set<std::string>{"ok"});
  const std::set<std::string> customers = Column(old, "select cust_sid from customer");
  ASSERT_GE(acknowledged.size(), 40u);
  for (const std::string& sid : acknowledged) {
    EXPECT_EQ(customers.count(sid), 1u) << "acknowledged create " << sid << " missing";
  }
  // The replacing file is as it was, sound, and served after a restart.
  EXPECT_EQ(Column(db, "pragma integrity_check"), std::set<std::string>{"ok"});
  EXPECT_TRUE(ReadFileBytes(db) == replacing) << "opening the replacing file changed it";
  ASSERT_TRUE(server.Start()) << server.Error();
  client = server.NewClient();
  const std::string again = Login(*client, kDemoUser, DemoPassword(server));
  ASSERT_FALSE(again.empty());
  const auto all =
      client->Get("/v1/rest/customer?cols=Cust%20Sid",
                  httplib::Headers{{"vor-auth-token", again}, {"Accept", "application/json"}});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->status, 200) << all->body.substr(0, 300);
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(Column(db, "pragma integrity_check"), std::set<std::string>{"ok"});
}

TEST(DatabaseFile, BackupUnderWritersHoldsEveryAcknowledgedCreate) {
  TServerFixture server(DemoServerOptions());
  ASSERT_TRUE(server.Start()) << server.Error();
  const std::string db = DemoDatabasePath(server);
  const std::string copy = server.Root() + "/copy.db";
  auto client = server.NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(server));
  ASSERT_FALSE(token.empty());
  std::vector<std::string> before;
  std::string output;
  int rc = -1;
  {
    TWriters writers(server, token);
    writers.WaitFor(40);
    before = writers.Acknowledged();
    rc = Backup(server, Quoted(db) + " backup " + Quoted(copy), &output);
    const std::size_t during = writers.Acknowledged().size();
    writers.WaitFor(during + 20);  // the writers went on
  }
  ASSERT_EQ(rc, 0) << output;
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Column(copy, "pragma integrity_check"), std::set<std::string>{"ok"});
  const std::set<std::string> customers = Column(copy, "select cust_sid from customer");
  const std::set<std::string> addresses = Column(copy, "select cust_sid from cust_address");
  ASSERT_GE(before.size(), 40u);
  for (const std::string& sid : before) {
    EXPECT_EQ(customers.count(sid), 1u) << "acknowledged create " << sid << " missing";
    EXPECT_EQ(addresses.count(sid), 1u) << "address of " << sid << " missing";
  }
  // The copy is never overwritten.
  const std::string bytes = ReadFileBytes(copy);
  EXPECT_EQ(Backup(server, Quoted(db) + " backup " + Quoted(copy), &output), 1) << output;
  EXPECT_TRUE(ReadFileBytes(copy) == bytes) << "the copy was overwritten";
}

TEST(DatabaseFile, RestoreIsRefusedWhileTheServerRunsAndWorksOnceItStopped) {
  TServerFixture server(DemoServerOptions());
  ASSERT_TRUE(server.Start()) << server.Error();
  const std::string db = DemoDatabasePath(server);
  const std::string copy = server.Root() + "/copy.db";
  std::string output;
  ASSERT_EQ(Backup(server, Quoted(db) + " backup " + Quoted(copy), &output), 0) << output;
  auto client = server.NewClient();
  std::string token = Login(*client, kDemoUser, DemoPassword(server));
  ASSERT_FALSE(token.empty());
  const std::string after = CreateCustomer(*client, token, 7);
  ASSERT_FALSE(after.empty());
  const std::string sidFilter = "Cust Sid,EQ," + after;

  EXPECT_EQ(Backup(server, Quoted(db) + " restore " + Quoted(copy), &output), 3) << output;
  EXPECT_NE(output.find("refused"), std::string::npos) << output;
  EXPECT_EQ(Column(db, "select cust_sid from customer where cust_sid = " + after),
            std::set<std::string>{after})
      << "the refused restore changed the file";
  EXPECT_EQ(ReadStatus(*client, token, sidFilter), 200);

  ASSERT_EQ(server.Stop(), 0);
  const fs::perms mode = fs::status(db).permissions();
  ASSERT_EQ(Backup(server, Quoted(db) + " restore " + Quoted(copy), &output), 0) << output;
  EXPECT_EQ(fs::status(db).permissions(), mode);
  EXPECT_FALSE(fs::exists(db + "-wal"));
  EXPECT_FALSE(fs::exists(db + "-shm"));
  EXPECT_TRUE(Column(db, "select cust_sid from customer where cust_sid = " + after).empty());

  // A server does not start while a restore holds the lock file.
  {
    const auto restoring = TSqliteFileLock::TryAcquire(db, TSqliteLockMode::Exclusive);
    ASSERT_TRUE(restoring);
    EXPECT_FALSE(server.Start());
    EXPECT_NE(server.Error().find("is being restored"), std::string::npos) << server.Error();
  }

  ASSERT_TRUE(server.Start()) << server.Error();
  client = server.NewClient();
  token = Login(*client, kDemoUser, DemoPassword(server));
  ASSERT_FALSE(token.empty());
  const auto res =
      client->Get("/v1/rest/customer?cols=Cust%20Sid&filters=" + UrlEncoded(sidFilter),
                  httplib::Headers{{"vor-auth-token", token}, {"Accept", "application/json"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "[]") << "the restored file still holds the create made after the backup";
}

}  // namespace
