#include "server/sessions/uVorandSessions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>

#include "sessions/uSessionsTestKit.h"

namespace {

bool IsHex(const std::string& text) {
  for (unsigned char c : text)
    if (!std::isxdigit(c)) return false;
  return !text.empty();
}

class Authentication : public ::testing::Test {
 protected:
  std::shared_ptr<const TDESCrypt> FCrypt = TestPasswordCrypt();
  TKwLogger FLogger{"AuthTest", false};
  TFakeAccountChecks FChecks;
};

TEST_F(Authentication, TokenFormFollowsTheNumberLength) {
  struct TCase {
    std::int32_t Number;
    std::size_t Digits;
  };
  // Up to eight decimal digits fit one 8-byte block, more need two.
  const TCase cases[] = {{0, 16}, {12345678, 16}, {123456789, 32}, {2147483646, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Number);
    TVorandSessions sessions(FCrypt, FChecks, FLogger, [&] { return c.Number; });
    const auto result = sessions.Authenticate(kTestTokenKey, "alice", "secret", "");
    ASSERT_EQ(result.Status, 200);
    EXPECT_EQ(result.TokenOrMessage.size(), c.Digits);
    EXPECT_TRUE(IsHex(result.TokenOrMessage));
    // The token is the enciphered decimal text of the number.
    const TCrypt crypt(kTestTokenKey.Key, kTestTokenKey.IVHex);
    std::string plain = crypt.DecStr(result.TokenOrMessage);
    plain.erase(plain.find_last_not_of(' ') + 1);
    EXPECT_EQ(plain, std::to_string(c.Number));
  }
}

TEST_F(Authentication, ATokenInUseIsDrawnAgain) {
  std::deque<std::int32_t> numbers = {42, 42, 42, 43};
  TVorandSessions sessions(FCrypt, FChecks, FLogger, [&] {
    const auto n = numbers.front();
    numbers.pop_front();
    return n;
  });
  const auto first = sessions.Authenticate(kTestTokenKey, "alice", "secret", "");
  const auto second = sessions.Authenticate(kTestTokenKey, "alice", "secret", "");
  ASSERT_EQ(first.Status, 200);
  ASSERT_EQ(second.Status, 200);
  EXPECT_NE(first.TokenOrMessage, second.TokenOrMessage);
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(sessions.Count(), 2u);
}

TEST_F(Authentication, ABrokenNumberSourceFailsInsteadOfSharingAToken) {
  TVorandSessions sessions(FCrypt, FChecks, FLogger, [] { return 7; });
  ASSERT_EQ(sessions.Authenticate(kTestTokenKey, "alice", "secret", "").Status, 200);
  EXPECT_THROW(sessions.Authenticate(kTestTokenKey, "alice", "secret", ""), EKwException);
  EXPECT_EQ(sessions.Count(), 1u);
}

TEST_F(Authentication, SecureNumbersStayInRange) {
  for (int i = 0; i < 1000; ++i) {
    const auto n = SecureTokenNumber();
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 2147483646);
  }
}

TEST_F(Authentication, FailedLoginsKeepNothing) {
  TVorandSessions sessions(FCrypt, FChecks, FLogger);
  struct TCase {
    const char* User;
    const char* Password;
  };
  const TCase cases[] = {{"alice", "wrong"}, {"nobody", "secret"}, {"bob", "secret"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User);
    const auto result = sessions.Authenticate(kTestTokenKey, c.User, c.Password, "");
    EXPECT_EQ(result.Status, 401);
    EXPECT_EQ(result.TokenOrMessage, "Authentication failed");
  }
  EXPECT_EQ(sessions.Count(), 0u);
}

TEST_F(Authentication, SessionsAndLogout) {
  TVorandSessions sessions(FCrypt, FChecks, FLogger);
  const std::string a = sessions.Authenticate(kTestTokenKey, "alice", "secret", "").TokenOrMessage;
  const std::string b = sessions.Authenticate(kTestTokenKey, "alice", "secret", "").TokenOrMessage;
  EXPECT_NE(a, b);
  auto held = sessions.CheckAuthentication(a);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->User().Username, "alice");
  EXPECT_TRUE(held->TiePermissionsToRProUser());
  sessions.RemoveAuthentication(a);
  EXPECT_EQ(sessions.CheckAuthentication(a), nullptr);
  // A request that holds the session keeps it until it ends.
  EXPECT_EQ(held->User().Username, "alice");
  EXPECT_NE(sessions.CheckAuthentication(b), nullptr);
  sessions.RemoveAuthentication("NOT-A-TOKEN");
  EXPECT_EQ(sessions.Count(), 1u);
}

TEST_F(Authentication, NoPasswordCipherRaises) {
  FCrypt.reset();
  TVorandSessions sessions(FCrypt, FChecks, FLogger);
  EXPECT_THROW(sessions.Authenticate(kTestTokenKey, "alice", "secret", ""), EKwException);
  EXPECT_EQ(FChecks.Logons, 0);
}

}  // namespace
