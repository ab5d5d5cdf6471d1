#include "common/uLogLineFormat.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "common/uLogTimeText.h"

using namespace logtime;

void FormatLogTimestamp(TLogTime t, char* out) noexcept {
  // localtime_r costs far more than the rest of a log call; lines come in
  // bursts within one second, so each thread keeps its last second formatted.
  struct TCache {
    std::int64_t Seconds = INT64_MIN;
    char Text[19];
  };
  thread_local TCache cache;
  const TSplitTime split = Split(t);
  if (split.Seconds != cache.Seconds) {
    const std::tm lt = LocalTm(split.Seconds);
    char* p = cache.Text;
    Put4(p, lt.tm_year + 1900);
    p[4] = '-';
    Put2(p + 5, lt.tm_mon + 1);
    p[7] = '-';
    Put2(p + 8, lt.tm_mday);
    p[10] = ' ';
    Put2(p + 11, lt.tm_hour);
    p[13] = ':';
    Put2(p + 14, lt.tm_min);
    p[16] = ':';
    Put2(p + 17, lt.tm_sec);
    cache.Seconds = split.Seconds;
  }
  std::memcpy(out, cache.Text, sizeof cache.Text);
  out[19] = '.';
  Put3(out + 20, split.Millis);
}

namespace {

bool IsLogControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The UTF-8 bytes at text[i] of a character that a reader splitting on
// Unicode line ends would also take for one, or any other C1 control
// (U+0080 to U+009F, U+0085 among them; U+2028 and U+2029): its length, 0
// for anything else. Escaped as "\uNNNN".
std::size_t UnicodeBreakAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    return next >= 0x80 && next <= 0x9F ? 2 : 0;
  }
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[i + 2]);
    return last == 0xA8 || last == 0xA9 ? 3 : 0;
  }
  return 0;
}

constexpr std::size_t kUnicodeEscapeLength = 6;  // "\uNNNN"

// Bytes the escaped text takes: CR, LF and TAB become two characters ("\r",
// "\n", "\t"), every other control character four ("\xNN"), C1 controls and
// the Unicode line and paragraph separators six ("\u0085", "\u2028").
std::size_t EscapedLength(std::string_view text) {
  std::size_t length = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xC2) {
      if (const std::size_t n = UnicodeBreakAt(text, i); n != 0) {
        length += kUnicodeEscapeLength - n;
        i += n - 1;
      }
      continue;
    }
    if (!IsLogControl(c)) continue;
    length += (c == '\r' || c == '\n' || c == '\t') ? 1 : 3;
  }
  return length;
}

// Writes text escaped (see EscapedLength) to p; returns the end.
char* PutEscaped(char* p, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0xC2) {
      if (const std::size_t n = UnicodeBreakAt(text, i); n != 0) {
        const unsigned code = n == 2 ? static_cast<unsigned char>(text[i + 1])
                                     : 0x2000u + static_cast<unsigned char>(text[i + 2]) - 0x80u;
        *p++ = '\\';
        *p++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(code >> shift) & 0x0f];
        i += n - 1;
        continue;
      }
    }
    if (!IsLogControl(c)) {
      *p++ = ch;
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '\r':
        *p++ = 'r';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        *p++ = 'x';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0x0f];
    }
  }
  return p;
}

}  // namespace

void FormatLogLineTo(std::string& line, TLogTime logTime, std::string_view type,
                     std::string_view area, std::string_view msg) {
  std::string escapedArea;
  if (EscapedLength(area) != area.size()) {
    escapedArea.resize(EscapedLength(area));
    PutEscaped(escapedArea.data(), area);
    area = escapedArea;
  }
  // Cut the area after kLogAreaWidth characters, counting UTF-8 code points so
  // that a multi-byte character is never split and the columns line up.
  std::size_t areaBytes = 0;
  std::size_t areaChars = 0;
  while (areaBytes < area.size() && areaChars < kLogAreaWidth) {
    ++areaChars;
    ++areaBytes;
    while (areaBytes < area.size() && (static_cast<unsigned char>(area[areaBytes]) & 0xC0) == 0x80)
      ++areaBytes;
  }
  const std::size_t pad = kLogAreaWidth - areaChars;

  const std::size_t msgBytes = EscapedLength(msg);
  line.resize(kLogTimestampLength + 3 + type.size() + 1 + areaBytes + pad + 2 + msgBytes);
  char* p = line.data();
  FormatLogTimestamp(logTime, p);
  p += kLogTimestampLength;
  std::memcpy(p, " | ", 3);
  p += 3;
  if (!type.empty()) std::memcpy(p, type.data(), type.size());  // data() may be null
  p += type.size();
  *p++ = '|';
  if (areaBytes > 0) std::memcpy(p, area.data(), areaBytes);
  p += areaBytes;
  std::memset(p, ' ', pad);
  p += pad;
  *p++ = '|';
  *p++ = ' ';
  // Control characters in the message are escaped, whoever the caller: only
  // the writer's own CR LF ends a line, so no text can forge one.
  if (msgBytes == msg.size()) {
    if (!msg.empty()) std::memcpy(p, msg.data(), msg.size());
  } else {
    PutEscaped(p, msg);
  }
}

std::string FormatLogLine(TLogTime logTime, std::string_view type, std::string_view area,
                          std::string_view msg) {
  std::string line;
  FormatLogLineTo(line, logTime, type, area, msg);
  return line;
}
