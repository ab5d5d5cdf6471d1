#pragma once
// The plain request facts the HTTP layer hands to the request pipeline, and
// the plain answer the pipeline (and the resource objects) fill in. Neither
// names the HTTP library: the pipeline and the resources never include it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uKwExcept.h"

using THttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// What the pipeline reads from one request. Filled by the listener.
struct THttpRequestFacts {
  std::string Command;      // the verb, as sent ("GET", "POST", ...)
  std::string Document;     // URL path, percent-decoded, without the query string
  std::string RemoteIP;     // peer address of the connection
  std::string Version;      // "HTTP/1.1"
  THttpHeaderList Headers;  // in arrival order
  THttpHeaderList Params;   // decoded query parameters, in arrival order
  std::string Payload;      // the request body, as bytes

  // Header value by name, without regard to case; nullopt when absent.
  std::optional<std::string_view> Header(std::string_view name) const;
  // Query parameter by name, without regard to case, first entry counting;
  // the empty text when absent.
  std::string_view Param(std::string_view name) const;
};

// The connection of a streamed answer has gone (the client closed it or
// stopped reading); the producer stops framing.
class EHttpStreamClosed : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EHttpStreamClosed"; }
};

struct THttpAnswer;

// Where a large answer's body goes, piece by piece, while it is framed. The
// listener sets one on the answer of a request whose connection waits for
// it; without one the body is kept whole.
class THttpBodySink {
 public:
  virtual ~THttpBodySink() = default;
  // The first call sends the answer's status line and headers (the body
  // then goes out chunked). Takes the piece and leaves `piece` empty (it may
  // get the capacity of an earlier piece back); blocks while the previous
  // piece is still being written, so that at most two pieces exist at once.
  // Raises EHttpStreamClosed when the connection has gone.
  virtual void Write(const THttpAnswer& answer, std::string& piece) = 0;
};

// The answer under construction (the design's AResponseInfo).
struct THttpAnswer {
  // A body that reaches this size is handed to the sink (when there is one)
  // and goes out chunked; smaller answers keep their Content-Length.
  static constexpr std::size_t kStreamPieceBytes = 1024 * 1024;

  int ResponseNo = 200;
  std::string ResponseText;         // reason phrase; empty gives the status's standard one
  std::string ContentText;          // the body (of a streamed answer: what is not yet sent)
  std::string ContentType;          // empty goes out as "text/html"
  std::int64_t ContentLength = -1;  // -1: the body's length
  THttpHeaderList CustomHeaders;
  // The body is the server's own text (a message such as "Record(s) not
  // found"), not framed data: it keeps its content type.
  bool TextBody = false;

  // Set by the listener; nullptr: the body stays whole.
  THttpBodySink* BodySink = nullptr;
  // Called once just before a streamed answer's header goes out, so that
  // whoever owns the answer can settle headers it would otherwise set only
  // when the whole body is known (the content type of data).
  std::function<void(THttpAnswer&)> BeforeStreaming;

  // Sets the status number and its standard reason phrase.
  void SetResponseNo(int code);
  // Adds a header or replaces one of the same name (case-insensitive).
  void SetHeader(std::string_view name, std::string_view value);

  // True when a sink is set and the body framed so far has reached
  // kStreamPieceBytes: the producer should call StreamBody now.
  bool StreamDue() const noexcept {
    return BodySink != nullptr && ContentText.size() >= kStreamPieceBytes;
  }
  // Hands ContentText to the sink (the header first, on the first call).
  // Raises EHttpStreamClosed when the connection has gone.
  void StreamBody();
  // True once part of the body has gone out: status and headers are fixed.
  bool Streaming() const noexcept { return FStreaming; }
  // A streamed answer that cannot be completed (a database error after the
  // first piece): the connection is ended without the closing chunk, so
  // that the caller sees an incomplete answer.
  void BreakStream() noexcept { FStreamBroken = true; }
  bool StreamBroken() const noexcept { return FStreamBroken; }

 private:
  bool FStreaming = false;
  bool FStreamBroken = false;
};
