// The request road over a session store that is down or ends idle sessions.

#include <gtest/gtest.h>

#include "server/sessions/uMemorySessionStore.h"
#include "uPipelineTestKit.h"

namespace {

// A store whose server can be switched off; while on, the memory store.
class TSwitchableStore : public TSessionStore {
 public:
  bool Down = false;

  bool AddNew(const std::string& key, std::shared_ptr<TVorandAuthentication> session) override {
    Check();
    return FMemory.AddNew(key, std::move(session));
  }
  std::shared_ptr<TVorandAuthentication> Find(const std::string& key) override {
    Check();
    return FMemory.Find(key);
  }
  void Remove(const std::string& key) override {
    Check();
    FMemory.Remove(key);
  }
  std::size_t Count() override {
    Check();
    return FMemory.Count();
  }
  void EnsureServing() override { Check(); }

 private:
  void Check() const {
    if (Down) throw ESessionStoreUnavailable();
  }
  TMemorySessionStore FMemory;
};

THttpHeaderList TokenHeader(const std::string& token) { return {{"vor-auth-token", token}}; }

// 503 "Service Unavailable", never 401: a caller must keep its token.
TEST(RedisOutagePipeline, LoginTokenCheckAndLogoutAnswer503WhileTheStoreIsDown) {
  TSwitchableStore store;
  TPipelineKit kit(&store);
  const std::string token = kit.Login();
  ASSERT_FALSE(token.empty());
  store.Down = true;
  const int logonsBefore = kit.Checks.Logons;
  const THttpRequestFacts requests[] = {
      Request("POST", "/v1/rest/auth",
              {{"vor-auth-username", "alice"}, {"vor-auth-password", "secret"}}),
      Request("GET", "/v1/rest/customer?cols=a", TokenHeader(token)),
      Request("DELETE", "/v1/rest/auth", TokenHeader(token)),
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.Command);
    const THttpAnswer answer = kit.Run(request);
    EXPECT_EQ(answer.ResponseNo, 503);
    EXPECT_EQ(answer.ResponseText, "Service Unavailable");
    EXPECT_TRUE(answer.ContentText.empty());
  }
  EXPECT_EQ(FakeProbe().Reads, 0);
  // No password check for a login that could not be filed.
  EXPECT_EQ(kit.Checks.Logons, logonsBefore);

  store.Down = false;
  EXPECT_EQ(kit.Run(Request("GET", "/v1/rest/customer?cols=a", TokenHeader(token))).ResponseNo,
            200);
}

TEST(RedisIdleExpiryPipeline, AnIdleSessionsTokenAnswers401InvalidAuthToken) {
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  TMemorySessionStore store(std::chrono::minutes(15), [&] { return now; });
  TPipelineKit kit(&store);
  const std::string token = kit.Login();
  ASSERT_FALSE(token.empty());
  now += std::chrono::minutes(14);
  EXPECT_EQ(kit.Run(Request("GET", "/v1/rest/customer?cols=a", TokenHeader(token))).ResponseNo,
            200);
  now += std::chrono::minutes(15);
  const THttpAnswer answer =
      kit.Run(Request("GET", "/v1/rest/customer?cols=a", TokenHeader(token)));
  EXPECT_EQ(answer.ResponseNo, 401);
  EXPECT_EQ(answer.ContentText, "Invalid auth token");
}

}  // namespace
