#include "server/serialization/uKwJSONSerializer.h"

#include <cstdio>

#include "common/uKwCommon.h"
#include "common/uKwUnicode.h"
#include "common/uVorandExceptions.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at text[at], or -1.
long Hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// The text of a checked string's content (between its quotes) with its
// escapes decoded.
std::string DecodeString(std::string_view raw) {
  if (raw.find('\\') == npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      continue;
    }
    const char e = raw[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        auto cp = static_cast<unsigned>(Hex4(raw, i + 1));
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // First has made sure an escaped low surrogate follows.
          const auto low = static_cast<unsigned>(Hex4(raw, i + 3));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        AppendUtf8(out, cp);
        break;
      }
      default:
        // \" \\ \/ and any other character stand for themselves.
        out += e;
        break;
    }
  }
  return out;
}

// The offset of the closing quote of the checked string whose opening quote
// is at text[open].
std::size_t StringEnd(std::string_view text, std::size_t open) {
  std::size_t i = open + 1;
  while (text[i] != '"') i += text[i] == '\\' ? 2 : 1;
  return i;
}

// A character of the body as a message shows it.
std::string Shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u > 32 && u < 127) return "\"" + std::string(1, c) + "\"";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", u);
  return std::string("the byte ") + hex;
}

// Checks a whole body against the JSON grammar in one pass and finds the
// records' array. Every refusal names the offset and, inside the array, the
// record (counted from 1).
class TJSONChecker {
 public:
  explicit TJSONChecker(std::string_view text) : T(text) {}

  // The offset of the records' "[", or npos when the body holds no record.
  std::size_t Check() {
    if (T.substr(0, 3) == "\xEF\xBB\xBF") P = 3;  // a byte-order mark
    SkipBlanks();
    if (P == T.size()) return npos;  // an empty body holds no record
    // A bare array holds no record.
    FRecordsAllowed = T[P] == '{';
    Value();
    SkipBlanks();
    if (P < T.size()) Fail("goes on after its end");
    return FRecordsAt;
  }

 private:
  struct TString {
    std::string_view Raw;  // between the quotes, escapes not decoded
    bool Nul = false;      // holds a NUL character, raw or escaped
    bool High = false;     // holds bytes above 127
  };

  [[noreturn]] void FailAt(std::size_t at, const std::string& what) const {
    std::string place = " at offset " + std::to_string(at);
    if (FRecord > 0) place += " (record " + std::to_string(FRecord) + ")";
    throw EInvalidRequest("The JSON body " + what + place);
  }
  [[noreturn]] void Fail(const std::string& what) const {
    if (P >= T.size()) FailAt(T.size(), "ends before it is complete");
    FailAt(P, what);
  }
  [[noreturn]] void Unexpected(const std::string& expected) const {
    if (P >= T.size()) Fail("");
    Fail("has " + Shown(T[P]) + " where " + expected + " was expected");
  }

  void SkipBlanks() {
    while (P < T.size() && IsBlank(T[P])) ++P;
  }
  // After blanks, the character c, which is passed over.
  void Expect(char c, const char* expected) {
    SkipBlanks();
    if (P >= T.size() || T[P] != c) Unexpected(expected);
    ++P;
  }
  void Enter() {
    if (++FDepth > kMaxBodyNesting) RaiseNestedTooDeep("JSON");
  }

  // The string whose opening quote is at P.
  TString String() {
    TString s;
    const std::size_t start = ++P;
    for (;;) {
      if (P >= T.size()) Fail("");
      const auto c = static_cast<unsigned char>(T[P]);
      if (c == '"') break;
      if (c == '\\') {
        Escape(s);
        continue;
      }
      if (c == 0)
        s.Nul = true;
      else if (c >= 0x80)
        s.High = true;
      ++P;
    }
    s.Raw = T.substr(start, P - start);
    ++P;
    return s;
  }

