// The real server over a demo database of 100,000 customers: a read of all of
// them goes out chunked while the rows are framed, in each format, and parses
// to the full row count; an unknown verb is answered 405 with its history
// line.

#include <gtest/gtest.h>

#include <string>

#include "support/uRawHttp.h"
#include "uIntegrationKit.h"

namespace {

constexpr int kCustomers = 100000;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

class StreamedAnswer : public TSharedServerTest<StreamedAnswer> {
 protected:
  static void SetUpTestSuite() {
    TServerOptions options = DemoServerOptions();
    options.DemoArguments = {"--size", std::to_string(kCustomers), "--iterations", "1000"};
    StartShared(options, {}, {}, std::chrono::seconds(120));
  }
};

struct TFormatCase {
  const char* Accept;
  const char* Opening;
  const char* Closing;
};

TEST_F(StreamedAnswer, AllCustomersInEachFormat) {
  auto client = FServer->NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(*FServer));
  ASSERT_FALSE(token.empty());
  const TFormatCase cases[] = {
      {"application/json", "[", "]"},
      {"application/xml", "<Customers>", "</Customers>"},
      {"application/csv", "\"Cust Sid\"", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Accept);
    TRawConnection conn(FServer->Port());
    ASSERT_TRUE(
        conn.Send("GET /v1/rest/customer?cols=Cust%20Sid,First%20Name,Last%20Name HTTP/1.1\r\n"
                  "Host: 127.0.0.1\r\nAccept: " +
                  std::string(c.Accept) + "\r\nvor-auth-token: " + token + "\r\n\r\n"));
    TRawAnswer answer;
    ASSERT_TRUE(conn.ReadAnswer(answer, std::chrono::seconds(120)));
    EXPECT_EQ(answer.Status, 200);
    EXPECT_TRUE(answer.Chunked);
    EXPECT_TRUE(answer.Complete);
    EXPECT_EQ(answer.Header("Content-Length"), "");
    EXPECT_NE(answer.Header("Content-Type"), "text/html");
    const std::string& body = answer.Body;
    EXPECT_EQ(body.rfind(c.Opening, 0), 0u) << body.substr(0, 80);
    EXPECT_EQ(body.substr(body.size() - std::string(c.Closing).size()), c.Closing);
    if (std::string(c.Accept) == "application/csv")
      EXPECT_EQ(Count(body, "\r\n"), static_cast<std::size_t>(kCustomers) + 1);
    else
      EXPECT_EQ(Count(body, "Cust Sid"), static_cast<std::size_t>(kCustomers));
  }
}

TEST_F(StreamedAnswer, UnknownVerbIs405WithItsHistoryLine) {
  TRawConnection conn(FServer->Port());
  ASSERT_TRUE(conn.Send("BREW /v1/rest/customer HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  TRawAnswer answer;
  ASSERT_TRUE(conn.ReadAnswer(answer));
  EXPECT_EQ(answer.Status, 405);
  EXPECT_EQ(answer.Body, "Method not allowed");
  const std::string out = WaitForOutput(*FServer, "BREW");
  const std::size_t at = out.find("BREW");
  ASSERT_NE(at, std::string::npos);
  const std::string line = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(line.find("127.0.0.1"), std::string::npos) << line;
  EXPECT_NE(line.find("405 - Method not allowed"), std::string::npos) << line;
}

}  // namespace
