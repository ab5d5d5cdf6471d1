#include "common/uKwCommon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Drive type names indexed by the code 2..6.
constexpr std::array<std::string_view, 5> kDriveTypeNames = {"Floppy", "Fixed", "Network", "CDROM",
                                                             "RAM"};
static_assert(kDriveTypeNames.size() == 5, "drive types 2..6");

constexpr char kSep = '/';

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size())
    result.append(text.substr(pos, hit - pos)).append(to);
  result.append(text.substr(pos));
  return result;
}

template <typename Parts>
std::string JoinParts(const Parts& parts) {
  std::string path;
  bool first = true;
  for (std::string_view part : parts) {
    if (first) {
      path.assign(part);
      first = false;
      continue;
    }
    if (!part.empty() && part.front() == kSep) part.remove_prefix(1);
    if (path.empty() || path.back() != kSep) path.push_back(kSep);
    path.append(part);
  }
  return path;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  // from_chars takes "-" but not "+"; a leading "+" is a valid decimal sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string JoinPath(std::initializer_list<std::string_view> parts) { return JoinParts(parts); }

std::string JoinPath(std::span<const std::string> parts) { return JoinParts(parts); }

std::string WithTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != kSep) result.push_back(kSep);
  return result;
}

std::string TextFromChars(const char* buffer, std::size_t count) {
  if (buffer == nullptr) return {};
  const auto* end = static_cast<const char*>(std::memchr(buffer, '\0', count));
  return std::string(buffer, end ? static_cast<std::size_t>(end - buffer) : count);
}

std::optional<std::size_t> FindChar(const char* text, char c) {
  if (text == nullptr || c == '\0') return std::nullopt;
  const char* hit = std::strchr(text, c);
  if (hit == nullptr) return std::nullopt;
  return static_cast<std::size_t>(hit - text);
}

std::string ReplaceTextAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos + from.size() <= text.size()) {
    if (SameText(text.substr(pos, from.size()), from)) {
      result.append(to);
      pos += from.size();
    } else {
      result.push_back(text[pos++]);
    }
  }
  result.append(text.substr(pos));
  return result;
}

std::string RemoveDoubleQuotes(std::string_view text) {
  std::string result(text);
  std::erase(result, '"');
  return result;
}

std::string UnescapeQuotes(std::string_view text) {
  return ReplaceAll(ReplaceAll(text, "\\'", "'"), "\\\"", "\"");
}

std::string HexOfBuffer(const void* buffer, std::size_t length, std::string text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  text.reserve(text.size() + 2 * length);
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

std::string_view DriveTypeName(int driveType) {
  if (driveType < 2 || driveType > 6) return "Unknown";
  return kDriveTypeNames[static_cast<std::size_t>(driveType - 2)];
}

std::string EnvValue(const std::string& name) {
  const char* raw = std::getenv(name.c_str());
  if (raw == nullptr) return {};
  std::string_view value(raw);
  value = value.substr(0, 254);
  return std::string(TrimBlanks(value));
}

std::vector<std::string> CommandLineParams(int argc, const char* const* argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  return params;
}

namespace {

// The separator of a switch with a value: the earlier of the first ":" and
// "=" after the switch character; without either, the last character acts
// as one.
std::size_t SwitchSeparator(const std::string& param) {
  const std::size_t sep = std::min(param.find(':', 1), param.find('=', 1));
  return sep == std::string::npos ? param.size() - 1 : sep;
}

}  // namespace

bool IsValueSwitch(const std::string& param, std::string_view name, std::string_view switchChars,
                   bool ignoreCase) {
  if (param.empty() || switchChars.find(param.front()) == std::string_view::npos) return false;
  const std::size_t sep = SwitchSeparator(param);
  const std::string_view switchName = std::string_view(param).substr(1, sep > 0 ? sep - 1 : 0);
  return ignoreCase ? SameText(switchName, name) : switchName == name;
}

std::string FindSwitchValue(std::span<const std::string> args, std::string_view name,
                            std::string_view switchChars, bool ignoreCase) {
  for (const std::string& param : args) {
    if (!IsValueSwitch(param, name, switchChars, ignoreCase)) continue;
    const std::size_t sep = SwitchSeparator(param);
    return sep + 1 < param.size() ? param.substr(sep + 1) : std::string();
  }
  return {};
}
