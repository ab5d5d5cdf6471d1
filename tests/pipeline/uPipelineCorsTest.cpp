// CORS on the REST port (PORTS CorsOrigins): off by default, so OPTIONS is
// refused as every unknown verb; with listed origins their preflights are
// answered 204 before any token check, and their answers carry the origin.
// Every other request answers as without CORS.

#include <gtest/gtest.h>

#include "uPipelineTestKit.h"

namespace {

const std::vector<std::string> kOrigins = {"https://pos.example.com", "http://localhost:8081"};

THttpHeaderList Preflight(const std::string& origin) {
  return {{"Origin", origin},
          {"Access-Control-Request-Method", "GET"},
          {"Access-Control-Request-Headers", "vor-auth-token"}};
}

TEST(PipelineCors, PreflightsOfListedOriginsOnly) {
  struct TCase {
    const char* Name;
    bool Enabled;
    std::string Verb;
    THttpHeaderList Headers;
    int Status;
    const char* AllowOrigin;  // expected Access-Control-Allow-Origin; "" none
  };
  const TCase cases[] = {
      {"off by default", false, "OPTIONS", Preflight("https://pos.example.com"), 405, ""},
      {"listed preflight", true, "OPTIONS", Preflight("https://pos.example.com"), 204,
       "https://pos.example.com"},
      {"second origin", true, "OPTIONS", Preflight("http://localhost:8081"), 204,
       "http://localhost:8081"},
      {"other origin", true, "OPTIONS", Preflight("https://evil.example.com"), 405, ""},
      {"OPTIONS without a request method",
       true,
       "OPTIONS",
       {{"Origin", "https://pos.example.com"}},
       405,
       "https://pos.example.com"},
      {"OPTIONS without an origin",
       true,
       "OPTIONS",
       {{"Access-Control-Request-Method", "GET"}},
       405,
       ""},
      // A read without a token answers as always, readable by the page.
      {"listed GET",
       true,
       "GET",
       {{"Origin", "https://pos.example.com"}},
       401,
       "https://pos.example.com"},
      {"other GET", true, "GET", {{"Origin", "https://evil.example.com"}}, 401, ""},
      {"GET when off", false, "GET", {{"Origin", "https://pos.example.com"}}, 401, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPipelineKit kit(nullptr, nullptr, c.Enabled ? kOrigins : std::vector<std::string>{});
    const THttpAnswer answer = kit.Run(Request(c.Verb, "/v1/rest/customer?cols=a", c.Headers));
    EXPECT_EQ(answer.ResponseNo, c.Status);
    EXPECT_EQ(AnswerHeader(answer, "Access-Control-Allow-Origin"), c.AllowOrigin);
    if (c.Status == 204) {
      EXPECT_EQ(answer.ContentText, "");
      EXPECT_EQ(AnswerHeader(answer, "Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE");
      const std::string headers = AnswerHeader(answer, "Access-Control-Allow-Headers");
      for (const char* name : {"vor-auth-token", "vor-auth-username", "vor-auth-password"})
        EXPECT_NE(headers.find(name), std::string::npos) << name;
      EXPECT_EQ(kit.History().size(), 1u);
    }
    if (!c.Enabled) {
      EXPECT_EQ(AnswerHeader(answer, "Vary"), "");
    }
  }
}

// A page's login can read the token: the header is exposed to it.
TEST(PipelineCors, LoginAnswerExposesTheToken) {
  TPipelineKit kit(nullptr, nullptr, kOrigins);
  const THttpAnswer answer = kit.Run(Request("POST", "/v1/rest/auth",
                                             {{"Origin", "https://pos.example.com"},
                                              {"vor-auth-username", "alice"},
                                              {"vor-auth-password", "secret"}}));
  EXPECT_EQ(answer.ResponseNo, 200);
  EXPECT_EQ(AnswerHeader(answer, "Access-Control-Allow-Origin"), "https://pos.example.com");
  EXPECT_NE(AnswerHeader(answer, "Access-Control-Expose-Headers").find("vor-auth-token"),
            std::string::npos);
  EXPECT_FALSE(AnswerHeader(answer, "vor-auth-token").empty());
}

}  // namespace
