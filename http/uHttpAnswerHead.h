#pragma once
// The status line and header block of an answer as they go on the wire. The
// status line carries the answer's own reason phrase (made one line).

#include <cstddef>
#include <string>
#include <string_view>

#include "http/uHttpTypes.h"

struct THttpAnswerShape {
  bool KeepAlive = true;
  bool Gzip = false;     // Content-Encoding: gzip
  bool Vary = false;     // Vary: Accept-Encoding (the body depends on it)
  bool Chunked = false;  // Transfer-Encoding: chunked instead of Content-Length
  std::size_t ContentLength = 0;
  int RetryAfterSec = 0;  // > 0: Retry-After
};

// A text as one header line: control characters dropped, so that no text
// from a request or an exception can split the header block.
std::string OneLine(std::string_view text);

// "HTTP/1.1 <status> <reason>\r\n", the answer's headers, the framing
// headers of `shape`, and the blank line.
std::string AnswerHeadText(const THttpAnswer& answer, const THttpAnswerShape& shape);

// A small answer of the HTTP layer itself (limits, overload): status, the
// standard reason phrase, a short text body.
THttpAnswer PlainAnswer(int status, std::string_view body);
