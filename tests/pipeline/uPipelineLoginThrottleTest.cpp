// The pipeline's login with the login throttle: which logins count, what a
// locked caller is answered, which address counts, and the bound on checks
// running at once.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "server/sessions/uLoginThrottle.h"
#include "uPipelineTestKit.h"

namespace {

using namespace std::chrono_literals;

struct TAttempt {
  const char* User;
  const char* Password;
  const char* Peer;
  const char* ForwardedFor;  // empty: no X-Forwarded-For header
};

struct TThrottledLoginCase {
  const char* Name;
  std::vector<TAttempt> Before;  // answered as they may be
  TAttempt Last;
  int Status;
  const char* RetryAfter;  // empty: no Retry-After header
  int CheckedLogons;       // database logons the last attempt made (0 or 1)
};

std::vector<TAttempt> Times(int n, TAttempt attempt) { return std::vector<TAttempt>(n, attempt); }

std::vector<TAttempt> FromForwardedAddresses(int n, const char* user) {
  static const char* const kForwarded[] = {"198.51.100.1", "198.51.100.2", "198.51.100.3",
                                           "198.51.100.4", "198.51.100.5", "198.51.100.6"};
  std::vector<TAttempt> attempts;
  for (int i = 0; i < n; ++i) attempts.push_back({user, "nope", "192.0.2.10", kForwarded[i % 6]});
  return attempts;
}

const std::vector<TThrottledLoginCase>& Cases() {
  static const std::vector<TThrottledLoginCase> cases = {
      {"four wrong passwords leave the fifth login checked",
       Times(4, {"alice", "nope", "192.0.2.10", ""}),
       {"alice", "secret", "192.0.2.10", ""},
       200,
       "",
       1},
      {"five wrong passwords lock the name, even with the right password",
       Times(5, {"alice", "nope", "192.0.2.10", ""}),
       {"alice", "secret", "192.0.2.99", ""},
       429,
       "60",
       0},
      {"five wrong passwords lock the address for other names",
       Times(5, {"alice", "nope", "192.0.2.10", ""}),
       {"carol", "secret", "192.0.2.10", ""},
       429,
       "60",
       0},
      {"another X-Forwarded-For with each guess does not escape the address lockout",
       FromForwardedAddresses(5, "mallory"),
       {"trudy", "nope", "192.0.2.10", "198.51.100.77"},
       429,
       "60",
       0},
      {"X-Forwarded-For does not lock the address it names",
       FromForwardedAddresses(5, "mallory"),
       {"alice", "secret", "198.51.100.1", ""},
       200,
       "",
       1},
      {"an inactive employee counts as a failure",
       Times(5, {"bob", "secret", "192.0.2.10", ""}),
       {"bob", "secret", "192.0.2.99", ""},
       429,
       "60",
       0},
      {"logins the database could not check do not count",
       Times(12, {"broken", "secret", "192.0.2.10", ""}),
       {"broken", "secret", "192.0.2.10", ""},
       401,
       "",
       1},
      {"a success clears the name's count",
       [] {
         auto attempts = Times(4, {"alice", "nope", "192.0.2.1", ""});
         attempts.push_back({"alice", "secret", "192.0.2.2", ""});
         for (const auto& a : Times(4, {"alice", "nope", "192.0.2.3", ""})) attempts.push_back(a);
         return attempts;
       }(),
       {"alice", "secret", "192.0.2.4", ""},
       200,
       "",
       1},
  };
  return cases;
}

THttpAnswer RunLogin(TPipelineKit& kit, const TAttempt& a) {
  THttpHeaderList headers{{"vor-auth-username", a.User}, {"vor-auth-password", a.Password}};
  if (*a.ForwardedFor) {
    headers.emplace_back("X-Forwarded-For", a.ForwardedFor);
    headers.emplace_back("X-Forwarded-Proto", "https");
  }
  THttpRequestFacts request = Request("POST", "/v1/rest/auth", headers);
  request.RemoteIP = a.Peer;
  return kit.Run(request);
}

TEST(PipelineLoginThrottle, Table) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TKwLogger logger{"ThrottleTest", false};
    TLoginThrottle throttle(logger);
    TPipelineKit kit(nullptr, &throttle);
    for (const auto& attempt : c.Before) RunLogin(kit, attempt);
    const int logonsBefore = kit.Checks.Logons;
    const THttpAnswer answer = RunLogin(kit, c.Last);
    EXPECT_EQ(answer.ResponseNo, c.Status);
    EXPECT_EQ(AnswerHeader(answer, "Retry-After"), c.RetryAfter);
    EXPECT_EQ(kit.Checks.Logons - logonsBefore, c.CheckedLogons);
    if (c.Status == 429) {
      EXPECT_EQ(answer.ResponseText, "Too Many Requests");
      EXPECT_EQ(answer.ContentText, "Too Many Requests");
      EXPECT_TRUE(AnswerHeader(answer, "vor-auth-token").empty());
      const auto history = kit.History();
      ASSERT_FALSE(history.empty());
      EXPECT_NE(history.back().find("Auth: 429 - Too Many Requests"), std::string::npos)
          << history.back();
    }
  }
}

// With every check place taken, a login waits for one, then is answered 503
// with Retry-After: 1 and reaches no database.
TEST(PipelineLoginThrottle, NoFreeCheckIs503) {
  TKwLogger logger{"ThrottleTest", false};
  TLoginThrottleOptions options;
  options.MaxChecks = 1;
  options.CheckWait = 0ms;
  TLoginThrottle throttle(logger, options);
  TPipelineKit kit(nullptr, &throttle);
  const TAttempt right{"alice", "secret", "192.0.2.10", ""};
  {
    const auto busy = throttle.AcquireCheckSlot();  // a check of another request
    ASSERT_TRUE(busy);
    const THttpAnswer answer = RunLogin(kit, right);
    EXPECT_EQ(answer.ResponseNo, 503);
    EXPECT_EQ(answer.ResponseText, "Service Unavailable");
    EXPECT_EQ(AnswerHeader(answer, "Retry-After"), "1");
    EXPECT_EQ(kit.Checks.Logons, 0);
  }
  // The place is back, and the login's own place was given back too.
  EXPECT_EQ(RunLogin(kit, right).ResponseNo, 200);
  EXPECT_EQ(RunLogin(kit, right).ResponseNo, 200);
}

}  // namespace
