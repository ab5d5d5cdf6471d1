// CORS of the REST port over real HTTP: a server whose PORTS section lists an
// origin answers that origin's preflight 204 through the listener and lets
// its page read the answers; without the setting OPTIONS stays 405.

#include <gtest/gtest.h>

#include "uIntegrationKit.h"

namespace {

TEST(CorsIntegration, ListedOriginsPreflightThroughTheListener) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "CorsOrigins set" : "no CorsOrigins");
    TServerOptions options = DemoServerOptions();
    if (enabled) {
      options.EditConfig = [](std::string& xml) {
        const auto at = xml.find("<PORTS ");
        ASSERT_NE(at, std::string::npos) << xml;
        xml.insert(at + 7, "CorsOrigins=\"https://pos.example.com\" ");
      };
    }
    TServerFixture server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    auto client = server.NewClient();
    const auto preflight = client->Options(
        "/v1/rest/customer", httplib::Headers{{"Origin", "https://pos.example.com"},
                                              {"Access-Control-Request-Method", "GET"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, enabled ? 204 : 405);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"),
              enabled ? "https://pos.example.com" : "");
    const std::string token = Login(*client, kDemoUser, DemoPassword(server));
    ASSERT_FALSE(token.empty());
    const auto read = client->Get("/v1/rest/customer?cols=Cust%20Sid&limit=1",
                                  httplib::Headers{{"Origin", "https://pos.example.com"},
                                                   {"vor-auth-token", token},
                                                   {"Accept", "application/json"}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 200);
    EXPECT_EQ(read->get_header_value("Access-Control-Allow-Origin"),
              enabled ? "https://pos.example.com" : "");
  }
}

}  // namespace
