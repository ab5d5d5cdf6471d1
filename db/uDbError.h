#pragma once
// The database layer's error: an Oracle-style error number and text
// ("ORA-01017: invalid username/password; logon denied"), whichever backend
// raised it, so that callers and logs read the same for both backends.
// The message never carries SQL text or a password.

#include <string>

#include "common/uKwExcept.h"

// Oracle error numbers the layer raises (the embedded backend maps its own
// result codes onto these; see db/sqlite/uSqliteErrors.cpp).
namespace DbErrorCode {
inline constexpr int kUniqueConstraint = 1;         // ORA-00001
inline constexpr int kResourceBusy = 54;            // ORA-00054 (database locked)
inline constexpr int kInvalidSql = 900;             // ORA-00900
inline constexpr int kInvalidIdentifier = 904;      // ORA-00904 (unknown column)
inline constexpr int kSqlNotProperlyEnded = 933;    // ORA-00933
inline constexpr int kTableDoesNotExist = 942;      // ORA-00942
inline constexpr int kInvalidCursor = 1001;         // ORA-01001
inline constexpr int kFetchOutOfSequence = 1002;    // ORA-01002
inline constexpr int kNotAllVariablesBound = 1008;  // ORA-01008
inline constexpr int kLogonDenied = 1017;           // ORA-01017
inline constexpr int kIllegalVariableName = 1036;   // ORA-01036
inline constexpr int kCannotInsertNull = 1400;      // ORA-01400
inline constexpr int kBlockCorrupted = 1578;        // ORA-01578 (corrupt file)
inline constexpr int kDateFormatEndsEarly = 1830;   // ORA-01830 (to_date)
inline constexpr int kLiteralMismatch = 1861;       // ORA-01861 (to_date)
inline constexpr int kCheckConstraint = 2290;       // ORA-02290
inline constexpr int kParentKeyNotFound = 2291;     // ORA-02291
inline constexpr int kNotConnected = 3114;          // ORA-03114
inline constexpr int kReadOnly = 16000;             // ORA-16000 (read-only)
inline constexpr int kUnresolvedService = 12154;    // ORA-12154 (missing database)
inline constexpr int kClientUnavailable = 12560;    // ORA-12560 (no Oracle client)
inline constexpr int kInternal = 600;               // ORA-00600 (anything else)
}  // namespace DbErrorCode

// Raised by every database operation that fails. Message(): "ORA-" + five
// digits + ": " + text. NativeCode() is the backend's own code (an SQLite
// extended result code; the ORA number for Oracle), for diagnostics.
class EDatabaseError : public Exception {
 public:
  EDatabaseError(int errorCode, const std::string& text, int nativeCode = 0);
  const char* ClassName() const noexcept override { return "EDatabaseError"; }
  int ErrorCode() const noexcept { return FErrorCode; }
  int NativeCode() const noexcept { return FNativeCode; }

  // "ORA-00942" for 942.
  static std::string CodeText(int errorCode);

 private:
  int FErrorCode;
  int FNativeCode;
};

// The name the design's database library gave this class.
using EOracleError = EDatabaseError;
