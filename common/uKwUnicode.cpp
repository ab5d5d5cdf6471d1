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

bool IsValidUtf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // The length of the sequence and the range of its second byte, which
    // rules out overlong forms, surrogates and code points above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += length;
  }
  return true;
}
