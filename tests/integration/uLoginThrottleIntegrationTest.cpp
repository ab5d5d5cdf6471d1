// The login throttle on the real server: after five wrong passwords from one
// client, its logins are answered 429 with the reason phrase and a
// Retry-After on the wire, even with the right password. The server is this
// test's own: every test client is 127.0.0.1, so the lockout would reach
// other tests' logins.

#include <gtest/gtest.h>

#include <string>

#include "uIntegrationKit.h"

namespace {

TEST(LoginThrottleServer, FiveWrongPasswordsLockTheClientOut) {
  TServerFixture server(DemoServerOptions());
  ASSERT_TRUE(server.MakeDataDir()) << server.Error();
  ASSERT_TRUE(server.Start()) << server.Error();
  auto client = server.NewClient();
  const auto login = [&](const std::string& password) {
    return client->Post(
        "/v1/rest/auth",
        httplib::Headers{{"vor-auth-username", kDemoUser}, {"vor-auth-password", password}}, "",
        "text/plain");
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("wrong password " + std::to_string(i + 1));
    const auto res = login("not-the-password");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
  }
  const auto locked = login(DemoPassword(server));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->status, 429);
  EXPECT_EQ(locked->reason, "Too Many Requests");
  EXPECT_EQ(locked->body, "Too Many Requests");
  EXPECT_FALSE(locked->has_header("vor-auth-token"));
  ASSERT_TRUE(locked->has_header("Retry-After"));
  const int retryAfter = std::stoi(locked->get_header_value("Retry-After"));
  EXPECT_GT(retryAfter, 0);
  EXPECT_LE(retryAfter, 60);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
