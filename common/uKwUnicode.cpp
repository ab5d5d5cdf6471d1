#include "common/uKwUnicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsAsciiText(std::string_view text) noexcept {
  // Eight bytes at a time: one test of the high bits instead of eight.
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

void AppendUnicodeUpper(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  if (IsAsciiText(text)) {
    out.resize(start + text.size());
    char* dest = out.data() + start;
    for (char c : text) *dest++ = AsciiUpper(c);
    return;
  }
  out.reserve(start + text.size() + text.size() / 2);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // ICU's UTF-8 macros count in 32-bit offsets: a tail beyond 2 GiB (never
  // expected) is copied unchanged rather than misread.
  const std::size_t limit = text.size() > 0x7fffffff ? 0x7fffffff : text.size();
  const auto length = static_cast<std::int32_t>(limit);
  std::int32_t i = 0;
  while (i < length) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out += AsciiUpper(static_cast<char>(lead));
      ++i;
      continue;
    }
    const std::int32_t begin = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Not well-formed: the bytes of the broken sequence go through as they are.
      out.append(text.data() + begin, static_cast<std::size_t>(i - begin));
      continue;
    }
    const UChar32 upper = u_toupper(c);
    if (upper == c) {
      out.append(text.data() + begin, static_cast<std::size_t>(i - begin));
      continue;
    }
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t written = 0;
    U8_APPEND_UNSAFE(encoded, written, upper);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
  }
  if (limit < text.size()) out.append(text.substr(limit));
}

std::string UnicodeUpper(std::string_view text) {
  std::string out;
  AppendUnicodeUpper(out, text);
  return out;
}

int UnicodeCaseVersion() noexcept {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  return version[0] * 100 + version[1];
}
