#pragma once
// Errors of OCI calls as EDatabaseError: the ORA number and the bare text
// (OCIErrorGet's text starts with "ORA-nnnnn: " and ends in a newline; both
// are stripped), and which numbers mean that the session is gone.
// Threads: pure functions over the handle they are given.

#include <string>

#include "db/oci/uOciLoader.h"

struct TOciFailure {
  int Code = 0;
  std::string Text;  // without the "ORA-nnnnn: " prefix and the line end
};

// The first error record of handle (an OCI_HTYPE_ERROR handle) after a call
// returned status, which named the call for messages.
TOciFailure ReadOciFailure(const TOciCalls& api, oci::OCIError* handle, oci::sword status,
                           const char* call);

// Whether the error means the session is gone (ORA-03113, 03114, 03135, a
// call timeout: 03156, 03136 or 12161, and the others the client's own
// drivers treat so).
bool IsSessionLostCode(int code) noexcept;

// "ORA-nnnnn: text" stripped to "text" (without the "Help: ..." line of
// clients from 23 on); other texts as they are.
std::string BareOciText(std::string text);
