// Two servers sharing their sessions through Redis behind nginx: a real
// redis-server, two VorandLite servers on one demo data directory's database
// and secrets, and nginx as a round-robin load balancer in front of them.

#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "server/config/uVorandSecrets.h"
#include "server/sessions/uRedisClient.h"
#include "server/sessions/uRedisSessionStore.h"
#include "server/sessions/uSessionSeal.h"
#include "support/uNginxFixture.h"
#include "support/uRedisServerFixture.h"
#include "uIntegrationKit.h"

namespace {

constexpr const char* kRead = "/v1/rest/customer?cols=Cust%20Sid&limit=1";
constexpr int kIdleMinutes = 5;

httplib::Headers TokenHeader(const std::string& token) { return {{"vor-auth-token", token}}; }

std::string Upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class RedisSharedSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TRedisServerFixture::Binary().empty())
      GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
    if (TNginxFixture::Binary().empty())
      GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs it)";
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(FRedis.Start()) << FRedis.Error();
    const std::string sessions = "<SESSIONS Store=\"" + FRedis.Url() + "\" IdleMinutes=\"" +
                                 std::to_string(kIdleMinutes) + "\"/>";
    TServerOptions a = DemoServerOptions();
    a.ExtraConfig = sessions;
    FA = std::make_unique<TServerFixture>(a);
    ASSERT_TRUE(FA->Start()) << FA->Error();
    TServerOptions b = DemoServerOptions();
    b.ShareDataDirOf = FA->DataDir();
    b.ExtraConfig = sessions;
    FB = std::make_unique<TServerFixture>(b);
    ASSERT_TRUE(FB->Start()) << FB->Error();
    FNginx = std::make_unique<TNginxFixture>(std::vector<int>{FA->Port(), FB->Port()});
    ASSERT_TRUE(FNginx->Start()) << FNginx->Error();
    FFront = FNginx->NewClient();
  }

  std::string Upstream(const TServerFixture& server) const {
    return "127.0.0.1:" + std::to_string(server.Port());
  }
  // Status and text of a read with token straight at one server: the body
  // of the pipeline's own answers ("Invalid auth token"), else the reason
  // phrase ("Service Unavailable").
  std::pair<int, std::string> ReadAt(const TServerFixture& server, const std::string& token) {
    const auto res = server.NewClient()->Get(kRead, TokenHeader(token));
    if (!res) return {0, "no answer"};
    return {res->status, res->status == 200 || res->body.empty() ? res->reason : res->body};
  }
  // Logs in through nginx until it succeeds (a server that has just seen
  // Redis come back waits out its back-off first); empty after 20 s.
  std::string LoginWhenServed() {
    for (int i = 0; i < 200; ++i) {
      const std::string token = Login(*FFront, kDemoUser, kDemoPassword);
      if (!token.empty()) return token;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  // How often text stands in the server's log files, once it is there count
  // times (the log is written behind the requests; waits up to 10 s).
  static std::size_t LogCount(const TServerFixture& server, const std::string& text,
                              std::size_t count) {
    std::size_t found = 0;
    for (int i = 0; i < 100 && found < count; ++i) {
      found = 0;
      const std::string log = server.LogText();
      for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
      if (found < count) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
  }
  // The Redis key of a token, computed as the servers do from the secrets.
  std::string RedisKeyOf(const std::string& token) const {
    const TSessionSeal seal(TVorandSecrets::LoadFile(FA->DataDir() + "/vorand.secrets"));
    return std::string(kRedisSessionPrefix) + seal.KeyName(Upper(token));
  }

  TRedisServerFixture FRedis;
  std::unique_ptr<TServerFixture> FA;
  std::unique_ptr<TServerFixture> FB;
  std::unique_ptr<TNginxFixture> FNginx;
  std::unique_ptr<httplib::Client> FFront;
};

TEST_F(RedisSharedSessions, ATokenFromOneServerServesOnBothUntilItsLogout) {
  const std::string token = Login(*FFront, kDemoUser, kDemoPassword);
  ASSERT_FALSE(token.empty());
  std::set<std::string> answeredBy;
  for (int i = 0; i < 8; ++i) {
    const auto res = FFront->Get(kRead, TokenHeader(token));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    answeredBy.insert(res->get_header_value("X-Upstream"));
  }
  EXPECT_EQ(answeredBy, (std::set<std::string>{Upstream(*FA), Upstream(*FB)}));

  const auto logout = Send(*FFront, "DELETE", "/v1/rest/auth", TokenHeader(token));
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->status, 200);
  for (const TServerFixture* server : {FA.get(), FB.get()}) {
    SCOPED_TRACE(server->Port());
    EXPECT_EQ(ReadAt(*server, token), std::make_pair(401, std::string("Invalid auth token")));
  }
}

TEST_F(RedisSharedSessions, RedisDownAnswers503OnBothAndServingResumesWithoutARestart) {
  const std::string token = Login(*FFront, kDemoUser, kDemoPassword);
  ASSERT_FALSE(token.empty());
  FRedis.Stop();
  for (const TServerFixture* server : {FA.get(), FB.get()}) {
    SCOPED_TRACE(server->Port());
    EXPECT_EQ(ReadAt(*server, token), std::make_pair(503, std::string("Service Unavailable")));
    const auto login = server->NewClient()->Post(
        "/v1/rest/auth",
        httplib::Headers{{"vor-auth-username", kDemoUser}, {"vor-auth-password", kDemoPassword}},
        "", "text/plain");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 503);
    const auto logout = Send(*server->NewClient(), "DELETE", "/v1/rest/auth", TokenHeader(token));
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 503);
  }

  ASSERT_TRUE(FRedis.Start()) << FRedis.Error();
  const std::string fresh = LoginWhenServed();
  ASSERT_FALSE(fresh.empty());
  for (const TServerFixture* server : {FA.get(), FB.get()}) {
    SCOPED_TRACE(server->Port());
    std::pair<int, std::string> read;
    for (int i = 0; i < 200; ++i) {
      read = ReadAt(*server, fresh);
      if (read.first != 503) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(read.first, 200) << read.second;
    // This Redis keeps nothing on disk: its restart forgot the old session.
    EXPECT_EQ(ReadAt(*server, token).first, 401);
    // One line when the outage began and one when it ended, however many
    // requests were refused.
    EXPECT_EQ(LogCount(*server, "Session store unreachable", 1), 1u);
    EXPECT_EQ(LogCount(*server, "Session store reachable again", 1), 1u);
  }
}

