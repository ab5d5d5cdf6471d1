// The status line and headers of an answer as they go on the wire: the
// reason phrases of the statuses the server gives, and an answer's own
// Retry-After.

#include "http/uHttpAnswerHead.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct THeadCase {
  const char* Name;
  int Status;
  const char* OwnRetryAfter;  // empty: none
  int ShapeRetryAfter;        // the layer's own (overload answers)
  const char* StatusLine;
  const char* RetryAfterLine;  // empty: none expected
};

constexpr THeadCase kCases[] = {
    {"a lockout keeps its reason and its Retry-After", 429, "60", 0,
     "HTTP/1.1 429 Too Many Requests\r\n", "Retry-After: 60\r\n"},
    {"no free login check", 503, "1", 0, "HTTP/1.1 503 Service Unavailable\r\n",
     "Retry-After: 1\r\n"},
    {"the layer's own Retry-After wins over the answer's", 503, "7", 2,
     "HTTP/1.1 503 Service Unavailable\r\n", "Retry-After: 2\r\n"},
    {"a plain refusal", 401, "", 0, "HTTP/1.1 401 Unauthorized\r\n", ""},
    {"too many header lines", 431, "", 0, "HTTP/1.1 431 Request Header Fields Too Large\r\n", ""},
    {"a later standard status", 422, "", 0, "HTTP/1.1 422 Unprocessable Content\r\n", ""},
    {"a status no table names", 499, "", 0, "HTTP/1.1 499 Unknown\r\n", ""},
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(HttpAnswerHead, ReasonPhrasesAndRetryAfter) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    THttpAnswer answer;
    answer.SetResponseNo(c.Status);
    if (*c.OwnRetryAfter) answer.SetHeader("Retry-After", c.OwnRetryAfter);
    THttpAnswerShape shape;
    shape.RetryAfterSec = c.ShapeRetryAfter;
    const std::string head = AnswerHeadText(answer, shape);
    EXPECT_EQ(head.rfind(c.StatusLine, 0), 0u) << head;
    if (*c.RetryAfterLine) {
      EXPECT_EQ(Occurrences(head, "Retry-After:"), 1u) << head;
      EXPECT_NE(head.find(c.RetryAfterLine), std::string::npos) << head;
    } else {
      EXPECT_EQ(head.find("Retry-After"), std::string::npos) << head;
    }
  }
}

}  // namespace
