// The admin port's routing, without sockets.

#include <gtest/gtest.h>

#include "server/admin/uAdminRouter.h"

namespace {

TEST(AdminRouterTest, RoutesVerbsAndStatuses) {
  bool ready = true;
  int metricsCalls = 0;
  TAdminRoutes routes{
      .Ready =
          [&] {
            return ready ? TReadiness{true, "ready"} : TReadiness{false, "db down"};
          },
      .Metrics =
          [&] {
            ++metricsCalls;
            return std::string("m 1\n");
          },
      .OpenApi = "{\"openapi\":\"3.1.0\"}",
      .OpenApiOrigins = {},
  };
  struct TCase {
    const char* Verb;
    const char* Path;
    bool Ready;
    int Status;
    std::string_view Body;
  };
  const TCase cases[] = {
      {"GET", "/health", true, 200, "ok\n"},
      {"HEAD", "/health", true, 200, "ok\n"},
      {"GET", "/ready", true, 200, "ready\n"},
      {"GET", "/ready", false, 503, "db down\n"},
      {"GET", "/metrics", true, 200, "m 1\n"},
      {"GET", "/openapi.json", true, 200, "{\"openapi\":\"3.1.0\"}"},
      {"POST", "/health", true, 405, "Method not allowed\n"},
      {"PUT", "/ready", true, 405, "Method not allowed\n"},
      {"GET", "/Health", true, 404, "Not found\n"},
      {"GET", "/health/", true, 404, "Not found\n"},
      {"GET", "/v1/rest/auth", true, 404, "Not found\n"},
      {"DELETE", "/nothing", true, 404, "Not found\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Verb) + " " + c.Path);
    ready = c.Ready;
    THttpRequestFacts request;
    request.Command = c.Verb;
    request.Document = c.Path;
    THttpAnswer answer;
    AnswerAdminRequest(routes, request, answer);
    EXPECT_EQ(answer.ResponseNo, c.Status);
    EXPECT_EQ(answer.ContentText, c.Body);
    if (c.Status == 503) {
      EXPECT_EQ(answer.ResponseText, "db down");
    }
  }
  EXPECT_EQ(metricsCalls, 1);
}

TEST(AdminRouterTest, FailingRouteAnswers500) {
  TAdminRoutes routes{.Ready = nullptr,
                      .Metrics = []() -> std::string { throw std::runtime_error("no /proc"); },
                      .OpenApi = {},
                      .OpenApiOrigins = {}};
  THttpRequestFacts request;
  request.Command = "GET";
  request.Document = "/metrics";
  THttpAnswer answer;
  AnswerAdminRequest(routes, request, answer);
  EXPECT_EQ(answer.ResponseNo, 500);
}

}  // namespace

// A documentation page of another origin may read /openapi.json when its
// origin is listed; nothing else gets the header, and no route but the
// document does.
TEST(AdminRouterTest, OpenApiDocumentCarriesCorsForListedOriginsOnly) {
  struct TCase {
    std::vector<std::string> Origins;
    const char* Path;
    const char* Origin;   // nullptr: no Origin header
    const char* Allowed;  // the expected Access-Control-Allow-Origin; nullptr: none
  };
  const std::vector<std::string> listed = {"https://docs.example.com", "http://localhost:8081"};
  const TCase cases[] = {
      {{}, "/openapi.json", "https://docs.example.com", nullptr},  // none by default
      {listed, "/openapi.json", "https://docs.example.com", "https://docs.example.com"},
      {listed, "/openapi.json", "http://localhost:8081", "http://localhost:8081"},
      {listed, "/openapi.json", "https://evil.example.com", nullptr},
      {listed, "/openapi.json", "https://docs.example.com.evil", nullptr},
      {listed, "/openapi.json", nullptr, nullptr},
      {listed, "/metrics", "https://docs.example.com", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + " " + (c.Origin ? c.Origin : "-") + " " +
                 std::to_string(c.Origins.size()));
    TAdminRoutes routes{.Ready = nullptr,
                        .Metrics = [] { return std::string("m 1\n"); },
                        .OpenApi = "{}",
                        .OpenApiOrigins = c.Origins};
    THttpRequestFacts request;
    request.Command = "GET";
    request.Document = c.Path;
    if (c.Origin) request.Headers.emplace_back("Origin", c.Origin);
    THttpAnswer answer;
    AnswerAdminRequest(routes, request, answer);
    EXPECT_EQ(answer.ResponseNo, 200);
    std::string allowed;
    for (const auto& [name, value] : answer.CustomHeaders)
      if (name == "Access-Control-Allow-Origin") allowed = value;
    EXPECT_EQ(allowed, c.Allowed ? c.Allowed : "");
  }
}
