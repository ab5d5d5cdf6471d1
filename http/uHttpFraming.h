#pragma once
// How a request header frames its body, checked before any of the body is
// read (HTTP/1.1 message framing, RFC 9112 section 6). A request whose
// framing two parties could read differently is refused and its connection
// closed: a proxy in front that frames it one way and this server another
// would otherwise let a second request hide in the first one's body.
//
// Pure functions; any thread.

#include <string_view>
#include <vector>

// The status a request's framing earns: 0 when it is sound; 400 when
// Transfer-Encoding comes with Content-Length, on an HTTP/1.0 request, or
// with a final coding other than "chunked" (or none at all); 501 when a
// coding before the final "chunked" is one the server does not decode.
// transferEncodings holds the values of every Transfer-Encoding field in
// the order received.
int RequestFramingStatus(const std::vector<std::string_view>& transferEncodings,
                         bool hasContentLength, bool http10);
