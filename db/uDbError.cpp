/*
 * Builds the message once, at construction, padding the number to five digits: 54 becomes
 * "ORA-00054".
 */
#include "db/uDbError.h"

#include <cstdio>

EDatabaseError::EDatabaseError(int errorCode, const std::string& text, int nativeCode)
    : Exception(CodeText(errorCode) + ": " + text),
      FErrorCode(errorCode),
      FNativeCode(nativeCode) {}

std::string EDatabaseError::CodeText(int errorCode) {
  // Fits any 32-bit int: 4 + 11 characters and the terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "ORA-%05d", errorCode);
  return buffer;
}
