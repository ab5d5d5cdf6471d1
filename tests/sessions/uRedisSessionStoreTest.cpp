// The Redis session store against a real redis-server of the test's own.

#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <csignal>
#include <thread>

#include "server/sessions/uRedisSessionStore.h"
#include "server/sessions/uVorandSessions.h"
#include "support/uRedisServerFixture.h"

namespace {

constexpr auto kNoIdle = std::chrono::seconds(0);

std::shared_ptr<TVorandAuthentication> Session(const std::string& user) {
  auto u = std::make_unique<TVorandUser>();
  u->Username = user;
  u->EmployeeName = "Employee " + user;
  u->EmployeeID = 4711;
  u->Active = true;
  return std::make_shared<TVorandAuthentication>(std::move(u));
}

// Logs in whoever gives the password "Pw-Of-Alice-1".
class TFakeChecks : public TVorandAccountChecks {
 public:
  bool Logon(const std::string&, const std::string& password) override {
    return password == "Pw-Of-Alice-1";
  }
  std::optional<TVorandEmployeeRecord> FindEmployee(const std::string&) override {
    return TVorandEmployeeRecord{"Alice Employee-Name", 4711, true};
  }
};

class RedisSessionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TRedisServerFixture::Binary().empty())
      GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
    // A write to a connection Redis has closed must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(FRedis.Start()) << FRedis.Error();
    FLogger.StartLogging(FSink);
    FLogger.SetLogLevel(0);
  }

  TRedisAddress Address() const { return *ParseRedisAddress(FRedis.Url()); }
  std::unique_ptr<TRedisSessionStore> NewStore(std::chrono::seconds idle = kNoIdle) {
    return std::make_unique<TRedisSessionStore>(Address(), FSeal, idle, FLogger);
  }
  // Commands of the test's own, past the store.
  TRedisReply Raw(std::initializer_list<std::string_view> words) { return FRaw->Run(words); }
  long long TtlOf(const std::string& key) { return Raw({"TTL", key})->integer; }
  std::vector<std::string> Lines() const { return FSink->Lines(); }

  TRedisServerFixture FRedis;
  TSessionSeal FSeal{"test key material"};
  TKwLogger FLogger{"RedisTest", false};
  std::shared_ptr<TMemoryLogSink> FSink = std::make_shared<TMemoryLogSink>();
  TKwLogger FRawLogger{"RedisRaw", false};
  std::unique_ptr<TRedisClient> FRaw =
      std::make_unique<TRedisClient>(*ParseRedisAddress(FRedis.Url()), FRawLogger);
};

