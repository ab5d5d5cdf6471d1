#pragma once
// The server's request errors. An EHTTPResponseException carries the HTTP
// status that the request pipeline answers with; its message becomes the
// reason phrase.

#include <string>

#include "common/uKwExcept.h"

class EVorandException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EVorandException"; }
};

class EHTTPResponseException : public EVorandException {
 public:
  explicit EHTTPResponseException(std::string message, int httpCode = 500)
      : EVorandException(std::move(message)), FHTTPCode(httpCode) {}
  int HTTPCode() const noexcept { return FHTTPCode; }
  const char* ClassName() const noexcept override { return "EHTTPResponseException"; }

 protected:
  int FHTTPCode;
};

// "Invalid Request: " + message, status 400.
class EInvalidRequest : public EHTTPResponseException {
 public:
  explicit EInvalidRequest(const std::string& message)
      : EHTTPResponseException("Invalid Request: " + message, 400) {}
  const char* ClassName() const noexcept override { return "EInvalidRequest"; }
};

// "Functionality not implemented: " + message, status 400 (not 501).
class ENotYetImplemented : public EHTTPResponseException {
 public:
  explicit ENotYetImplemented(const std::string& message)
      : EHTTPResponseException("Functionality not implemented: " + message, 400) {}
  const char* ClassName() const noexcept override { return "ENotYetImplemented"; }
};

// "Server Error: " + message, status 500.
class EServerError : public EHTTPResponseException {
 public:
  explicit EServerError(const std::string& message)
      : EHTTPResponseException("Server Error: " + message, 500) {}
  const char* ClassName() const noexcept override { return "EServerError"; }
};

// A value that cannot be taken: as EInvalidRequest.
class EInvalidValue : public EInvalidRequest {
 public:
  using EInvalidRequest::EInvalidRequest;
  const char* ClassName() const noexcept override { return "EInvalidValue"; }
};
