#include "uOciDouble.h"

#include <dlfcn.h>

#include "common/uKwExcept.h"

namespace {

// The control function name of a wrapper, checked against its declaration.
#define VORAND_DOUBLE_CALL(name) Symbol<decltype(VorandOciDouble_##name)>("VorandOciDouble_" #name)

}  // namespace

std::string TOciDouble::BuiltPath() {
#ifdef VORAND_OCI_DOUBLE_PATH
  return VORAND_OCI_DOUBLE_PATH;
#else
  throw EKwException("This test program was built without the OCI double's path");
#endif
}

std::string TOciDouble::PartialPath() {
#ifdef VORAND_OCI_DOUBLE_PARTIAL_PATH
  return VORAND_OCI_DOUBLE_PARTIAL_PATH;
#else
  throw EKwException("This test program was built without the partial OCI library's path");
#endif
}

TOciDouble::TOciDouble() : TOciDouble(BuiltPath()) {}

TOciDouble::TOciDouble(std::string path) : FPath(std::move(path)) {
  FLibrary = ::dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (FLibrary == nullptr) {
    const char* reason = ::dlerror();
    throw EKwException("Cannot load the OCI double " + FPath + ": " +
                       (reason != nullptr ? reason : "unknown reason"));
  }
}

void* TOciDouble::RawSymbol(const char* name) const {
  ::dlerror();
  void* symbol = ::dlsym(FLibrary, name);
  if (symbol == nullptr) {
    throw EKwException(std::string("The OCI double ") + FPath + " lacks the symbol " + name);
  }
  return symbol;
}

void TOciDouble::MapService(const std::string& name, const std::string& path) const {
  VORAND_DOUBLE_CALL(MapService)(name.c_str(), path.c_str());
}

void TOciDouble::UnmapAll() const { VORAND_DOUBLE_CALL(UnmapAll)(); }

void TOciDouble::SetServiceDown(const std::string& name, bool down) const {
  VORAND_DOUBLE_CALL(SetServiceDown)(name.c_str(), down ? 1 : 0);
}

void TOciDouble::LockAccount(const std::string& user, bool locked) const {
  VORAND_DOUBLE_CALL(LockAccount)(user.c_str(), locked ? 1 : 0);
}

void TOciDouble::ArmFault(const std::string& function, int nth, int oraCode) const {
  if (VORAND_DOUBLE_CALL(ArmFault)(function.c_str(), nth, oraCode) != 0) {
    throw EKwException("The OCI double refused a fault on " + function);
  }
}

void TOciDouble::ArmConnectionLost(const std::string& function, int nth) const {
  if (VORAND_DOUBLE_CALL(ArmConnectionLost)(function.c_str(), nth) != 0) {
    throw EKwException("The OCI double refused a lost connection on " + function);
  }
}

void TOciDouble::ArmHang(const std::string& function, int nth) const {
  if (VORAND_DOUBLE_CALL(ArmHang)(function.c_str(), nth) != 0) {
    throw EKwException("The OCI double refused a hang on " + function);
  }
}

void TOciDouble::ClearFaults() const { VORAND_DOUBLE_CALL(ClearFaults)(); }

void TOciDouble::RestartDatabase() const { VORAND_DOUBLE_CALL(RestartDatabase)(); }

std::int64_t TOciDouble::LiveHandles(unsigned type) const {
  return VORAND_DOUBLE_CALL(LiveHandles)(type);
}

std::int64_t TOciDouble::LiveSessions() const { return VORAND_DOUBLE_CALL(LiveSessions)(); }

std::int64_t TOciDouble::SessionsInUse() const { return VORAND_DOUBLE_CALL(SessionsInUse)(); }

std::int64_t TOciDouble::ReleasedWithOpenTransaction() const {
  return VORAND_DOUBLE_CALL(ReleasedWithOpenTransaction)();
}

std::int64_t TOciDouble::ConcurrencyViolations() const {
  return VORAND_DOUBLE_CALL(ConcurrencyViolations)();
}

std::int64_t TOciDouble::Misuses() const { return VORAND_DOUBLE_CALL(Misuses)(); }

std::int64_t TOciDouble::RoundTrips(VorandOciDoubleRoundTrip kind) const {
  return VORAND_DOUBLE_CALL(RoundTrips)(kind);
}

std::int64_t TOciDouble::Calls(const std::string& function) const {
  return VORAND_DOUBLE_CALL(Calls)(function.c_str());
}

void TOciDouble::ResetCounters() const { VORAND_DOUBLE_CALL(ResetCounters)(); }

void TOciDouble::SetClientVersion(int major, int minor) const {
  VORAND_DOUBLE_CALL(SetClientVersion)(major, minor);
}
