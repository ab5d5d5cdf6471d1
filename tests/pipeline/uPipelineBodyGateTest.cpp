// Which request bodies the pipeline lets the listener read: a login's, and
// those of requests whose token the session table knows; and which reads
// run in the long lane.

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

// Which requests the listener runs in its workers' long lane: reads of a
// known resource without a small limit (an export).
TEST(PipelineBodyGate, ExportLikeReadsRunLong) {
  TPipelineKit kit;
  struct TCase {
    const char* Title;
    THttpRequestFacts Request;
    bool Long;
  };
  const std::vector<TCase> cases = {
      {"a read without a limit", Request("GET", "/v1/rest/customer?cols=a"), true},
      {"a paged read", Request("GET", "/v1/rest/customer?cols=a&start=1&limit=100"), false},
      {"a limit at the bound", Request("GET", "/v1/rest/customer?limit=1000"), false},
      {"a limit above it", Request("GET", "/v1/rest/customer?limit=1001"), true},
      {"limit 0 reads everything", Request("GET", "/v1/rest/customer?limit=0"), true},
      {"a limit that is no number", Request("GET", "/v1/rest/customer?limit=x"), true},
      {"a create", Request("POST", "/v1/rest/customer"), false},
      {"an unknown resource", Request("GET", "/v1/rest/nothing"), false},
      {"the login", Request("GET", "/v1/rest/auth"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(kit.Pipeline->RunsLong(c.Request), c.Long);
  }
}

}  // namespace
