#pragma once
// Decoding of a request target into the document and the query parameters
// that the request pipeline reads. Pure functions; any thread.

#include <string>
#include <string_view>

#include "http/uHttpTypes.h"

// Percent-decodes a text. "%" followed by two hexadecimal digits becomes that
// byte; a "%" without two digits stays as it is. With plusIsSpace (query
// strings) a "+" becomes a blank.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// The path of a request target without the query string, percent-decoded
// ("+" stays "+").
std::string DocumentOfTarget(std::string_view target);

// The query parameters of a request target, decoded, in arrival order. An
// entry without "=" has the empty value; empty entries (from "&&") are skipped.
THttpHeaderList QueryParamsOfTarget(std::string_view target);
