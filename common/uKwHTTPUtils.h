#pragma once
// HTTP status numbers used by the server and their standard reason phrases.

#include <string_view>

enum class THTTPStatus : int {
  OK = 200,
  Created = 201,
  NoContent = 204,
  BadRequest = 400,
  Unauthorized = 401,
  Forbidden = 403,
  NotFound = 404,
  MethodNotAllowed = 405,
  PayloadTooLarge = 413,
  TooManyRequests = 429,
  InternalServerError = 500,
  NotImplemented = 501,
  ServiceUnavailable = 503,
};

// The number of a status, for the plain answer's ResponseNo.
constexpr int StatusNo(THTTPStatus status) noexcept { return static_cast<int>(status); }

// The standard reason phrase of a status number ("OK", "Not Found", ...);
// "Unknown" for a number without one.
std::string_view HTTPReasonPhrase(int code) noexcept;
