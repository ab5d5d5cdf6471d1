#pragma once
// The Oracle client library, opened at run time: the library handle, every
// OCI entry point the backend calls (resolved with dlsym up front), and the
// one OCI environment (OCI_THREADED, AL32UTF8 for both character set
// arguments, so that every text is UTF-8 whatever NLS_LANG says).
//
// The library is never closed. The environment is freed with the last
// TOciClient reference (pools and connections hold one).
//
// Threads: a TOciClient is immutable after loading and shared by every
// thread; the environment is created with OCI_THREADED.

#include <memory>
#include <string>
#include <vector>

#include "db/oci/uOciApi.h"

// The entry points, one pointer per VORAND_OCI_CALLS name.
struct TOciCalls {
#define VORAND_OCI_POINTER(name) oci::T##name* name = nullptr;
  VORAND_OCI_CALLS(VORAND_OCI_POINTER)
#undef VORAND_OCI_POINTER
};

// The client release as OCIClientVersion reports it.
struct TOciClientVersion {
  int Major = 0, Minor = 0, Update = 0, Patch = 0, PortUpdate = 0;
  bool AtLeast(int major, int minor) const {
    return Major > major || (Major == major && Minor >= minor);
  }
  std::string Text() const;
};

class TOciClient {
 public:
  // Opens the library (library: a file name or path; empty: libclntsh.so and
  // then its versioned names through the normal library search), resolves
  // every call and creates the environment. Raises EDatabaseError ORA-12560
  // naming the library or the missing symbol with the dlerror() text.
  static std::shared_ptr<TOciClient> Load(const std::string& library);
  ~TOciClient();
  TOciClient(const TOciClient&) = delete;
  TOciClient& operator=(const TOciClient&) = delete;

  const TOciCalls& Api() const noexcept { return FApi; }
  oci::OCIEnv* Env() const noexcept { return FEnv; }
  const std::string& Library() const noexcept { return FLibrary; }
  const TOciClientVersion& Version() const noexcept { return FVersion; }
  // OCI_ATTR_CALL_TIMEOUT exists from client 18.1 on.
  bool HasCallTimeout() const noexcept { return FVersion.AtLeast(18, 1); }

 private:
  TOciClient() = default;

  TOciCalls FApi;
  oci::OCIEnv* FEnv = nullptr;
  std::string FLibrary;
  TOciClientVersion FVersion;
};

// The library names tried when none is configured, in order.
std::vector<std::string> DefaultOciLibraryNames();