  // The escape whose backslash is at P.
  void Escape(TString& s) {
    const std::size_t at = P++;
    if (P >= T.size()) Fail("");
    const char c = T[P++];
    if (c == 'u') {
      const long cp = Hex4(T, P);
      if (cp < 0) FailAt(at, "has an invalid \\u escape");
      P += 4;
      if (cp >= 0xDC00 && cp <= 0xDFFF) FailAt(at, "has a \\u escape of a lone low surrogate");
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        const long low = P + 1 < T.size() && T[P] == '\\' && T[P + 1] == 'u' ? Hex4(T, P + 2) : -1;
        if (low < 0xDC00 || low > 0xDFFF)
          FailAt(at, "has a \\u escape of a high surrogate without its low surrogate");
        P += 6;
      }
      if (cp == 0) s.Nul = true;
    } else if (c == 0) {
      s.Nul = true;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      s.High = true;
    }
  }

  void Literal(std::string_view word) {
    if (T.substr(P, word.size()) != word) Unexpected("a value");
    P += word.size();
  }

  void Number() {
    const std::size_t start = P;
    if (T[P] == '-') ++P;
    if (P < T.size() && T[P] == '0') {
      ++P;
    } else if (P < T.size() && IsDigit(T[P])) {
      while (P < T.size() && IsDigit(T[P])) ++P;
    } else {
      P = start;
      Unexpected("a value");
    }
    if (P < T.size() && T[P] == '.') {
      ++P;
      if (P >= T.size() || !IsDigit(T[P])) Unexpected("a digit");
      while (P < T.size() && IsDigit(T[P])) ++P;
    }
    if (P < T.size() && (T[P] == 'e' || T[P] == 'E')) {
      ++P;
      if (P < T.size() && (T[P] == '+' || T[P] == '-')) ++P;
      if (P >= T.size() || !IsDigit(T[P])) Unexpected("a digit");
      while (P < T.size() && IsDigit(T[P])) ++P;
    }
  }

  // Any value, after blanks. Inside a record member's value every string is
  // part of the value: it must be text the database can hold.
  void Value() {
    SkipBlanks();
    if (P >= T.size()) Fail("");
    const char c = T[P];
    if (c == '{') {
      Object();
    } else if (c == '[') {
      // The first array of the body, outside the records, holds them.
      if (FRecordsAllowed && FRecordsAt == npos && FRecord == 0) {
        FRecordsAt = P;
        Records();
      } else {
        Array();
      }
    } else if (c == '"') {
      const TString s = String();
      if (FMember) CheckMemberText(s);
    } else if (c == 't') {
      Literal("true");
    } else if (c == 'f') {
      Literal("false");
    } else if (c == 'n') {
      Literal("null");
    } else if (c == '-' || IsDigit(c)) {
      Number();
    } else {
      Unexpected("a value");
    }
  }

  // The members of the object whose "{" is at P; each value by member.
  template <typename MemberValue>
  void Members(MemberValue member) {
    Enter();
    ++P;
    SkipBlanks();
    if (P < T.size() && T[P] == '}') {
      ++P;
      --FDepth;
      return;
    }
    for (;;) {
      SkipBlanks();
      if (P >= T.size() || T[P] != '"') Unexpected("a member name in double quotes");
      const std::size_t nameAt = P;
      const TString name = String();
      if (FMember) CheckMemberText(name);  // a name inside a member's value
      Expect(':', "\":\"");
      SkipBlanks();
      member(name, nameAt);
      SkipBlanks();
      if (P < T.size() && T[P] == ',') {
        ++P;
        continue;
      }
      if (P < T.size() && T[P] == '}') {
        ++P;
        break;
      }
      Unexpected("\",\" or \"}\"");
    }
    --FDepth;
  }

  void Object() {
    Members([this](const TString&, std::size_t) { Value(); });
  }

  // The elements of the array whose "[" is at P; each read by element.
  template <typename Element>
  void Elements(Element element) {
    Enter();
    ++P;
    SkipBlanks();
    if (P < T.size() && T[P] == ']') {
      ++P;
      --FDepth;
      return;
    }
    for (;;) {
      element();
      SkipBlanks();
      if (P < T.size() && T[P] == ',') {
        ++P;
        continue;
      }
      if (P < T.size() && T[P] == ']') {
        ++P;
        break;
      }
      Unexpected("\",\" or \"]\"");
    }
    --FDepth;
  }

  void Array() {
    Elements([this] { Value(); });
  }

  // The records' array: every element is a record object.
  void Records() {
    Elements([this] {
      ++FRecord;
      SkipBlanks();
      if (P >= T.size() || T[P] != '{') Unexpected("a record's \"{\"");
      Record();
    });
    FRecord = 0;
  }

  void Record() {
    Members([this](const TString& name, std::size_t nameAt) {
      if (name.Nul || (name.High && !IsValidUtf8(name.Raw)))
        FailAt(nameAt, "has a member name that is not UTF-8 text without NUL characters");
      FMember = &name;
      Value();
      FMember = nullptr;
    });
  }

  // A record member's value must be UTF-8 text without NUL characters, as
  // every later read of its row requires.
  void CheckMemberText(const TString& s) const {
    if (s.Nul || (s.High && !IsValidUtf8(s.Raw))) {
      const std::string name = DecodeString(FMember->Raw);
      throw EInvalidValue("Invalid value specified for attribute \"" +
                          std::string(TrimBlanks(name)) + "\"");
    }
  }

  std::string_view T;
  std::size_t P = 0;
  int FDepth = 0;
  int FRecord = 0;
  bool FRecordsAllowed = false;
  std::size_t FRecordsAt = npos;
  const TString* FMember = nullptr;  // the record member whose value is read
};

}  // namespace

