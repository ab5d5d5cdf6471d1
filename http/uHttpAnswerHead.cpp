#include "http/uHttpAnswerHead.h"

#include <strings.h>

#include "common/uKwHTTPUtils.h"

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Headers the layer writes itself from the shape and the body. An answer's
// own Retry-After (a login lockout) is kept unless the shape names one.
bool FramingHeader(std::string_view name, const THttpAnswerShape& shape) {
  for (std::string_view own :
       {"Connection", "Content-Type", "Content-Length", "Transfer-Encoding", "Content-Encoding"})
    if (SameText(name, own)) return true;
  return shape.RetryAfterSec > 0 && SameText(name, "Retry-After");
}

void AppendHeader(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (unsigned char c : text)
    if (c >= 0x20 && c != 0x7f) line.push_back(static_cast<char>(c));
  return line;
}

std::string AnswerHeadText(const THttpAnswer& answer, const THttpAnswerShape& shape) {
  std::string head;
  head.reserve(512);
  int status = answer.ResponseNo;
  if (status < 100 || status > 999) status = 500;
  head += "HTTP/1.1 ";
  head += std::to_string(status);
  head += ' ';
  std::string reason = OneLine(answer.ResponseText);
  if (reason.empty()) reason = std::string(HTTPReasonPhrase(status));
  head += reason;
  head += "\r\n";
  for (const auto& [name, value] : answer.CustomHeaders) {
    if (FramingHeader(name, shape)) continue;
    AppendHeader(head, OneLine(name), OneLine(value));
  }
  AppendHeader(head, "Content-Type",
               answer.ContentType.empty() ? std::string_view("text/html")
                                          : std::string_view(OneLine(answer.ContentType)));
  if (shape.Gzip) AppendHeader(head, "Content-Encoding", "gzip");
  if (shape.Vary) AppendHeader(head, "Vary", "Accept-Encoding");
  if (shape.RetryAfterSec > 0)
    AppendHeader(head, "Retry-After", std::to_string(shape.RetryAfterSec));
  if (shape.Chunked)
    AppendHeader(head, "Transfer-Encoding", "chunked");
  else
    AppendHeader(head, "Content-Length", std::to_string(shape.ContentLength));
  AppendHeader(head, "Connection", shape.KeepAlive ? "keep-alive" : "close");
  head += "\r\n";
  return head;
}

THttpAnswer PlainAnswer(int status, std::string_view body) {
  THttpAnswer answer;
  answer.SetResponseNo(status);
  answer.ContentText = std::string(body);
  return answer;
}
