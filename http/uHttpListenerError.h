#pragma once
// EHttpListenerError: what the listener and its TLS set-up raise when the
// listener cannot start.

#include "common/uKwExcept.h"

// A listener that cannot start: TLS files missing or unusable, port in use,
// no permission for the port. The message says which and names the port.
class EHttpListenerError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EHttpListenerError"; }
};
