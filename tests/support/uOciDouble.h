#pragma once
// The OCI client-library double as a test sees it: the built library loaded
// by path (the same file the Oracle backend loads when VORAND_OCI_LIBRARY
// names it, so both share the double's one state), and typed wrappers of its
// control functions (tests/ocidouble/uOciDoubleControl.h).
//
//   TOciDouble ocidouble;                 // the library the build made
//   ocidouble.MapService("TESTDB", path);
//   ocidouble.ArmConnectionLost("OCIStmtFetch2", 2);
//   ...
//   EXPECT_EQ(ocidouble.SessionsInUse(), 0);
//
// Raw OCI calls for tests of the double itself: Symbol<TOCIName>("OCIName").
//
// Threads: the wrappers may be called from any thread (the double locks its
// state). The library is never unloaded.

#include <cstdint>
#include <string>

#include "ocidouble/uOciDoubleControl.h"

class TOciDouble {
 public:
  // The double this build made (VORAND_OCI_DOUBLE_PATH), loaded at once.
  TOciDouble();
  // Another library file with the same control functions.
  explicit TOciDouble(std::string path);

  // The library's file: what VORAND_OCI_LIBRARY names for the backend.
  const std::string& Path() const { return FPath; }
  // The path this build's double was built to (compile definition).
  static std::string BuiltPath();
  // A library with OCIClientVersion alone (the loader's missing-symbol case).
  static std::string PartialPath();

  // A symbol of the library; raises EKwException when it is missing.
  void* RawSymbol(const char* name) const;
  template <class TFunction>
  TFunction* Symbol(const char* name) const {
    return reinterpret_cast<TFunction*>(RawSymbol(name));
  }

  void MapService(const std::string& name, const std::string& path) const;
  void UnmapAll() const;
  void SetServiceDown(const std::string& name, bool down) const;
  void LockAccount(const std::string& user, bool locked) const;

  // Raise EKwException when the double refuses the arming.
  void ArmFault(const std::string& function, int nth, int oraCode) const;
  void ArmConnectionLost(const std::string& function, int nth) const;
  void ArmHang(const std::string& function, int nth) const;
  void ClearFaults() const;
  void RestartDatabase() const;

  std::int64_t LiveHandles(unsigned type = 0) const;
  std::int64_t LiveSessions() const;
  std::int64_t SessionsInUse() const;
  std::int64_t ReleasedWithOpenTransaction() const;
  std::int64_t ConcurrencyViolations() const;
  std::int64_t Misuses() const;
  std::int64_t RoundTrips(VorandOciDoubleRoundTrip kind = kOciDoubleRoundTripAll) const;
  std::int64_t Calls(const std::string& function) const;
  void ResetCounters() const;
  void SetClientVersion(int major, int minor) const;

 private:
  std::string FPath;
  void* FLibrary = nullptr;  // never closed
};
