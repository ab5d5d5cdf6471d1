#include "server/serialization/uKwJSONSerializer.h"

#include "common/uKwCommon.h"

namespace {

constexpr std::size_t kNameCapacity = 100;
constexpr std::size_t kValueCapacity = 1000;

const char* const kBadNameQuote =
    "Invalid double quote character found while deserializing node name";
const char* const kBadValueQuote =
    "Invalid double quote character found while deserializing node value";
const char* const kBadEscape = "Invalid escape character found while deserializing";

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Whether "{" and "[" outside strings nest deeper than the limit anywhere in
// the body. Brackets inside a string are text: a name may hold them.
bool NestedTooDeep(std::string_view body) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxBodyNesting) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

TJSONDeserializer::TJSONDeserializer(TStream& stream, std::string pluralName,
                                     std::string singularName)
    : TStringDeserializer(stream, std::move(pluralName), std::move(singularName)) {
  if (dynamic_cast<TStringStream*>(&stream) == nullptr)
    throw Exception("JSON serializer requires a TStringStream");
}

bool TJSONDeserializer::UpdateEndOfRecord() {
  FEndOfRecord = FCurrChar == ']' || FCurrChar == '}' || EndOfStream();
  return FEndOfRecord;
}

bool TJSONDeserializer::PeekIs(char c) {
  if (EndOfStream()) return false;  // nothing to peek at; never step back
  const char saved = FCurrChar;
  const char next = ReadNextChar();
  FStream.SetPosition(FStream.Position() - 1);
  FCurrChar = saved;
  return next == c;
}

void TJSONDeserializer::First() {
  if (NestedTooDeep(static_cast<TStringStream&>(FStream).DataString())) RaiseNestedTooDeep("JSON");
  FStream.SetPosition(0);
  FRecordClosed = false;
  if (SkipToAny("{") && SkipToAny("[")) SkipToAny("{");
  UpdateEndOfRecord();
}

std::string TJSONDeserializer::ReadName() {
  // The opening quote has been read by the caller; the name runs to the
  // first colon outside quotes. A second quoted part is an error.
  bool inQuote = FCurrChar == '"';
  std::string buffer;
  buffer.reserve(kNameCapacity);
  while (!EndOfStream()) {
    const char c = ReadNextChar();
    if (c == ':' && !inQuote) break;
    if (c == '"') {
      inQuote = !inQuote;
      if (inQuote) throw ESEInvalidCharacter(kBadNameQuote);
    }
    buffer += c;
  }
  return RemoveDoubleQuotes(std::string(TrimBlanks(buffer)));
}

unsigned TJSONDeserializer::ReadHex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    if (EndOfStream()) throw ESEInvalidCharacter(kBadEscape);
    const char c = ReadNextChar();
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<unsigned>(c - 'A' + 10);
    else
      throw ESEInvalidCharacter(kBadEscape);
  }
  return value;
}

void TJSONDeserializer::AppendEscape(std::string& out) {
  // The backslash is the current character; decode the sequence after it.
  if (EndOfStream()) throw ESEInvalidCharacter(kBadEscape);
  const char c = ReadNextChar();
  switch (c) {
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
      unsigned cp = ReadHex4();
      if (cp >= 0xDC00 && cp <= 0xDFFF) throw ESEInvalidCharacter(kBadEscape);
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A high surrogate must be followed by an escaped low surrogate.
        if (EndOfStream() || ReadNextChar() != '\\' || EndOfStream() || ReadNextChar() != 'u')
          throw ESEInvalidCharacter(kBadEscape);
        const unsigned low = ReadHex4();
        if (low < 0xDC00 || low > 0xDFFF) throw ESEInvalidCharacter(kBadEscape);
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      }
      AppendUtf8(out, cp);
      break;
    }
    default:
      // \" \\ \/ and any other character stand for themselves.
      out += c;
      break;
  }
}

