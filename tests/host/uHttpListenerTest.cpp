// The listener adapter on a loopback port: every verb reaches the handler as
// plain request facts, and the answer fields come back on the wire.

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include <httplib.h>

#include "http/uHttpListener.h"
#include "server/host/uHTTPWindowsServerTemplate.h"

namespace {

// Gives every test a listener of its own on a free loopback port and talks to it through httplib.
// The handler first copies the request into FSeen under FLock and then builds an answer from the
// same facts, so a test can compare what the listener understood, through Seen(), with what came
// back on the wire. The client waits for its answer, so the copy is in place when Seen() is
// called. The paths "/throw" and "/reason" choose the failing and the custom reason answers.
class HttpListener : public ::testing::Test {
 protected:
  void SetUp() override {
    THttpListenerOptions options;
    options.BindAddress = "127.0.0.1";
    options.Port = 0;
    options.PayloadMaxLength = 1024;
    FListener = std::make_unique<THttpListener>(
        options, [this](const THttpRequestFacts& r, THttpAnswer& a) {
          {
            std::lock_guard lock(FLock);
            FSeen = r;
          }
          if (r.Document == "/throw") throw std::runtime_error("handler failed");
          a.SetResponseNo(r.Document == "/reason" ? 400 : 200);
          // The line break in the reason is deliberate: sent as it is, it would start a header of
          // its own.
          if (r.Document == "/reason") a.ResponseText = "Invalid Request:\r\nX-Evil: 1";
          a.ContentText =
              r.Command + " " + r.Document + " " + std::string(r.Param("cols")) + " " + r.Payload;
          a.SetHeader("X-Test", "yes");
          a.SetHeader("Connection", "keep-alive");
        });
    FListener->Start();
    ASSERT_GT(FListener->BoundPort(), 0);
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", FListener->BoundPort());
    client.set_read_timeout(10, 0);
    return client;
  }

  THttpRequestFacts Seen() {
    std::lock_guard lock(FLock);
    return FSeen;
  }

  std::unique_ptr<THttpListener> FListener;
  std::mutex FLock;
  THttpRequestFacts FSeen;
};

TEST_F(HttpListener, EveryVerbReachesTheHandler) {
  for (const char* verb :
       {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE", "BREW", "get"}) {
    SCOPED_TRACE(verb);
    auto client = Client();
    httplib::Request req;
    req.method = verb;
    // Holds an escaped blank, an escaped comma and one parameter in two spellings. Param("cols")
    // has to ignore case and return the first, decoded as "x,y", not "z".
    req.path = "/v1/rest/a%20b?Cols=x%2Cy&cols=z";
    const auto res = client.send(req);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    const THttpRequestFacts seen = Seen();
    // The verb arrives exactly as sent, so the made-up "BREW" and the lower-case "get" are passed
    // on unchanged.
    EXPECT_EQ(seen.Command, verb);
    EXPECT_EQ(seen.Document, "/v1/rest/a b");
    EXPECT_EQ(seen.Param("cols"), "x,y");
    // An answer to HEAD carries no body, so there is nothing to compare.
    if (std::string_view(verb) != "HEAD") {
      EXPECT_EQ(res->body, std::string(verb) + " /v1/rest/a b x,y ");
    }
  }
}

TEST_F(HttpListener, RequestFactsAndAnswerFields) {
  auto client = Client();
  const auto res = client.Post("/p", httplib::Headers{{"Accept", "application/json"}}, "{\"a\":1}",
                               "application/json");
  ASSERT_TRUE(res);
  // Two blanks in a row, because the missing "cols" parameter yields an empty text between them.
  EXPECT_EQ(res->body, "POST /p  {\"a\":1}");
  EXPECT_EQ(res->get_header_value("X-Test"), "yes");
  // The handler sets no content type, so this is the default of the answer.
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
  const THttpRequestFacts seen = Seen();
  EXPECT_EQ(seen.RemoteIP, "127.0.0.1");
  EXPECT_EQ(seen.Version, "HTTP/1.1");
  EXPECT_EQ(seen.Header("accept").value_or(""), "application/json");
  // The client's address is given in RemoteIP and must not show up as if the client had sent it in
  // a header.
  EXPECT_FALSE(seen.Header("REMOTE_ADDR").has_value());
}

TEST_F(HttpListener, ReasonPhraseTravelsInTheStatusLineAsOneLine) {
  auto client = Client();
  const auto res = client.Get("/reason");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  // The line break is removed and the two parts close up, so the second stays part of the reason.
  EXPECT_EQ(res->reason, "Invalid Request:X-Evil: 1");
  EXPECT_FALSE(res->has_header("X-Evil"));
  EXPECT_FALSE(res->has_header("X-Reason-Phrase"));
}

TEST_F(HttpListener, HandlerFailureIs500) {
  auto client = Client();
  const auto res = client.Get("/throw");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
}

TEST_F(HttpListener, LimitsAndDeleteWithoutLength) {
  auto client = Client();
  // 2048 bytes are twice the PayloadMaxLength of 1024 set in SetUp.
  const auto big = client.Post("/p", std::string(2048, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  auto other = Client();
  // A DELETE without a body may come without Content-Length; it has to count as an empty payload,
  // not as an error.
  const auto del = other.Delete("/d");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->body, "DELETE /d  ");
}

TEST_F(HttpListener, SecondListenerOnTheSamePortFails) {
  THttpListenerOptions options;
  options.BindAddress = "127.0.0.1";
  options.Port = FListener->BoundPort();
  // Building a listener does not bind the port; Start does, so the failure is expected inside the
  // try block.
  THttpListener second(options, [](const THttpRequestFacts&, THttpAnswer&) {});
  try {
    second.Start();
    FAIL() << "the port was bound twice";
  } catch (const EHttpListenerError& e) {
    EXPECT_NE(std::string(e.Message()).find("already in use"), std::string::npos) << e.Message();
  }
}

TEST_F(HttpListener, StopReleasesThePort) {
  // Read before Stop, while the listener is known to be bound.
  const int port = FListener->BoundPort();
  FListener->Stop();
  EXPECT_FALSE(FListener->Active());
  THttpListenerOptions options;
  options.BindAddress = "127.0.0.1";
  options.Port = port;
  THttpListener again(options,
                      [](const THttpRequestFacts&, THttpAnswer& a) { a.SetResponseNo(204); });
  // Starting at once on the same port shows that Stop has really given it back.
  EXPECT_NO_THROW(again.Start());
}

}  // namespace