TJSONDeserializer::TJSONDeserializer(TStream& stream, std::string pluralName,
                                     std::string singularName)
    : TStringDeserializer(stream, std::move(pluralName), std::move(singularName)) {
  if (dynamic_cast<TStringStream*>(&stream) == nullptr)
    throw Exception("JSON serializer requires a TStringStream");
}

void TJSONDeserializer::SkipBlanks() {
  while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
}

void TJSONDeserializer::First() {
  FText = static_cast<TStringStream&>(FStream).DataString();
  FEndOfCollection = FEndOfRecord = true;
  FRecordOpen = false;
  const std::size_t records = TJSONChecker(FText).Check();
  if (records == npos) {
    FPos = FText.size();
  } else {
    FPos = records + 1;
    SkipBlanks();
    EnterRecordOrEnd();
  }
  Sync();
}

void TJSONDeserializer::EnterRecordOrEnd() {
  if (FText[FPos] == ']') {
    FEndOfCollection = FEndOfRecord = true;
    FRecordOpen = false;
    return;
  }
  // A record's "{".
  ++FPos;
  SkipBlanks();
  FEndOfCollection = false;
  FEndOfRecord = FText[FPos] == '}';
  if (FEndOfRecord) ++FPos;
  FRecordOpen = !FEndOfRecord;
}

TNameAndValue TJSONDeserializer::GetNameAndValue() {
  TNameAndValue result{std::string(), TVariant(std::string())};
  if (EndOfRecord()) return result;
  // At a member's name; the body has been checked, so every piece is where
  // the grammar puts it.
  const std::size_t end = StringEnd(FText, FPos);
  result.Name = std::string(TrimBlanks(DecodeString(FText.substr(FPos + 1, end - FPos - 1))));
  FPos = end + 1;
  SkipBlanks();
  ++FPos;  // the colon
  SkipBlanks();

  const char c = FText[FPos];
  bool nested = false;
  if (c == '"') {
    const std::size_t end = StringEnd(FText, FPos);
    result.Value = TVariant(DecodeString(FText.substr(FPos + 1, end - FPos - 1)));
    FPos = end + 1;
  } else if (c == 't') {
    result.Value = TVariant(true);
    FPos += 4;
  } else if (c == 'f') {
    result.Value = TVariant(false);
    FPos += 5;
  } else if (c == 'n') {
    FPos += 4;  // null: the empty text
  } else if (c == '[' || c == '{') {
    // The text after the opening bracket up to and including the matching
    // closing one; the record ends with it.
    const std::size_t start = FPos + 1;
    int depth = 0;
    std::size_t i = FPos;
    do {
      const char k = FText[i];
      if (k == '"') {
        i = StringEnd(FText, i);
      } else if (k == '[' || k == '{') {
        ++depth;
      } else if (k == ']' || k == '}') {
        --depth;
      }
      ++i;
    } while (depth > 0);
    const std::string_view text = TrimBlanks(FText.substr(start, i - start));
    if (!text.empty()) result.Value = TVariant(std::string(text));
    FPos = i;
    nested = true;
  } else {
    // A number: its text.
    const std::size_t start = FPos;
    while (FPos < FText.size() && !IsBlank(FText[FPos]) && FText[FPos] != ',' && FText[FPos] != '}')
      ++FPos;
    result.Value = TVariant(
        VariantToText(TVariant(TVarAnsiString{std::string(FText.substr(start, FPos - start))})));
  }

  if (nested) {
    FEndOfRecord = true;  // FRecordOpen stays: Next passes over the rest
  } else {
    SkipBlanks();
    if (FText[FPos] == '}') {
      FEndOfRecord = true;
      FRecordOpen = false;
    }
    ++FPos;  // the "," or the record's "}"
    SkipBlanks();
  }
  Sync();
  return result;
}

void TJSONDeserializer::Next() {
  if (FEndOfCollection) return;
  if (FRecordOpen) {
    // Pass over the rest of the current record, counting braces and
    // brackets outside strings.
    int depth = 1;
    while (depth > 0) {
      const char k = FText[FPos];
      if (k == '"') {
        FPos = StringEnd(FText, FPos);
      } else if (k == '[' || k == '{') {
        ++depth;
      } else if (k == ']' || k == '}') {
        --depth;
      }
      ++FPos;
    }
    FRecordOpen = false;
  }
  // Past the record's "}": the "," to the next record, or the array's "]".
  SkipBlanks();
  if (FText[FPos] == ',') {
    ++FPos;
    SkipBlanks();
  }
  EnterRecordOrEnd();
  Sync();
}
