#pragma once
// Helpers of the integration tests: the demo server's options and accounts,
// login, requests with any verb, waiting for console output.

#include <string>

#include <httplib.h>

#include "support/uServerFixture.h"
#include "support/uSharedServerTest.h"

inline constexpr const char* kDemoUser = "demo";
inline constexpr const char* kInactiveUser = "inactive";  // linked to an inactive employee
inline constexpr const char* kDemoPassword = "Demo-Pass-4711";
inline constexpr const char* kInactivePassword = "Inactive-Pass-0815";

// Options for a server over a freshly made demo data directory.
TServerOptions DemoServerOptions();

// The password of a demo account, as the demo command set it up.
std::string DemoPassword(const TServerFixture& server, const std::string& user = kDemoUser);

// Gives the demo's inactive employee a database account (the demo command
// makes none), so that its login fails at the employee check, not the logon.
bool AddInactiveAccount(const TServerFixture& server);

// Logs in; the token, or the empty text when the login failed.
std::string Login(httplib::Client& client, const std::string& user, const std::string& password);

// The demo account's token on a new client of the server (the login step of
// TSharedServerTest::StartShared), or the empty text.
std::string DemoToken(TServerFixture& server);

// The demo database file of the server's data directory.
std::string DemoDatabasePath(const TServerFixture& server);

// A request with any verb; POST and PUT carry body as JSON.
httplib::Result Send(httplib::Client& client, const std::string& verb, const std::string& path,
                     const httplib::Headers& headers, const std::string& body = {});

// text percent-encoded for a query parameter (every byte but letters,
// digits and "-_.~").
std::string UrlEncoded(const std::string& text);

// The console output once it contains text (waits up to 10 s).
std::string WaitForOutput(const TServerFixture& server, const std::string& text);
