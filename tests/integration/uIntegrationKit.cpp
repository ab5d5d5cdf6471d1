#include "uIntegrationKit.h"

#include <chrono>
#include <thread>

TServerOptions DemoServerOptions() {
  TServerOptions options;
  options.BinaryDir = VORAND_BINARY_DIR;
  // A small demo database and cheap password hashes keep the start quick.
  options.DemoArguments = {"--size", "200", "--iterations", "1000"};
  options.Environment = {{"VORAND_DEMO_USER", kDemoUser}, {"VORAND_DEMO_PASSWORD", kDemoPassword}};
  return options;
}

std::string DemoPassword(const TServerFixture& /*server*/, const std::string& user) {
  return user == kInactiveUser ? kInactivePassword : kDemoPassword;
}

bool AddInactiveAccount(const TServerFixture& server) {
  const std::string command = "printf '%s\\n' '" + std::string(kInactivePassword) + "' | '" +
                              std::string(VORAND_BINARY_DIR) + "/vorand-accounts' '" +
                              server.DataDir() + "/VorandDemo.db' add " + kInactiveUser +
                              " --iterations 1000 --stdin";
  return server.RunCommand(command) == 0;
}

std::string Login(httplib::Client& client, const std::string& user, const std::string& password) {
  const auto res =
      client.Post("/v1/rest/auth",
                  httplib::Headers{{"vor-auth-username", user}, {"vor-auth-password", password}},
                  "", "text/plain");
  if (!res || res->status != 200) return {};
  return res->get_header_value("vor-auth-token");
}

std::string DemoToken(TServerFixture& server) {
  auto client = server.NewClient();
  return Login(*client, kDemoUser, DemoPassword(server));
}

std::string DemoDatabasePath(const TServerFixture& server) {
  return server.DataDir() + "/VorandDemo.db";
}

httplib::Result Send(httplib::Client& client, const std::string& verb, const std::string& path,
                     const httplib::Headers& headers, const std::string& body) {
  httplib::Request req;
  req.method = verb;
  req.path = path;
  req.headers = headers;
  if (verb == "POST" || verb == "PUT") {
    req.body = body;
    req.set_header("Content-Type", "application/json");
  }
  return client.send(req);
}

std::string WaitForOutput(const TServerFixture& server, const std::string& text) {
  std::string out;
  for (int i = 0; i < 200; ++i) {
    out = server.Output();
    if (out.find(text) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return out;
}

std::string UrlEncoded(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
