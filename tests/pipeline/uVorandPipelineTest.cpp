/*
 * Sends whole requests through a test kit and checks the answer, the history lines and what a fake
 * resource recorded. Two tables drive parameterized tests, one for the wire interface and one for
 * login; single tests then cover parameters, sessions, errors, payload loops, history and threads.
 * Each test builds its own TPipelineKit, so sessions and history start empty. A test that needs a
 * session takes a token from kit.Login() first and sends it as a request header. Where history is
 * compared after a login, ClearHistory() has to run between the two. FakeProbe() is read after
 * Run() to see what reached the resource.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "uPipelineTestKit.h"

namespace {

// The same header name is used both ways: requests carry the token in it, and a successful login
// returns the new token in it.
constexpr const char* kToken = "vor-auth-token";

// The message column of a history line, trailing blanks removed.
std::string MessageOf(const std::string& line) {
  // A history line has a fixed width of 255 characters and its message column starts at offset 65,
  // which leaves 190 characters for the message.
  EXPECT_EQ(line.size(), 255u);
  const std::string message = line.substr(65);
  // For an all-blank message find_last_not_of returns npos, and npos + 1 wraps to 0, so the result
  // is an empty string.
  return message.substr(0, message.find_last_not_of(' ') + 1);
}

// Keeps the order in which the lines were written, so comparing the result with a list checks
// number, text and order at once.
std::vector<std::string> Messages(const TPipelineKit& kit) {
  std::vector<std::string> messages;
  for (const auto& line : kit.History()) messages.push_back(MessageOf(line));
  return messages;
}

// ---- The wire interface ---------------------------------------------------

struct TWireCase {
  const char* Name;
  const char* Verb;
  const char* Target;
  // NoToken leaves the header out, GoodToken logs in and sends the token received, and BadToken
  // sends a well-formed value although the case never logs in.
  enum { NoToken, GoodToken, BadToken } Token;
  int Status;
  const char* Body;
  // The expected messages, oldest first. Some refusals write two: the detailed reason, then the
  // resource name with the status.
  std::vector<std::string> History;
};

// The fixture holds no state; the kit is built inside the test body, so no case sees another
// case's sessions or history.
class PipelineWire : public ::testing::TestWithParam<TWireCase> {};

TEST_P(PipelineWire, AnswersAsTheTableSays) {
  const TWireCase& c = GetParam();
  TPipelineKit kit;
  THttpHeaderList headers;
  if (c.Token == TWireCase::GoodToken) headers.emplace_back(kToken, kit.Login());
  if (c.Token == TWireCase::BadToken) headers.emplace_back(kToken, "0123456789ABCDEF");
  // Login leaves a history line of its own ("Auth: 200" in the login table), so it must be cleared
  // before the request under test runs.
  kit.ClearHistory();
  const THttpAnswer answer = kit.Run(Request(c.Verb, c.Target, headers));
  EXPECT_EQ(answer.ResponseNo, c.Status);
  EXPECT_EQ(answer.ContentText, c.Body);
  EXPECT_EQ(Messages(kit), c.History);
  // Wrapping the body in a string_view makes this a comparison of text; two const char pointers
  // would compare addresses.
  if (std::string_view(c.Body) == "Method not allowed") {
    EXPECT_EQ(answer.ContentType, "text/html");
  }
  // A negative length means that none was set, and then there is nothing to compare with the body.
  if (answer.ContentLength >= 0) {
    EXPECT_EQ(static_cast<std::size_t>(answer.ContentLength), std::string_view(c.Body).size());
  }
}

// The rows pin the order of the checks. The verb comes first: HEAD without a token is 405, not
// 401, with one history line. The token comes next, then the resource name, then whether that
// resource supports the verb. "slip" is a known name without its own class here, so PUT gives 405
// where "nothing" gives 404. The name is the last path segment, provided there are at least three:
// "/customer" yields an empty name, "/v1/rest/a/b/customer" yields "customer". Blanks and case are
// ignored in resource names, but "auth" must be lower case.
const TWireCase kWireCases[] = {
    {"Head",
     "HEAD",
     "/v1/rest/customer",
     TWireCase::NoToken,
     405,
     "Method not allowed",
     {"405 - Method not allowed"}},
    {"Options",
     "OPTIONS",
     "/v1/rest/customer",
     TWireCase::NoToken,
     405,
     "Method not allowed",
     {"405 - Method not allowed"}},
    {"Patch",
     "PATCH",
     "/v1/rest/auth",
     TWireCase::NoToken,
     405,
     "Method not allowed",
     {"405 - Method not allowed"}},
    {"UnknownVerb",
     "BREW",
     "/v1/rest/customer",
     TWireCase::GoodToken,
     405,
     "Method not allowed",
     {"405 - Method not allowed"}},
    {"LowerCaseGet",
     "get",
     "/v1/rest/customer",
     TWireCase::GoodToken,
     405,
     "Method not allowed",
     {"405 - Method not allowed"}},
    {"NoToken",
     "GET",
     "/v1/rest/customer",
     TWireCase::NoToken,
     401,
     "Not authenticated",
     {"401 - Not authenticated"}},
    {"BadToken",
     "GET",
     "/v1/rest/customer",
     TWireCase::BadToken,
     401,
     "Invalid auth token",
     {"401 - Invalid auth token", "customer: 401 - Unauthorized"}},
    {"LogoutBadToken",
     "DELETE",
     "/v1/rest/auth",
     TWireCase::BadToken,
     401,
     "Invalid auth token",
     {"401 - Invalid auth token", "auth: 401 - Unauthorized"}},
    {"Logout", "DELETE", "/v1/rest/auth", TWireCase::GoodToken, 200, "", {"200"}},
    {"UnknownResource",
     "GET",
     "/v1/rest/nothing",
     TWireCase::GoodToken,
     404,
     "Resource not found",
     {"404 - Resource \"nothing\" not found", "nothing: 404 - Not Found"}},
    {"GetAuth",
     "GET",
     "/v1/rest/auth",
     TWireCase::GoodToken,
     404,
     "Resource not found",
     {"404 - Resource \"auth\" not found", "auth: 404 - Not Found"}},
    {"PostUpperAuthNoToken",
     "POST",
     "/v1/rest/AUTH",
     TWireCase::NoToken,
     401,
     "Not authenticated",
     {"401 - Not authenticated"}},
    {"PostUpperAuth",
     "POST",
     "/v1/rest/AUTH",
     TWireCase::GoodToken,
     404,
     "Resource not found",
     {"404 - Resource \"AUTH\" not found", "AUTH: 404 - Not Found"}},
    {"EmptyResource",
     "GET",
     "/v1/rest",
     TWireCase::GoodToken,
     404,
     "Resource not found",
     {"404 - Resource \"\" not found", ": 404 - Not Found"}},
    {"ShortPath",
     "GET",
     "/customer",
     TWireCase::GoodToken,
     404,
     "Resource not found",
     {"404 - Resource \"\" not found", ": 404 - Not Found"}},
    {"DeleteResource",
     "DELETE",
     "/v1/rest/customer",
     TWireCase::GoodToken,
     405,
     "Method not allowed",
     {"405 - Method not allowed", "customer: 405 - Method Not Allowed"}},
    {"Get", "GET", "/v1/rest/customer", TWireCase::GoodToken, 200, "rows", {"200"}},
    {"OtherSegments", "GET", "/x/y/customer", TWireCase::GoodToken, 200, "rows", {"200"}},
    {"DeepPath", "GET", "/v1/rest/a/b/customer", TWireCase::GoodToken, 200, "rows", {"200"}},
    {"Blanks", "GET", "/v1/rest/%20Customer%20", TWireCase::GoodToken, 200, "rows", {"200"}},
    {"Joined", "GET", "/v1/rest/customer.inventory", TWireCase::GoodToken, 200, "rows", {"200"}},
    {"UnregisteredNotGet",
     "PUT",
     "/v1/rest/slip",
     TWireCase::GoodToken,
     405,
     "Method not allowed",
     {"405 - Method not allowed", "slip: 405 - Method Not Allowed"}},
};

// The row's Name becomes the suffix of the test name, so it has to be unique in the table and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, PipelineWire, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Login ---------------------------------------------------------------------

struct TLoginCase {
  const char* Name;
  THttpHeaderList Headers;
  int Status;
  const char* Body;
  const char* History;
  // Tells whether the login succeeds; it decides both the expected token header and the expected
  // session count.
  bool Token;
};

class PipelineLogin : public ::testing::TestWithParam<TLoginCase> {};

TEST_P(PipelineLogin, AnswersAsTheTableSays) {
  const TLoginCase& c = GetParam();
  TPipelineKit kit;
  const THttpAnswer answer = kit.Run(Request("POST", "/v1/rest/auth", c.Headers));
  EXPECT_EQ(answer.ResponseNo, c.Status);
  EXPECT_EQ(answer.ContentText, c.Body);
  EXPECT_EQ(Messages(kit), std::vector<std::string>{c.History});
  // Both sides are bool, so a token on a refused login fails just as a missing token on a good one
  // does.
  EXPECT_EQ(!AnswerHeader(answer, kToken).empty(), c.Token);
  // The kit is new, so one session after success and none after refusal are exact counts; a
  // refused login may not leave a session behind.
  EXPECT_EQ(kit.Sessions->Count(), c.Token ? 1u : 0u);
}

// A wrong password and an inactive employee get the same 401 text, so the caller cannot tell them
// apart. A missing or empty credential is 400, and so is a login that already carries a token,
// even with a correct password. An empty token header counts as no token. Header names match in
// any case.
const TLoginCase kLoginCases[] = {
    {"Good",
     {{"vor-auth-username", "alice"}, {"vor-auth-password", "secret"}},
     200,
     "",
     "Auth: 200",
     true},
    {"WrongPassword",
     {{"vor-auth-username", "alice"}, {"vor-auth-password", "nope"}},
     401,
     "Authentication failed",
     "Auth: 401 - Authentication failed",
     false},
    {"InactiveEmployee",
     {{"vor-auth-username", "bob"}, {"vor-auth-password", "secret"}},
     401,
     "Authentication failed",
     "Auth: 401 - Authentication failed",
     false},
    {"NoPassword",
     {{"vor-auth-username", "alice"}},
     400,
     "Invalid request",
     "Auth: 400 - Invalid request",
     false},
    {"EmptyUser",
     {{"vor-auth-username", ""}, {"vor-auth-password", "secret"}},
     400,
     "Invalid request",
     "Auth: 400 - Invalid request",
     false},
    {"WithToken",
     {{"vor-auth-username", "alice"}, {"vor-auth-password", "secret"}, {"vor-auth-token", "AB"}},
     400,
     "Invalid request",
     "Auth: 400 - Invalid request",
     false},
    {"EmptyTokenHeader",
     {{"vor-auth-username", "alice"}, {"vor-auth-password", "secret"}, {"vor-auth-token", ""}},
     200,
     "",
     "Auth: 200",
     true},
    {"HeaderCase",
     {{"VOR-AUTH-USERNAME", "alice"}, {"Vor-Auth-Password", "secret"}},
     200,
     "",
     "Auth: 200",
     true},
};

INSTANTIATE_TEST_SUITE_P(Table, PipelineLogin, ::testing::ValuesIn(kLoginCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Single cases ------------------------------------------------------------

TEST(Pipeline, CommonHeadersOnEveryAnswer) {
  TPipelineKit kit;
  // Neither request reaches a resource: GET without a token ends at 401 and HEAD at 405. The
  // common headers must therefore be set on early refusals too.
  for (const char* verb : {"GET", "HEAD"}) {
    SCOPED_TRACE(verb);
    const THttpAnswer answer = kit.Run(Request(verb, "/v1/rest/customer"));
    EXPECT_EQ(AnswerHeader(answer, "Server"), "VORANDLITE");
    EXPECT_EQ(AnswerHeader(answer, "Accept"), "application/xml,application/json,application/csv");
    EXPECT_EQ(AnswerHeader(answer, "Accept-Charset"),
              "utf-8, iso-8859-1, iso-8859-5, unicode-1-1;q=0.8");
    EXPECT_EQ(AnswerHeader(answer, "Allow"), "GET");
    EXPECT_EQ(AnswerHeader(answer, "Cache-Control"), "no-transform");
    EXPECT_EQ(AnswerHeader(answer, "Connection"), "keep-alive");
    EXPECT_FALSE(AnswerHeader(answer, "X-Powered-By").empty());
  }
}

TEST(Pipeline, GetHandsTheParametersToTheResource) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  // Parameter names are given in mixed case on purpose, and "+" in a value stands for a blank. The
  // filter text splits at ";" into two filters, and limit appears twice to show which entry is
  // used.
  const THttpAnswer answer = kit.Run(Request(
      "GET",
      "/v1/rest/customer?COLS=a,b&Filters=First+Name,EQ,Smith;Active,NE,0&start=3&limit=25&limit=9",
      {{kToken, token}, {"Accept", "application/json"}}));
  EXPECT_EQ(answer.ResponseNo, 200);
  const TFakeProbe& probe = FakeProbe();
  // 5 is the type number that the path name "customer" resolves to.
  EXPECT_EQ(probe.BOType, 5);
  EXPECT_EQ(probe.Format, atJSON);
  EXPECT_EQ(probe.Columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(probe.FilterCount, 2u);
  EXPECT_EQ(probe.Start, 3);
  EXPECT_EQ(probe.Limit, 25);  // the first entry counts
  EXPECT_NE(probe.Authentication, nullptr);
  // The resource object must be gone by the time Run() returns; the probe outlives it and can
  // still be read.
  EXPECT_TRUE(probe.Destroyed);
  // A data body carries its format's type and is never sniffed as a page.
  EXPECT_EQ(answer.ContentType, "application/json; charset=utf-8");
  EXPECT_EQ(AnswerHeader(answer, "X-Content-Type-Options"), "nosniff");
}

TEST(Pipeline, AcceptNamingHtmlFirstSelectsHtml) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  const THttpAnswer answer = kit.Run(Request(
      "GET", "/v1/rest/customer", {{kToken, token}, {"Accept", "text/html,application/json"}}));
  // The first type named in Accept decides, although JSON is offered too.
  EXPECT_EQ(FakeProbe().Format, atHTML);
  // HTML format is still sent as plain text, so a browser shows the rows as text and does not
  // render them as a page.
  EXPECT_EQ(answer.ContentType, "text/plain; charset=utf-8");
}

TEST(Pipeline, TokenInLowerCaseIsTheSameToken) {
  TPipelineKit kit;
  std::string token = kit.Login();
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  for (auto& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(kit.Run(Request("GET", "/v1/rest/customer", {{kToken, token}})).ResponseNo, 200);
}

TEST(Pipeline, LogoutEndsTheSession) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  EXPECT_EQ(kit.Run(Request("DELETE", "/v1/rest/auth", {{kToken, token}})).ResponseNo, 200);
  // Uses the same kit and the same token as the logout, so the only thing that changed is that the
  // session has ended.
  const THttpAnswer after = kit.Run(Request("GET", "/v1/rest/customer", {{kToken, token}}));
  EXPECT_EQ(after.ResponseNo, 401);
  EXPECT_EQ(after.ContentText, "Invalid auth token");
}

TEST(Pipeline, InvalidFilterAnswers400WithTheMessageAsReason) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  kit.ClearHistory();
  // Neither "a" nor "b" holds a comma, so the filter parser raises its invalid-request error while
  // the resource already exists.
  const THttpAnswer answer =
      kit.Run(Request("GET", "/v1/rest/customer?filters=a;b", {{kToken, token}}));
  EXPECT_EQ(answer.ResponseNo, 400);
  EXPECT_EQ(answer.ContentText, "");
  EXPECT_EQ(answer.ContentLength, 0);
  // The message travels in the reason phrase and the body stays empty with an explicit length of
  // 0. find() is used because the phrase may hold more than this text.
  EXPECT_NE(answer.ResponseText.find("Invalid filter specification."), std::string::npos);
  // This path writes no history line, unlike the refusals in the wire table.
  EXPECT_TRUE(kit.History().empty());
  // The resource is released on the error path as well as after success.
  EXPECT_TRUE(FakeProbe().Destroyed);
}

TEST(Pipeline, HttpErrorReasonIsOneLine) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  const THttpAnswer answer =
      kit.Run(Request("GET", "/v1/rest/customer?cols=teapot", {{kToken, token}}));
  EXPECT_EQ(answer.ResponseNo, 418);
  // The reason phrase goes into the status line, where a line break would start a new header. Here
  // "X-Injected: yes" directly follows "Teapot" and so remains part of the reason.
  EXPECT_EQ(answer.ResponseText, "TeapotX-Injected: yes");
}

TEST(Pipeline, OtherFailureKeeps500AndEscapesTheHistoryLine) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  kit.ClearHistory();
  const THttpAnswer answer =
      kit.Run(Request("GET", "/v1/rest/customer?cols=boom", {{kToken, token}}));
  EXPECT_EQ(answer.ResponseNo, 500);
  // What the resource had written before it failed stays in the body; only the status tells that
  // the answer is incomplete.
  EXPECT_EQ(answer.ContentText, "partial");
  const auto messages = Messages(kit);
  // ASSERT stops the test here, because the checks below index messages[0].
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(messages[0].rfind("EXCEPTION: ", 0), 0u);
  // The doubled backslashes mean that the history holds the visible characters \r\n and not a real
  // line break.
  EXPECT_NE(messages[0].find("boom\\r\\nforged line"), std::string::npos);
  EXPECT_TRUE(FakeProbe().Destroyed);
}

TEST(Pipeline, PostJsonRunsThePayloadLoop) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  const THttpAnswer answer = kit.Run(Request("POST", "/v1/rest/customer",
                                             {{kToken, token}, {"Accept", "application/json"}},
                                             R"({"Customers":[{"a":"1"},{"a":"2"},{"a":"3"}]})"));
  // One create call per object in the array, so three rows give three calls.
  EXPECT_EQ(FakeProbe().Creates, 3);
  EXPECT_EQ(answer.ResponseNo, 200);
  // The loop writes the frame and the commas, and the resource adds one object per row. The frame
  // name is the plural name of the resource.
  EXPECT_EQ(answer.ContentText, R"({"Customers":[{"v":"1"},{"v":"2"},{"v":"3"}]})");
  EXPECT_EQ(answer.ContentLength, static_cast<std::int64_t>(answer.ContentText.size()));
}

TEST(Pipeline, PutXmlRunsThePayloadLoop) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  const THttpAnswer answer =
      kit.Run(Request("PUT", "/v1/rest/customer", {{kToken, token}, {"Accept", "application/xml"}},
                      R"(<Customers><Customer><ATT id="a">1</ATT></Customer></Customers>)"));
  EXPECT_EQ(FakeProbe().Updates, 1);
  // The fake writes the same row text whatever the format, so this checks only that the
  // surrounding frame is XML.
  EXPECT_EQ(answer.ContentText, R"(<Customers>{"v":"1"}</Customers>)");
  EXPECT_EQ(answer.ContentType, "application/xml; charset=utf-8");
}

TEST(Pipeline, FailingRowLeavesTheFrameOpen) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  const THttpAnswer answer = kit.Run(Request("POST", "/v1/rest/customer",
                                             {{kToken, token}, {"Accept", "application/json"}},
                                             R"({"Customers":[{"a":"1"},{"a":"bad"}]})"));
  EXPECT_EQ(answer.ResponseNo, 409);
  // The first row and the failing row's own output are there, but the closing "]}" is not: the
  // error leaves the loop before the frame is ended.
  EXPECT_EQ(answer.ContentText, R"({"Customers":[{"v":"1"},{"v":"bad"})");
}

TEST(Pipeline, PostWithoutReaderFormatIs500AndProcessesNothing) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  kit.ClearHistory();
  // The body is the same kind of JSON as in the test above that succeeds, but there is no Accept
  // header. The reader is chosen by the request's format and not by looking at the body.
  const THttpAnswer answer = kit.Run(
      Request("POST", "/v1/rest/customer", {{kToken, token}}, R"({"Customers":[{"a":"1"}]})"));
  EXPECT_EQ(answer.ResponseNo, 500);
  EXPECT_EQ(answer.ContentText, "");
  // Shows that the failure comes before the first row, so nothing has been stored when the client
  // sees the 500.
  EXPECT_EQ(FakeProbe().Creates, 0);
  const auto messages = Messages(kit);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("EXCEPTION: ENoPayloadReader", 0), 0u);
}

TEST(Pipeline, HistoryShowsTheConnectionNotTheForwardedAddress) {
  TPipelineKit kit;
  // Both X-Forwarded headers are written by the sender. The request has no token, so it ends in a
  // refusal that still leaves exactly one line.
  kit.Run(Request("GET", "/v1/rest/customer",
                  {{"X-Forwarded-For", "203.0.113.99"}, {"X-Forwarded-Proto", "https"}}));
  const auto lines = kit.History();
  ASSERT_EQ(lines.size(), 1u);
  // Columns are found by offset: the verb starts at 21 and the peer address at 43. A change to the
  // line layout has to be followed here and in MessageOf.
  EXPECT_EQ(lines[0].substr(43, 10), "192.0.2.10");
  EXPECT_EQ(lines[0].find("203.0.113.99"), std::string::npos);
  EXPECT_EQ(lines[0].substr(21, 4), "GET ");
}

TEST(Pipeline, RequestTextCannotForgeAHistoryLine) {
  TPipelineKit kit;
  const std::string token = kit.Login();
  kit.ClearHistory();
  // %0D%0A decodes to a carriage return and a line feed inside the resource name, and the 404
  // message quotes that name in the history.
  kit.Run(Request("GET", "/v1/rest/x%0D%0A2026-01-01", {{kToken, token}}));
  for (const auto& line : kit.History()) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
  }
}

TEST(Pipeline, ConcurrentLoginsGetDistinctTokens) {
  TPipelineKit kit;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 25;
  // The outer vector gets its full size before any thread starts and is never resized, and each
  // thread appends only to its own inner vector, so no lock is needed.
  std::vector<std::vector<std::string>> tokens(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) tokens[t].push_back(kit.Login());
    });
  // All threads must be joined before the lists are read; the join also makes their writes visible
  // to this thread.
  for (auto& th : threads) th.join();
  std::set<std::string> unique;
  for (const auto& list : tokens)
    for (const auto& token : list) {
      EXPECT_FALSE(token.empty());
      unique.insert(token);
    }
  // 8 threads with 25 logins each make 200; a token issued twice would shrink the set below that.
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kPerThread));
  // Every login keeps its own session, so a later login does not replace an earlier one.
  EXPECT_EQ(kit.Sessions->Count(), unique.size());
}

}  // namespace
