#include "server/config/uRedisAddress.h"

#include <cctype>

#include "common/uKwCommon.h"

namespace {

constexpr std::string_view kScheme = "redis://";

// A decimal number of at most `limit`, digits only.
std::optional<int> ParseNumber(std::string_view text, int limit) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > limit) return std::nullopt;
  return static_cast<int>(value);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      plain += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    plain += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return plain;
}

bool IsHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

}  // namespace

bool IsRedisStoreText(std::string_view text) { return StartsWithText(text, kScheme); }

std::optional<TRedisAddress> ParseRedisAddress(std::string_view text) {
  if (!IsRedisStoreText(text)) return std::nullopt;
  std::string_view rest = text.substr(kScheme.size());
  TRedisAddress address;

  // The user part ends at the last "@" (a password's own "@" is escaped, but
  // an unescaped one is taken as part of it rather than of the host).
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view userInfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const auto colon = userInfo.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto user = Unescape(userInfo.substr(0, colon));
    auto password = Unescape(userInfo.substr(colon + 1));
    if (!user || !password || password->empty()) return std::nullopt;
    address.User = std::move(*user);
    address.Password = std::move(*password);
  }

  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    const auto db = ParseNumber(rest.substr(slash + 1), 2147483647);
    if (!db) return std::nullopt;
    address.Database = *db;
    rest = rest.substr(0, slash);
  }

  std::string_view host = rest;
  std::string_view port;
  if (StartsWithText(rest, "[")) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
    for (char c : host)
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
        return std::nullopt;
  } else {
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    for (char c : host)
      if (!IsHostCharacter(c)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  address.Host = std::string(host);
  if (!port.empty()) {
    const auto number = ParseNumber(port, 65535);
    if (!number || *number == 0) return std::nullopt;
    address.Port = *number;
  }
  return address;
}
