#include "db/oci/uOciLoader.h"

#include <dlfcn.h>

#include "db/uDbError.h"

namespace {

std::string DlErrorText() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "no reason given";
}

[[noreturn]] void RaiseUnavailable(const std::string& text) {
  throw EDatabaseError(DbErrorCode::kClientUnavailable, "Oracle client unavailable: " + text);
}

}  // namespace

std::string TOciClientVersion::Text() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Update) + "." +
         std::to_string(Patch) + "." + std::to_string(PortUpdate);
}

std::vector<std::string> DefaultOciLibraryNames() {
  return {"libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1", "libclntsh.so.20.1",
          "libclntsh.so.19.1", "libclntsh.so.18.1", "libclntsh.so.12.1", "libclntsh.so.11.1"};
}

std::shared_ptr<TOciClient> TOciClient::Load(const std::string& library) {
  // The handle is never closed: the client library keeps threads and
  // process-wide state that do not survive an unload.
  void* handle = nullptr;
  std::string name;
  if (!library.empty()) {
    handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) RaiseUnavailable("cannot load " + library + " (" + DlErrorText() + ")");
    name = library;
  } else {
    std::string reasons;
    for (const std::string& candidate : DefaultOciLibraryNames()) {
      handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle != nullptr) {
        name = candidate;
        break;
      }
      if (reasons.empty()) reasons = DlErrorText();
    }
    if (handle == nullptr) {
      RaiseUnavailable("cannot load libclntsh.so or its versioned names (" + reasons +
                       "); install Oracle Instant Client or name the library in "
                       "VORAND_OCI_LIBRARY");
    }
  }

  std::shared_ptr<TOciClient> client(new TOciClient());
  client->FLibrary = name;
  ::dlerror();
#define VORAND_OCI_RESOLVE(symbol)                                          \
  {                                                                         \
    void* address = ::dlsym(handle, #symbol);                               \
    if (address == nullptr) {                                               \
      RaiseUnavailable(name + " lacks " #symbol " (" + DlErrorText() +      \
                       "); the client library is too old or not Oracle's"); \
    }                                                                       \
    client->FApi.symbol = reinterpret_cast<oci::T##symbol*>(address);       \
  }
  VORAND_OCI_CALLS(VORAND_OCI_RESOLVE)
#undef VORAND_OCI_RESOLVE

  oci::sword major = 0, minor = 0, update = 0, patch = 0, portUpdate = 0;
  client->FApi.OCIClientVersion(&major, &minor, &update, &patch, &portUpdate);
  client->FVersion = {major, minor, update, patch, portUpdate};

  void* env = nullptr;
  const oci::sword status =
      client->FApi.OCIEnvNlsCreate(&env, oci::OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0,
                                   nullptr, oci::OCI_CHARSET_AL32UTF8, oci::OCI_CHARSET_AL32UTF8);
  if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) {
    std::string reason = "status " + std::to_string(status);
    if (env != nullptr) {
      oci::sb4 code = 0;
      oci::OraText text[512] = {};
      if (client->FApi.OCIErrorGet(env, 1, nullptr, &code, text, sizeof text, oci::OCI_HTYPE_ENV) ==
          oci::OCI_SUCCESS) {
        reason = reinterpret_cast<const char*>(text);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
          reason.pop_back();
        }
      }
      client->FApi.OCIHandleFree(env, oci::OCI_HTYPE_ENV);
    }
    RaiseUnavailable("cannot create the OCI environment with " + name + " (" + reason + ")");
  }
  client->FEnv = static_cast<oci::OCIEnv*>(env);
  return client;
}

TOciClient::~TOciClient() {
  if (FEnv != nullptr) FApi.OCIHandleFree(FEnv, oci::OCI_HTYPE_ENV);
}
