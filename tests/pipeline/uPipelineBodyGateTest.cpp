// Which request bodies the pipeline lets the listener read: a login's, and
// those of requests whose token the session table knows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "uPipelineTestKit.h"

namespace {

TEST(PipelineBodyGate, OnlyALoginOrAKnownTokenMayBringABody) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  std::string lower = token;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  struct TCase {
    const char* Title;
    THttpRequestFacts Request;
    bool May;
  };
  const std::vector<TCase> cases = {
      {"the login", Request("POST", "/v1/rest/auth"), true},
      {"a create with a known token",
       Request("POST", "/v1/rest/customer", {{"vor-auth-token", token}}), true},
      {"the token in other letter case",
       Request("PUT", "/v1/rest/customer", {{"vor-auth-token", lower}}), true},
      {"a create without a token", Request("POST", "/v1/rest/customer"), false},
      {"an empty token", Request("POST", "/v1/rest/customer", {{"vor-auth-token", ""}}), false},
      {"an unknown token",
       Request("POST", "/v1/rest/customer", {{"vor-auth-token", "0123456789ABCDEF"}}), false},
      {"AUTH is not the login", Request("POST", "/v1/rest/AUTH"), false},
      {"a PUT to auth is not the login", Request("PUT", "/v1/rest/auth"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(kit.Pipeline->MayReadBody(c.Request), c.May);
  }
}

}  // namespace