std::pair<std::string, bool> TJSONDeserializer::ReadScalar(const std::string& name) {
  const bool quoted = FCurrChar == '"';
  bool inQuote = quoted;
  std::string value;
  value.reserve(kValueCapacity);
  std::size_t closedAt = 0;  // length of the value at its closing quote
  if (!quoted) value += FCurrChar;
  auto unexpectedEnd = [&] {
    return ESEUnexpectedEnd("Unexpected end of character stream after \"" + name + "\"");
  };
  // A well-formed body never ends inside a value: stop reading and refuse it.
  for (;;) {
    if (EndOfStream()) throw unexpectedEnd();
    const char c = ReadNextChar();
    if (c == '\\') {
      if (!inQuote) throw ESEInvalidCharacter(kBadEscape);
      AppendEscape(value);
      continue;
    }
    if (c == '"') {
      if (!inQuote) throw ESEInvalidCharacter(kBadValueQuote);
      inQuote = false;
      closedAt = value.size();
      continue;
    }
    if (!inQuote && (c == ',' || c == '}')) break;
    value += c;
  }
  if (quoted) {
    // Blanks between the closing quote and the separator do not belong to
    // the value; blanks inside the quotes do.
    while (value.size() > closedAt && static_cast<unsigned char>(value.back()) <= ' ')
      value.pop_back();
  }
  return {std::move(value), quoted};
}

std::string TJSONDeserializer::ReadNested() {
  const char open = FCurrChar;
  const char close = open == '[' ? ']' : '}';
  std::string value;
  value.reserve(kValueCapacity);
  int depth = 1;
  while (!EndOfStream() && depth > 0) {
    const char c = ReadNextChar();
    value += c;
    if (c == open)
      ++depth;
    else if (c == close)
      --depth;
  }
  return value;
}

TNameAndValue TJSONDeserializer::GetNameAndValue() {
  TNameAndValue result{std::string(), TVariant(std::string())};
  FEndOfRecord = false;

  do {
    ReadNextChar();
  } while ((FCurrChar == '[' || FCurrChar == '{') && !EndOfStream());

  result.Name = ReadName();
  if (!result.Name.empty() && EndOfStream())
    throw ESEUnexpectedEnd("Unexpected end of character stream after \"" + result.Name + "\"");

  ReadNextChar();
  while (!EndOfStream() && FCurrChar == ' ') ReadNextChar();

  const char c = FCurrChar;
  if (c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 'f' || c == 't') {
    auto [text, quoted] = ReadScalar(result.Name);
    FRecordClosed = FCurrChar == '}';
    if (quoted) {
      result.Value = TVariant(std::move(text));
    } else {
      const std::string_view t = TrimBlanks(text);
      if (t.front() == 't' || t.front() == 'f')
        result.Value = TVariant(t == "true");
      else
        result.Value = TVariant(VariantToText(TVariant(TVarAnsiString{std::string(t)})));
    }
  } else if (c == '[' || c == '{') {
    std::string text = ReadNested();
    const std::string_view t = TrimBlanks(text);
    if (!t.empty()) result.Value = TVariant(std::string(t));
  } else {
    throw ESerializerSyntaxError("Invalid character \"" + std::string(1, c) + "\" at position " +
                                 std::to_string(CurrentOffset()));
  }

  UpdateEndOfRecord();
  if (FCurrChar == '"' || PeekIs(',')) ReadNextChar();
  return result;
}

void TJSONDeserializer::Next() {
  if (!FRecordClosed) {
    // Skip the rest of the current record, counting nested braces outside
    // quoted strings.
    int depth = 1;
    bool inQuote = false;
    while (!EndOfStream() && depth > 0) {
      const char c = ReadNextChar();
      if (inQuote) {
        if (c == '\\')
          ReadNextChar();
        else if (c == '"')
          inQuote = false;
      } else if (c == '"') {
        inQuote = true;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        --depth;
      }
    }
  }
  // Past the record's "}": skip the "," to the next record's "{", or stop at
  // the array's "]".
  if (FCurrChar != ',') SkipToAny(",]");
  if (FCurrChar == ',') SkipToAny("{]");
  FRecordClosed = false;
  UpdateEndOfRecord();
}
