#include "server/pipeline/uRequestHistory.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kVerbColumn = 21;
constexpr std::size_t kRemoteColumn = 43;
constexpr std::size_t kMessageColumn = 65;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Writes text over line from column on, cut at the end of the line.
void Place(std::string& line, std::size_t column, std::string_view text) {
  if (column >= line.size()) return;
  const std::size_t count = std::min(text.size(), line.size() - column);
  line.replace(column, count, text.substr(0, count));
}

}  // namespace

std::string EscapeLogText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(c)) {
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0f]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

std::string OneLineText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text)
    if (!IsControl(c)) out.push_back(static_cast<char>(c));
  return out;
}

std::string FormatHistoryLine(std::time_t when, std::string_view verb,
                              std::string_view remoteAddress, std::string_view message) {
  // The time column changes once a second; localtime_r takes a process-wide
  // lock, so each thread formats it once per second only.
  thread_local std::time_t cachedTime = -1;
  thread_local std::array<char, 32> cachedStamp{};
  thread_local std::size_t cachedLength = 0;
  if (when != cachedTime) {
    std::tm local{};
    localtime_r(&when, &local);
    cachedLength =
        std::strftime(cachedStamp.data(), cachedStamp.size(), "%Y-%m-%d %H:%M:%S | ", &local);
    cachedTime = when;
  }
  std::string line(kHistoryLineWidth, ' ');
  Place(line, 0, std::string_view(cachedStamp.data(), cachedLength));
  Place(line, kVerbColumn, EscapeLogText(verb));
  Place(line, kRemoteColumn, EscapeLogText(remoteAddress));
  Place(line, kMessageColumn, EscapeLogText(message));
  return line;
}
