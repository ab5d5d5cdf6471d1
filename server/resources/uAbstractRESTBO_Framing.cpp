// The framing texts of the answer formats: the pieces XML, JSON and CSV
// bodies are assembled from. Every value and name is escaped so that any row
// can be read back by a client's parser; texts without special characters
// come out unchanged.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "server/resources/uAbstractRESTBO.h"

namespace {

// Characters that need work, per format. XML: markup characters, the
// apostrophe (only inside the single-quoted attribute name) and the control
// characters XML 1.0 does not allow. JSON: quote, backslash, controls.
// CSV: the double quote.
constexpr std::array<bool, 256> MakeTable(std::string_view specials, bool controls,
                                          bool xmlControls) {
  std::array<bool, 256> t{};
  for (char c : specials) t[static_cast<unsigned char>(c)] = true;
  for (int c = 0; c < 0x20; ++c) {
    if (controls) t[c] = true;
    if (xmlControls && c != '\t' && c != '\n' && c != '\r') t[c] = true;
  }
  return t;
}
constexpr auto kXMLSpecial = MakeTable("&<>", false, true);
constexpr auto kXMLNameSpecial = MakeTable("&<>'", false, true);
constexpr auto kJSONSpecial = MakeTable("\"\\", true, false);
constexpr auto kCSVSpecial = MakeTable("\"", false, false);

// Most values have nothing to escape, so the scan tests a block of bytes for
// "may hold a special byte" and copies a plain block whole; only a block that
// may hold one is looked at byte by byte. Blocks are sixteen bytes (SSE2),
// eight (a 64-bit word) or four, and the last block of a text overlaps the
// one before it rather than falling back to single bytes. Each test below
// flags every byte of the block that is special. The 64-bit ones may also
// flag bytes of higher order than a truly flagged one (a borrow carries
// over): a byte flagged wrongly only sends the scan the slow way.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::uint64_t AnyZero(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }
constexpr std::uint64_t AnyByte(std::uint64_t w, unsigned char b) {
  return AnyZero(w ^ (kOnes * b));
}
// Some byte below n (n <= 0x80); bytes from 0x80 up never count.
constexpr std::uint64_t AnyBelow(std::uint64_t w, unsigned char n) {
  return (w - kOnes * n) & ~w & kHighs;
}

#if defined(__SSE2__)
// One bit per byte of the block: set where the byte is below 0x20
// (unsigned), or equal to one of the given bytes.
inline unsigned ControlsMask(__m128i v) {
  const __m128i top = _mm_set1_epi8(0x1F);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, top), top)));
}
inline unsigned ByteMask(__m128i v, char b) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(b))));
}
#endif

struct TJSONWord {
  static std::uint64_t MayNeedWork(std::uint64_t w) {
    return AnyBelow(w, 0x20) | AnyByte(w, '"') | AnyByte(w, '\\');
  }
#if defined(__SSE2__)
  static unsigned Flagged(__m128i v) {
    return ControlsMask(v) | ByteMask(v, '"') | ByteMask(v, '\\');
  }
#endif
};
struct TXMLWord {  // controls include tab, CR and LF here; the table sorts them out
  static std::uint64_t MayNeedWork(std::uint64_t w) {
    return AnyBelow(w, 0x20) | AnyByte(w, '&') | AnyByte(w, '<') | AnyByte(w, '>') |
           AnyByte(w, '\'');
  }
#if defined(__SSE2__)
  static unsigned Flagged(__m128i v) {
    return ControlsMask(v) | ByteMask(v, '&') | ByteMask(v, '<') | ByteMask(v, '>') |
           ByteMask(v, '\'');
  }
#endif
};
struct TCSVWord {
  static std::uint64_t MayNeedWork(std::uint64_t w) { return AnyByte(w, '"'); }
#if defined(__SSE2__)
  static unsigned Flagged(__m128i v) { return ByteMask(v, '"'); }
#endif
};

