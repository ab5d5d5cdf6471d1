#pragma once
// The plain request facts the HTTP layer hands to the request pipeline, and
// the plain answer the pipeline (and the resource objects) fill in. Neither
// names the HTTP library: the pipeline and the resources never include it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using THttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// What the pipeline reads from one request. Filled by the listener.
struct THttpRequestFacts {
  std::string Command;      // the verb, upper case ("GET", "POST", ...)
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

// The answer under construction (the design's AResponseInfo).
struct THttpAnswer {
  int ResponseNo = 200;
  std::string ResponseText;  // reason phrase; empty gives the status's standard one
  std::string ContentText;   // the body
  std::string ContentType;   // empty goes out as "text/html"
  std::int64_t ContentLength = -1;  // -1: the body's length
  THttpHeaderList CustomHeaders;

  // Sets the status number and its standard reason phrase.
  void SetResponseNo(int code);
  // Adds a header or replaces one of the same name (case-insensitive).
  void SetHeader(std::string_view name, std::string_view value);
};