TEST_F(RedisSessionStore, ATokenIsFiledOnceAcrossServersAndALogoutEndsItOnAll) {
  auto a = NewStore();
  auto b = NewStore();  // another server: its own connections, the same Redis
  ASSERT_TRUE(a->AddNew("TOKEN1", Session("alice")));
  EXPECT_FALSE(b->AddNew("TOKEN1", Session("bob")));  // SET NX
  const auto found = b->Find("TOKEN1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->User().Username, "alice");
  EXPECT_EQ(found->User().EmployeeName, "Employee alice");
  EXPECT_EQ(found->EmployeeID(), 4711);
  EXPECT_EQ(a->Count(), 1u);
  b->Remove("TOKEN1");
  EXPECT_FALSE(a->Find("TOKEN1"));
  EXPECT_EQ(a->Count(), 0u);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RedisSessionStore, NoTokenUserNameOrPasswordIsStored) {
  auto store = NewStore();
  TFakeChecks checks;
  TVorandSessions sessions(std::make_shared<TCrypt>("0123456789abcdef", "0011223344556677"), checks,
                           *store, FLogger);
  const TTokenKey tokenKey{"fedcba9876543210", "0011223344556677"};
  std::vector<std::string> tokens;
  for (int i = 0; i < 3; ++i) {
    const auto login = sessions.Authenticate(tokenKey, "alice.login", "Pw-Of-Alice-1", "");
    ASSERT_EQ(login.Status, 200);
    tokens.push_back(login.TokenOrMessage);
    ASSERT_TRUE(sessions.CheckAuthentication(login.TokenOrMessage));
  }
  const auto keys = Raw({"KEYS", "*"});
  ASSERT_EQ(keys->elements, 3u);
  for (std::size_t i = 0; i < keys->elements; ++i) {
    const std::string key(keys->element[i]->str, keys->element[i]->len);
    SCOPED_TRACE(key);
    EXPECT_EQ(key.rfind(kRedisSessionPrefix, 0), 0u);
    const auto value = Raw({"GET", key});
    ASSERT_EQ(value->type, REDIS_REPLY_STRING);
    const std::string stored(value->str, value->len);
    for (std::string secret :
         {std::string("alice"), std::string("Pw-Of-Alice-1"), std::string("Employee-Name")}) {
      EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
      EXPECT_EQ(key.find(secret), std::string::npos) << secret;
    }
    for (const std::string& token : tokens) {
      EXPECT_EQ(key.find(token), std::string::npos);
      EXPECT_EQ(stored.find(token), std::string::npos);
    }
  }
  sessions.RemoveAuthentication(tokens[0]);
  EXPECT_FALSE(sessions.CheckAuthentication(tokens[0]));
  EXPECT_EQ(sessions.Count(), 2u);
}

TEST_F(RedisSessionStore, AnIdleTimeIsTheKeysTtlAndEveryLookupRenewsIt) {
  auto lasting = NewStore();
  ASSERT_TRUE(lasting->AddNew("LASTING", Session("alice")));
  EXPECT_EQ(TtlOf(lasting->RedisKey("LASTING")), -1);  // valid until logout

  auto store = NewStore(std::chrono::seconds(600));
  ASSERT_TRUE(store->AddNew("IDLE", Session("alice")));
  const std::string key = store->RedisKey("IDLE");
  EXPECT_GT(TtlOf(key), 590);
  Raw({"EXPIRE", key, "30"});
  ASSERT_LE(TtlOf(key), 30);
  ASSERT_TRUE(store->Find("IDLE"));
  EXPECT_GT(TtlOf(key), 590);
}

TEST_F(RedisSessionStore, AnExpiredSessionIsNoSession) {
  auto store = NewStore(std::chrono::seconds(600));
  ASSERT_TRUE(store->AddNew("SOON", Session("alice")));
  const std::string key = store->RedisKey("SOON");
  // As if the idle time had passed: Redis removes the key itself.
  Raw({"PEXPIRE", key, "1"});
  for (int i = 0; i < 500 && Raw({"EXISTS", key})->integer != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(store->Find("SOON"));
}

TEST_F(RedisSessionStore, ARecordChangedInRedisIsRefused) {
  auto store = NewStore();
  ASSERT_TRUE(store->AddNew("T", Session("alice")));
  Raw({"SET", store->RedisKey("T"), "forged"});
  EXPECT_FALSE(store->Find("T"));
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("does not open"), std::string::npos);
}

TEST_F(RedisSessionStore, AnOutageAnswersUnavailableWithOneLineUntilRedisIsBack) {
  auto store = NewStore();
  ASSERT_TRUE(store->AddNew("T", Session("alice")));
  FRedis.Stop();
  for (int i = 0; i < 20; ++i) {
    EXPECT_THROW(store->Find("T"), ESessionStoreUnavailable);
    EXPECT_THROW(store->AddNew("U", Session("bob")), ESessionStoreUnavailable);
    EXPECT_THROW(store->Remove("T"), ESessionStoreUnavailable);
  }
  // A login is refused before its password check.
  EXPECT_THROW(store->EnsureServing(), ESessionStoreUnavailable);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("Session store unreachable"), std::string::npos) << Lines()[0];
  EXPECT_NE(Lines()[0].find(kLogError), std::string::npos);
  EXPECT_EQ(Lines()[0].find(std::to_string(FRedis.Port())), std::string::npos) << Lines()[0];

  ASSERT_TRUE(FRedis.Start()) << FRedis.Error();
  // Served again without a new store, once the back-off lets a probe through.
  bool served = false;
  for (int i = 0; i < 400 && !served; ++i) {
    try {
      EXPECT_FALSE(store->Find("T"));  // a restart without persistence forgets
      served = true;
    } catch (const ESessionStoreUnavailable&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ASSERT_TRUE(served);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_NE(Lines()[1].find("Session store reachable again"), std::string::npos) << Lines()[1];
  EXPECT_NO_THROW(store->EnsureServing());
}

TEST_F(RedisSessionStore, AKeptConnectionThatDiedWithARestartIsRetriedOnce) {
  auto store = NewStore();
  ASSERT_TRUE(store->AddNew("T", Session("alice")));
  ASSERT_EQ(store->Client().KeptCount(), 1u);
  FRedis.Stop();
  ASSERT_TRUE(FRedis.Start()) << FRedis.Error();
  EXPECT_FALSE(store->Find("T"));
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(store->Client().KeptCount(), 1u);
}

TEST_F(RedisSessionStore, ARedisThatAnswersNothingTimesOut) {
  auto store = NewStore();
  ASSERT_TRUE(store->AddNew("T", Session("alice")));
  FRedis.Pause();
  EXPECT_THROW(store->Find("T"), ESessionStoreUnavailable);
  FRedis.Resume();
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("no answer within 1000 ms"), std::string::npos) << Lines()[0];
}

TEST_F(RedisSessionStore, ConnectionsAreKeptUpToThePoolSize) {
  auto store = NewStore();
  ASSERT_TRUE(store->AddNew("T", Session("alice")));
  std::vector<std::thread> threads;
  for (int t = 0; t < 24; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) store->Find("T");
    });
  for (auto& t : threads) t.join();
  EXPECT_GE(store->Client().KeptCount(), 1u);
  EXPECT_LE(store->Client().KeptCount(), TRedisClient::kMaxKept);
  // Redis sees the closed connections go a moment after they were closed.
  std::size_t count = 0;
  for (int i = 0; i < 200; ++i) {
    const auto clients = Raw({"CLIENT", "LIST"});
    const std::string list(clients->str, clients->len);
    count = 0;
    for (std::size_t at = 0; (at = list.find("cmd=", at)) != std::string::npos; ++at) ++count;
    if (count <= TRedisClient::kMaxKept + 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(count, TRedisClient::kMaxKept + 1);  // the store's and the test's own
}

TEST_F(RedisSessionStore, CountWalksOnlyTheSessionKeys) {
  auto store = NewStore();
  for (const char* token : {"A", "B", "C"}) ASSERT_TRUE(store->AddNew(token, Session(token)));
  Raw({"SET", "unrelated", "x"});
  EXPECT_EQ(store->Count(), 3u);
}

// ---- The outage state on its own clock -------------------------------------------

TEST(RedisHealth, OneLinePerOutageAReminderAMinuteAndBackOffToFiveSeconds) {
  TKwLogger logger{"HealthTest", false};
  auto sink = std::make_shared<TMemoryLogSink>();
  logger.StartLogging(sink);
  logger.SetLogLevel(0);
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  TRedisHealth health(logger, [&] { return now; });
  using A = TRedisHealth::TAdmission;

  EXPECT_EQ(health.Admit(), A::Go);
  health.Failed(false, "Connection refused");
  // Back-off: each failed probe doubles the wait, up to 5 s.
  std::vector<long> waits;
  for (int round = 0; round < 9; ++round) {
    long waited = 0;
    while (health.Admit() == A::Refuse) {
      EXPECT_TRUE(health.Refusing());
      now += std::chrono::milliseconds(50);
      waited += 50;
    }
    // One probe at a time: the others are refused at once.
    EXPECT_EQ(health.Admit(), A::Refuse);
    waits.push_back(waited);
    health.Failed(true, "Connection refused");
  }
  EXPECT_EQ(waits, (std::vector<long>{100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000}));
  // 21.3 s so far: one line. A reminder once a minute, however many refusals.
  EXPECT_EQ(sink->Lines().size(), 1u);
  for (int i = 0; i < 120; ++i) {
    now += std::chrono::seconds(1);
    if (health.Admit() == A::Probe) health.Failed(true, "Connection refused");
  }
  EXPECT_EQ(sink->Lines().size(), 3u);
  EXPECT_NE(sink->Lines()[1].find("still unreachable"), std::string::npos);
  while (health.Admit() != A::Probe) now += std::chrono::milliseconds(100);
  health.Succeeded(true);
  EXPECT_EQ(health.Admit(), A::Go);
  ASSERT_EQ(sink->Lines().size(), 4u);
  EXPECT_NE(sink->Lines()[3].find("reachable again"), std::string::npos);
  // The next outage starts with a line of its own and the first wait again.
  health.Failed(false, "Connection reset by peer");
  EXPECT_EQ(sink->Lines().size(), 5u);
  now += std::chrono::milliseconds(100);
  EXPECT_EQ(health.Admit(), A::Probe);
}

}  // namespace