inline std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline std::uint32_t Load4(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Copies text to out, escaping what the table marks with escapeOne(out, c)
// (which returns the new end). out has room for the worst case, so a block
// may be stored whole before it is known how much of it is plain: the bytes
// after the first special one are written again anyway.
template <class TWord, class TEscapeOne>
char* WriteEscaped(char* out, std::string_view text, const std::array<bool, 256>& special,
                   TEscapeOne escapeOne) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // From here to p, every byte was copied as it is, so out - (p - q) is
  // where the byte at q went for any q in [verbatim, p]. A last block that
  // starts there may be stored again over what it shares with the block
  // before it.
  const char* verbatim = p;
  // The byte at p is flagged by a block test: escape it or copy it.
  auto one = [&] {
    const auto c = static_cast<unsigned char>(*p++);
    if (special[c]) {
      out = escapeOne(out, c);
      verbatim = p;
    } else {
      *out++ = static_cast<char>(c);
    }
  };
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const unsigned flagged = TWord::Flagged(v);
    if (flagged == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int plain = __builtin_ctz(flagged);
    p += plain;
    out += plain;
    one();
  }
  if (p < end && end - verbatim >= 16) {
    const char* const q = end - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    if ((TWord::Flagged(v) >> (p - q)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out - (p - q)), v);
      return out + (end - p);
    }
  }
#endif
  while (p < end) {
    if (end - p >= 8) {
      const std::uint64_t w = Load8(p);
      if (TWord::MayNeedWork(w) == 0) {
        std::memcpy(out, &w, sizeof w);
        out += sizeof w;
        p += sizeof w;
        continue;
      }
    } else if (end - verbatim >= 8) {
      const char* const q = end - 8;
      const std::uint64_t w = Load8(q);
      // Only the flags of the bytes from p on count; a shift by whole bytes
      // drops those of the bytes before p.
      const int seen = static_cast<int>(p - q) * 8;
      const std::uint64_t fresh = TWord::MayNeedWork(w);
      if ((std::endian::native == std::endian::little ? fresh >> seen : fresh << seen) == 0) {
        std::memcpy(out - (p - q), &w, sizeof w);
        return out + (end - p);
      }
    } else if (end - p >= 4) {
      // A short text of four to seven bytes: two blocks of four that overlap.
      const std::uint32_t lo = Load4(p);
      const std::uint32_t hi = Load4(end - 4);
      if (TWord::MayNeedWork(lo | (std::uint64_t{hi} << 32)) == 0) {
        std::memcpy(out, &lo, sizeof lo);
        std::memcpy(out + (end - p) - 4, &hi, sizeof hi);
        return out + (end - p);
      }
    }
    one();
  }
  return out;
}

template <std::size_t N>
char* Put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + (N - 1);
}

// Appends through a writer: room for the worst case first, then cut back.
// A long text goes in slices, so that the room asked for stays small (the
// escaping works byte by byte, any cut is fine).
template <class TWriter>
void AppendWritten(std::string& out, std::string_view text, TWriter write) {
  constexpr std::size_t kSlice = 64 * 1024;
  do {
    const std::string_view slice = text.substr(0, kSlice);
    text.remove_prefix(slice.size());
    const std::size_t old = out.size();
    out.resize(old + kMaxEscapedBytesPerByte * slice.size());
    char* const end = write(out.data() + old, slice);
    out.resize(static_cast<std::size_t>(end - out.data()));
  } while (!text.empty());
}

}  // namespace

char* WriteXMLEscaped(char* out, std::string_view text, bool escapeApostrophe) {
  return WriteEscaped<TXMLWord>(out, text, escapeApostrophe ? kXMLNameSpecial : kXMLSpecial,
                                [](char* o, unsigned char c) {
                                  switch (c) {
                                    case '&':
                                      return Put(o, "&amp;");
                                    case '<':
                                      return Put(o, "&lt;");
                                    case '>':
                                      return Put(o, "&gt;");
                                    case '\'':
                                      return Put(o, "&apos;");
                                    default:
                                      return Put(o, "\xEF\xBF\xBD");  // U+FFFD
                                  }
                                });
}

char* WriteJSONEscaped(char* out, std::string_view text) {
  return WriteEscaped<TJSONWord>(out, text, kJSONSpecial, [](char* o, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
      case '"':
        return Put(o, "\\\"");
      case '\\':
        return Put(o, "\\\\");
      case '\n':
        return Put(o, "\\n");
      case '\r':
        return Put(o, "\\r");
      case '\t':
        return Put(o, "\\t");
      case '\b':
        return Put(o, "\\b");
      case '\f':
        return Put(o, "\\f");
      default:
        o = Put(o, "\\u00");
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 0xF];
        return o;
    }
  });
}

char* WriteCSVEscaped(char* out, std::string_view text) {
  return WriteEscaped<TCSVWord>(out, text, kCSVSpecial, [](char* o, unsigned char) {
    return Put(o, "\"\"");  // the quote itself and once more
  });
}

void AppendXMLEscaped(std::string& out, std::string_view text, bool escapeApostrophe) {
  AppendWritten(out, text, [escapeApostrophe](char* o, std::string_view t) {
    return WriteXMLEscaped(o, t, escapeApostrophe);
  });
}

