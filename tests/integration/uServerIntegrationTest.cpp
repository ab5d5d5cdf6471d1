// The real server on a free loopback port, with a data directory made by the
// demo command: every row of the wire interface, the logins against the
// embedded accounts, concurrent logins, the console's history and the orderly
// stop.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "uIntegrationKit.h"

namespace {

class ServerIntegration : public TSharedServerTest<ServerIntegration> {
 protected:
  static void SetUpTestSuite() {
    StartShared(DemoServerOptions(), {}, [](TServerFixture& server) {
      return AddInactiveAccount(server) ? std::string()
                                        : std::string("the inactive account could not be added");
    });
  }
};

struct TWireRow {
  const char* Name;
  const char* Verb;
  const char* Path;
  enum { NoToken, GoodToken, BadToken } Token;
  const char* Accept;
  int Status;
  const char* Body;  // nullptr: not checked
};

TEST_F(ServerIntegration, WireInterfaceTable) {
  auto client = FServer->NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
  ASSERT_FALSE(token.empty());
  const TWireRow rows[] = {
      {"HEAD", "HEAD", "/v1/rest/customer", TWireRow::NoToken, "", 405, ""},
      {"OPTIONS", "OPTIONS", "/v1/rest/customer", TWireRow::NoToken, "", 405, "Method not allowed"},
      {"PATCH", "PATCH", "/v1/rest/customer", TWireRow::NoToken, "", 405, "Method not allowed"},
      {"unknown verb", "BREW", "/v1/rest/customer", TWireRow::NoToken, "", 405,
       "Method not allowed"},
      {"no token", "GET", "/v1/rest/customer", TWireRow::NoToken, "", 401, "Not authenticated"},
      {"bad token", "GET", "/v1/rest/customer", TWireRow::BadToken, "", 401, "Invalid auth token"},
      {"unknown resource", "GET", "/v1/rest/nothing", TWireRow::GoodToken, "", 404,
       "Resource not found"},
      {"GET auth", "GET", "/v1/rest/auth", TWireRow::GoodToken, "", 404, "Resource not found"},
      {"empty resource", "GET", "/v1/rest", TWireRow::GoodToken, "", 404, "Resource not found"},
      {"DELETE resource", "DELETE", "/v1/rest/customer", TWireRow::GoodToken, "", 405,
       "Method not allowed"},
      {"PUT unregistered", "PUT", "/v1/rest/slip", TWireRow::GoodToken, "application/json", 405,
       "Method not allowed"},
      {"GET customer", "GET", "/v1/rest/customer?cols=Cust%20Sid,First%20Name&limit=2",
       TWireRow::GoodToken, "application/json", 200, nullptr},
      {"GET other segments", "GET", "/x/y/%20Customer?COLS=Cust%20Sid&limit=1", TWireRow::GoodToken,
       "application/xml", 200, nullptr},
      {"GET csv", "GET", "/v1/rest/customer.inventory?cols=Cust%20Sid&limit=1", TWireRow::GoodToken,
       "text/csv", 200, nullptr},
      {"POST without format", "POST", "/v1/rest/customer", TWireRow::GoodToken, "", 500, ""},
      {"GET unregistered", "GET", "/v1/rest/slip", TWireRow::GoodToken, "application/json", 500,
       nullptr},
      {"GET script-backed", "GET", "/v1/rest/soitem", TWireRow::GoodToken, "application/json", 500,
       nullptr},
      {"POST script-backed", "POST", "/v1/rest/sodeposit", TWireRow::GoodToken, "application/json",
       405, "Method not allowed"},
      {"GET without columns", "GET", "/v1/rest/customer", TWireRow::GoodToken, "application/json",
       400, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    httplib::Headers headers;
    if (row.Token == TWireRow::GoodToken) headers.emplace("vor-auth-token", token);
    if (row.Token == TWireRow::BadToken)
      headers.emplace("vor-auth-token", "00112233445566778899AABBCCDDEEFF");
    if (*row.Accept) headers.emplace("Accept", row.Accept);
    auto fresh = FServer->NewClient();  // an unknown verb closes its connection
    const auto res = Send(*fresh, row.Verb, row.Path, headers, "{\"Customers\":[{\"a\":\"1\"}]}");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, row.Status);
    if (row.Body) {
      EXPECT_EQ(res->body, row.Body);
    }
    EXPECT_EQ(res->get_header_value("Server"), "VORANDLITE");
    EXPECT_EQ(res->get_header_value("Allow"), "GET");
    if (row.Status == 200) {
      EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
      EXPECT_NE(res->get_header_value("Content-Type").find("charset=utf-8"), std::string::npos);
    } else if (row.Body && *row.Body) {
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
    }
  }
}

TEST_F(ServerIntegration, InvalidFilterIs400WithTheReason) {
  auto client = FServer->NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
  const auto res =
      client->Get("/v1/rest/customer?filters=a%3Bb",
                  httplib::Headers{{"vor-auth-token", token}, {"Accept", "application/json"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(res->body, "");
  EXPECT_NE(res->reason.find("Invalid filter specification."), std::string::npos);
}

struct TLoginRow {
  const char* Name;
  const char* User;
  bool RightPassword;
  bool WithToken;
  int Status;
  const char* Body;
};

TEST_F(ServerIntegration, LoginsAgainstTheEmbeddedAccounts) {
  const TLoginRow rows[] = {
      {"demo user", kDemoUser, true, false, 200, ""},
      {"demo user in upper case", "DEMO", true, false, 200, ""},
      {"wrong password", kDemoUser, false, false, 401, "Authentication failed"},
      {"unknown user", "nobody", true, false, 401, "Authentication failed"},
      {"inactive employee", kInactiveUser, true, false, 401, "Authentication failed"},
      {"login with a token", kDemoUser, true, true, 400, "Invalid request"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    auto client = FServer->NewClient();
    httplib::Headers headers{
        {"vor-auth-username", row.User},
        {"vor-auth-password",
         row.RightPassword ? DemoPassword(*FServer, row.User) : std::string("not-the-password")}};
    if (row.WithToken) headers.emplace("vor-auth-token", "0123456789ABCDEF");
    const auto res = client->Post("/v1/rest/auth", headers, "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, row.Status);
    EXPECT_EQ(res->body, row.Body);
    EXPECT_EQ(res->has_header("vor-auth-token"), row.Status == 200);
  }
}

TEST_F(ServerIntegration, LogoutEndsTheSession) {
  auto client = FServer->NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
  const httplib::Headers headers{{"vor-auth-token", token}, {"Accept", "application/json"}};
  EXPECT_EQ(client->Get("/v1/rest/customer?cols=Cust%20Sid&limit=1", headers)->status, 200);
  const auto out = client->Delete("/v1/rest/auth", headers);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 200);
  EXPECT_EQ(out->body, "");
  const auto after = client->Get("/v1/rest/customer?limit=1", headers);
  EXPECT_EQ(after->status, 401);
  EXPECT_EQ(after->body, "Invalid auth token");
}

TEST_F(ServerIntegration, PostRunsThePayloadLoopInTheCollectionFrame) {
  auto client = FServer->NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
  const auto res = Send(*client, "POST", "/v1/rest/customer",
                        httplib::Headers{{"vor-auth-token", token}, {"Accept", "application/json"}},
                        R"({"Customers":[{"Sbs No":"1","First Name":"Ann","Last Name":"One"},)"
                        R"({"Sbs No":"1","First Name":"Bob","Last Name":"Two"}]})");
  ASSERT_TRUE(res);
  EXPECT_LT(res->status, 299);
  EXPECT_EQ(res->body.rfind("{\"Customers\":[{", 0), 0u) << res->body;
  EXPECT_EQ(res->body.substr(res->body.size() - 2), "]}");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  // Without a subsidiary the resource refuses the record: 400, the reason in
  // the header, no body.
  const auto refused =
      Send(*client, "POST", "/v1/rest/customer",
           httplib::Headers{{"vor-auth-token", token}, {"Accept", "application/json"}},
           R"({"Customers":[{"First Name":"Cy"}]})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "");
  EXPECT_NE(refused->reason.find("Subsidiary number"), std::string::npos);
}

TEST_F(ServerIntegration, ConcurrentLoginsGetTheirOwnTokens) {
  constexpr int kThreads = 6;
  std::vector<std::string> tokens(kThreads);
  std::vector<std::thread> threads;
  const std::string password = DemoPassword(*FServer);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto client = FServer->NewClient();
      tokens[i] = Login(*client, kDemoUser, password);
    });
  for (auto& t : threads) t.join();
  std::set<std::string> unique(tokens.begin(), tokens.end());
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(unique.count(""), 0u);
  auto client = FServer->NewClient();
  for (const auto& token : tokens)
    EXPECT_EQ(client->Get("/v1/rest/nothing", httplib::Headers{{"vor-auth-token", token}})->status,
              404);
}

TEST_F(ServerIntegration, KeepAliveServesManyRequestsOnOneConnection) {
  auto client = FServer->NewClient();
  for (int i = 0; i < 50; ++i) {
    const auto res = client->Get("/v1/rest/customer");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
  }
}

TEST_F(ServerIntegration, OversizedBodiesAndHeadersAreRefused) {
  auto client = FServer->NewClient();
  const std::string big(17 * 1024 * 1024, 'x');
  const auto body = client->Post("/v1/rest/customer", big, "application/json");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->status, 413);
  httplib::Headers many;
  for (int i = 0; i < 150; ++i) many.emplace("X-Filler-" + std::to_string(i), "1");
  auto fresh = FServer->NewClient();
  const auto headers = fresh->Get("/v1/rest/customer", many);
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->status, 431);
}

TEST_F(ServerIntegration, ConsoleShowsStatusAndHistory) {
  auto client = FServer->NewClient();
  client->Get("/v1/rest/customer");
  const std::string out = WaitForOutput(*FServer, "401 - Not authenticated");
  EXPECT_NE(out.find("VorandLite Console Mode"), std::string::npos);
  EXPECT_NE(out.find("Preparing..."), std::string::npos);
  EXPECT_NE(out.find("Ready."), std::string::npos);
  EXPECT_NE(out.find("Starting REST server on port " + std::to_string(FServer->Port())),
            std::string::npos);
  EXPECT_NE(out.find("127.0.0.1"), std::string::npos);
  // Passwords and tokens never reach the history.
  EXPECT_EQ(out.find(DemoPassword(*FServer)), std::string::npos);
}

}  // namespace
