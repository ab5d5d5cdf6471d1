#include "db/oci/uOciErrors.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "db/uDbError.h"

std::string BareOciText(std::string text) {
  // Clients from 23 on add a second line, "Help: https://docs.oracle.com/
  // error-help/db/ora-NNNNN/": the message is the first line alone.
  const size_t help = text.find("\nHelp: ");
  if (help != std::string::npos) text.erase(help);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.size() > 4 && text.compare(0, 4, "ORA-") == 0) {
    size_t i = 4;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i > 4 && i + 1 < text.size() && text[i] == ':' && text[i + 1] == ' ') text.erase(0, i + 2);
  }
  return text;
}

TOciFailure ReadOciFailure(const TOciCalls& api, oci::OCIError* handle, oci::sword status,
                           const char* call) {
  if (status == oci::OCI_INVALID_HANDLE) {
    return {DbErrorCode::kInternal, std::string(call) + " was given an invalid handle"};
  }
  oci::sb4 code = 0;
  // The size ODPI-C gives OCIErrorGet (DPI_MAX_ERROR_SIZE, dpiImpl.h):
  // messages with long names in them pass 1024 bytes.
  std::array<oci::OraText, 3072> buffer{};
  if (handle != nullptr &&
      api.OCIErrorGet(handle, 1, nullptr, &code, buffer.data(), buffer.size(),
                      oci::OCI_HTYPE_ERROR) == oci::OCI_SUCCESS &&
      code != 0) {
    buffer.back() = 0;
    return {code, BareOciText(reinterpret_cast<const char*>(buffer.data()))};
  }
  return {DbErrorCode::kInternal,
          std::string(call) + " failed with status " + std::to_string(status) + " and no error"};
}

bool IsSessionLostCode(int code) noexcept {
  // The numbers after which the client's own drivers drop a pooled session
  // (ODPI-C dpiError.c), and the call timeouts, after which the session's
  // state is unknown: ORA-03156, and ORA-03136 and ORA-12161, as which a
  // timed-out call arrives as well (PHP's oci8 extension, php_oci8_int.h,
  // takes the connection for closed on both).
  static constexpr std::array<int, 29> kLost = {
      22,    28,    31,    45,    378,   602,   603,   609,   1012, 1041,
      1043,  1089,  1092,  2396,  3113,  3114,  3122,  3135,  3136, 3156,
      12153, 12161, 12537, 12547, 12570, 12583, 27146, 28511, 56600};
  return std::find(kLost.begin(), kLost.end(), code) != kLost.end();
}