TEST_F(RedisSharedSessions, AServerStoppedAndStartedAgainKeepsTheSessions) {
  const std::string token = Login(*FA->NewClient(), kDemoUser, kDemoPassword);
  ASSERT_FALSE(token.empty());
  FA->Stop();
  const auto res = FFront->Get(kRead, TokenHeader(token));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // nginx names every server it tried: the stopped one, then the one that
  // answered.
  const std::string tried = res->get_header_value("X-Upstream");
  EXPECT_EQ(tried.substr(tried.rfind(' ') + 1), Upstream(*FB)) << tried;
  ASSERT_TRUE(FA->Start()) << FA->Error();
  EXPECT_EQ(ReadAt(*FA, token).first, 200);
  EXPECT_EQ(ReadAt(*FB, token).first, 200);
}

TEST_F(RedisSharedSessions, AServerStartedWhileRedisIsDownServesOnceItIsBack) {
  FRedis.Stop();
  FA->Stop();
  ASSERT_TRUE(FA->Start()) << FA->Error();
  EXPECT_EQ(ReadAt(*FA, "00112233445566778899AABBCCDDEEFF"),
            std::make_pair(503, std::string("Service Unavailable")));
  EXPECT_EQ(LogCount(*FA, "Session store unreachable", 1), 1u);
  ASSERT_TRUE(FRedis.Start()) << FRedis.Error();
  const std::string token = LoginWhenServed();
  ASSERT_FALSE(token.empty());
  std::pair<int, std::string> read;
  for (int i = 0; i < 200; ++i) {
    read = ReadAt(*FA, token);
    if (read.first != 503) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(read.first, 200) << read.second;
}

TEST_F(RedisSharedSessions, AnIdleSessionEndsWith401OnBoth) {
  const std::string token = Login(*FFront, kDemoUser, kDemoPassword);
  ASSERT_FALSE(token.empty());
  TKwLogger logger{"RedisRaw", false};
  TRedisClient redis(*ParseRedisAddress(FRedis.Url()), logger);
  const std::string key = RedisKeyOf(token);
  const long long ttl = redis.Run({"TTL", key})->integer;
  EXPECT_GT(ttl, kIdleMinutes * 60 - 10);
  EXPECT_LE(ttl, kIdleMinutes * 60);
  // As if the idle minutes had passed: Redis removes the key itself.
  redis.Run({"PEXPIRE", key, "1"});
  for (int i = 0; i < 500 && redis.Run({"EXISTS", key})->integer != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (const TServerFixture* server : {FA.get(), FB.get()}) {
    SCOPED_TRACE(server->Port());
    EXPECT_EQ(ReadAt(*server, token), std::make_pair(401, std::string("Invalid auth token")));
  }
}

}  // namespace