void AppendJSONEscaped(std::string& out, std::string_view text) {
  AppendWritten(out, text, &WriteJSONEscaped);
}

void AppendCSVEscaped(std::string& out, std::string_view text) {
  AppendWritten(out, text, &WriteCSVEscaped);
}

// ---- Text forms ---------------------------------------------------------------

std::string TAbstractRESTBO::ListSeparatorText(bool notFirst) const {
  return ((FFormat == atJSON || FFormat == atCSV) && notFirst) ? "," : "";
}

std::string TAbstractRESTBO::CollectionOpenText() const {
  switch (FFormat) {
    case atXML:
      return std::string("<").append(PluralName()).append(">");
    case atJSON:
      return "[";
    case atCSV: {
      // The header names as they stand inside a double-quoted script string:
      // each between backslash-quotes; a quote inside a name is doubled for
      // CSV and each of its quotes backslashed for the script.
      std::string text;
      for (std::size_t i = 0; i < FAttributes.size(); ++i) {
        if (i > 0) text += ',';
        text += "\\\"";
        for (char c : FAttributes[i]) {
          if (c == '"')
            text += "\\\"\\\"";
          else
            text += c;
        }
        text += "\\\"";
      }
      return text;
    }
    default:
      return {};
  }
}

std::string TAbstractRESTBO::CollectionCloseText() const {
  switch (FFormat) {
    case atXML:
      return std::string("</").append(PluralName()).append(">");
    case atJSON:
      return "]";
    default:
      return {};
  }
}

std::string TAbstractRESTBO::WriteAnswerOpenText(std::string_view plural) const {
  switch (FFormat) {
    case atXML:
      return std::string("<").append(plural).append(">");
    case atJSON:
      return std::string("{\"").append(plural).append("\":[");
    default:
      return {};
  }
}

std::string TAbstractRESTBO::WriteAnswerCloseText(std::string_view plural) const {
  switch (FFormat) {
    case atXML:
      return std::string("</").append(plural).append(">");
    case atJSON:
      return "]}";
    default:
      return {};
  }
}

std::string TAbstractRESTBO::RowOpenText(bool notFirst) const {
  std::string text;
  AppendRowOpenText(text, notFirst);
  return text;
}

std::string TAbstractRESTBO::RowCloseText() const {
  std::string text;
  AppendRowCloseText(text);
  return text;
}

std::string TAbstractRESTBO::AttributeOpenText(int index, std::string_view name) const {
  std::string text;
  AppendAttributeOpenText(text, index, name);
  return text;
}

std::string TAbstractRESTBO::AttributeCloseText(int, std::string_view) const {
  std::string text;
  AppendAttributeCloseText(text);
  return text;
}

std::string TAbstractRESTBO::EscapeValueText(std::string_view value) const {
  std::string text;
  text.reserve(value.size());
  AppendEscapedValue(text, value);
  return text;
}

// ---- Append forms (the read output's hot path) -------------------------------

void TAbstractRESTBO::AppendRowOpenText(std::string& out, bool notFirst) const {
  switch (FFormat) {
    case atXML:
      out += '<';
      out += SingularName();
      out += '>';
      break;
    case atJSON:
      if (notFirst) out += ',';
      out += '{';
      break;
    case atCSV:
      if (notFirst) out += ',';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendRowCloseText(std::string& out) const {
  switch (FFormat) {
    case atXML:
      out += "</";
      out += SingularName();
      out += '>';
      break;
    case atJSON:
      out += '}';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendAttributeOpenText(std::string& out, int index,
                                              std::string_view name) const {
  switch (FFormat) {
    case atXML:
      out += "<ATT id='";
      AppendXMLEscaped(out, name, true);
      out += "'>";
      break;
    case atJSON:
      if (index != 0) out += ',';
      out += '"';
      AppendJSONEscaped(out, name);
      out += "\":\"";
      break;
    case atCSV:
      if (index != 0) out += ',';
      out += '"';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendAttributeCloseText(std::string& out) const {
  switch (FFormat) {
    case atXML:
      out += "</ATT>";
      break;
    case atJSON:
    case atCSV:
      out += '"';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendEscapedValue(std::string& out, std::string_view value) const {
  switch (FFormat) {
    case atXML:
      AppendXMLEscaped(out, value, false);
      break;
    case atJSON:
      AppendJSONEscaped(out, value);
      break;
    case atCSV:
      AppendCSVEscaped(out, value);
      break;
    default:
      out.append(value);
      break;
  }
}
