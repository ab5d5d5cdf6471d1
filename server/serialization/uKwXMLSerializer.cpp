#include "server/serialization/uKwXMLSerializer.h"

#include <vector>

#include "common/uKwUnicode.h"
#include "common/uVorandExceptions.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;
using TTagKind = TXMLDeserializer::TTagKind;

struct TScannedTag {
  TTagKind Kind = TTagKind::None;  // None: the body ends inside the tag
  std::string_view Text;           // between "<" and ">"
  std::size_t End = 0;             // the offset after the ">"
};

// The tag whose "<" is at text[at]. Comments, CDATA sections and processing
// instructions end with their own closing marks; any other tag ends with
// the first ">" outside quotes.
TScannedTag ScanTag(std::string_view text, std::size_t at) {
  const std::size_t from = at + 1;
  auto until = [&](std::string_view close, std::size_t searchFrom) -> TScannedTag {
    const std::size_t e = text.find(close, searchFrom);
    if (e == npos) return {};
    const std::size_t end = e + close.size();
    return {TTagKind::Other, text.substr(from, end - 1 - from), end};
  };
  const std::string_view rest = text.substr(from);
  if (rest.substr(0, 3) == "!--") return until("-->", from + 3);
  if (rest.substr(0, 8) == "![CDATA[") return until("]]>", from + 8);
  if (rest.substr(0, 1) == "?") return until("?>", from + 1);
  char quote = 0;
  std::size_t i = from;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (i >= text.size()) return {};
  TScannedTag tag{TTagKind::Start, text.substr(from, i - from), i + 1};
  if (tag.Text.empty() || tag.Text.front() == '!')
    tag.Kind = TTagKind::Other;  // a declaration ("<>" is refused by the check)
  else if (tag.Text.front() == '/')
    tag.Kind = TTagKind::End;
  else if (tag.Text.back() == '/')
    tag.Kind = TTagKind::SelfClosing;
  return tag;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The element name of a start, self-closing or end tag.
std::string_view ElementName(const TScannedTag& tag) {
  std::string_view t = tag.Text;
  if (tag.Kind == TTagKind::End) t.remove_prefix(1);
  std::size_t n = 0;
  while (n < t.size() && !IsBlank(t[n]) && t[n] != '/') ++n;
  return t.substr(0, n);
}

// The text between the first two double quotes of a tag, or npos/none.
bool QuotedName(std::string_view tagText, std::string_view& name) {
  const auto open = tagText.find('"');
  const auto close = open == npos ? open : tagText.find('"', open + 1);
  if (close == npos) return false;
  name = tagText.substr(open + 1, close - open - 1);
  return true;
}

bool IsXmlChar(unsigned long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

struct TReference {
  enum { Literal, Decoded, NoCharacter, Undefined } Kind = Literal;
  std::size_t Length = 1;  // of the reference, "&" to ";"
  unsigned long Char = '&';
};

// The reference whose "&" is at text[at]. "&#" always begins a character
// reference; "&" and a name begin an entity reference when a ";" ends the
// name; any other "&" is a literal ampersand.
TReference ReadReference(std::string_view text, std::size_t at) {
  TReference ref;
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ref.Kind = TReference::NoCharacter;
    ++i;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t digits = i;
    unsigned long value = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
      if (value > 0x10FFFF) value = 0x110000;  // no character; stop growing
    }
    const bool complete = i > digits && i < text.size() && text[i] == ';';
    ref.Length = (complete ? i + 1 : i) - at;
    if (complete && IsXmlChar(value)) {
      ref.Kind = TReference::Decoded;
      ref.Char = value;
    }
    return ref;
  }
  if (i >= text.size() || !IsNameStart(text[i])) return ref;
  while (i < text.size() && IsNameChar(text[i])) ++i;
  if (i >= text.size() || text[i] != ';') return ref;  // "AT&T": an ampersand
  const std::string_view name = text.substr(at + 1, i - at - 1);
  ref.Length = i + 1 - at;
  ref.Kind = TReference::Decoded;
  if (name == "lt")
    ref.Char = '<';
  else if (name == "gt")
    ref.Char = '>';
  else if (name == "amp")
    ref.Char = '&';
  else if (name == "quot")
    ref.Char = '"';
  else if (name == "apos")
    ref.Char = '\'';
  else
    ref.Kind = TReference::Undefined;
  return ref;
}

// Checks a whole body in one pass; every refusal names the offset and, inside
// the collection, the record (counted from 1).
class TXMLChecker {
 public:
  explicit TXMLChecker(std::string_view text) : T(text) {}

  void Check() {
    std::size_t pos = T.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a byte-order mark
    bool ended = false;  // the collection element has been closed
    for (;;) {
      const std::size_t lt = T.find('<', pos);
      CheckText(pos, lt == npos ? T.size() : lt);
      if (lt == npos) break;
      const TScannedTag tag = ScanTag(T, lt);
      if (tag.Kind == TTagKind::None) Fail(T.size(), "ends inside a tag");
      pos = tag.End;
      if (tag.Kind == TTagKind::Other) {
        if (tag.Text.empty()) Fail(lt, "has a tag without an element name");
        continue;
      }
      const std::string_view name = ElementName(tag);
      if (name.empty()) Fail(lt, "has a tag without an element name");
      if (tag.Kind == TTagKind::End) {
        if (FOpen.empty()) Fail(lt, "closes </" + std::string(name) + ">, which is not open");
        if (name != FOpen.back().Name)
          Fail(lt, "closes </" + std::string(name) + "> where </" + std::string(FOpen.back().Name) +
                       "> was expected");
        FOpen.pop_back();
        if (FOpen.empty()) ended = true;
        if (FOpen.size() < 2) FInRecord = false;
        continue;
      }
      if (ended) Fail(lt, "goes on after its end");
      if (FOpen.size() == 1) {
        ++FRecord;
        FInRecord = true;
      }
      if (tag.Kind == TTagKind::SelfClosing) {
        if (FOpen.empty()) ended = true;
        if (FOpen.size() == 1) FInRecord = false;
        continue;
      }
      TOpen open{name, {}, false};
      open.Named = QuotedName(tag.Text, open.Quoted);
      FOpen.push_back(open);
      if (static_cast<int>(FOpen.size()) > kMaxBodyNesting) RaiseNestedTooDeep("XML");
    }
    if (!FOpen.empty())
      Fail(T.size(), "ends before the element <" + std::string(FOpen.back().Name) + "> is closed");
  }

 private:
  struct TOpen {
    std::string_view Name;
    std::string_view Quoted;  // the name a pair would have
    bool Named;
  };

  [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
    std::string place = " at offset " + std::to_string(at);
    if (FInRecord) place += " (record " + std::to_string(FRecord) + ")";
    throw EInvalidRequest("The XML body " + what + place);
  }

  // The text between two tags: blanks only outside the collection element;
  // inside it, references that name characters and UTF-8 without NUL.
  void CheckText(std::size_t from, std::size_t to) {
    if (FOpen.empty()) {
      for (std::size_t i = from; i < to; ++i)
        if (!IsBlank(T[i])) Fail(i, "has text outside its elements");
      return;
    }
    const std::string_view text = T.substr(from, to - from);
    bool high = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '&') {
        const TReference ref = ReadReference(text, i);
        const std::string shown(text.substr(i, ref.Length));
        if (ref.Kind == TReference::NoCharacter)
          Fail(from + i, "has a character reference that names no character, \"" + shown + "\",");
        if (ref.Kind == TReference::Undefined)
          Fail(from + i, "has an undefined entity, \"" + shown + "\",");
      } else if (c == 0) {
        BadText(from + i);
      } else if (c >= 0x80) {
        high = true;
      }
    }
    if (high && !IsValidUtf8(text)) BadText(from);
  }

  // A value the database cannot hold: named by its pair when it has one.
  [[noreturn]] void BadText(std::size_t at) const {
    for (auto it = FOpen.rbegin(); it != FOpen.rend(); ++it)
      if (it->Named)
        throw EInvalidValue("Invalid value specified for attribute \"" + std::string(it->Quoted) +
                            "\"");
    Fail(at, "has text that is not UTF-8 without NUL characters");
  }

  std::string_view T;
  std::vector<TOpen> FOpen;
  int FRecord = 0;
  bool FInRecord = false;
};

}  // namespace

TXMLDeserializer::TXMLDeserializer(TStream& stream, std::string pluralName,
                                   std::string singularName)
    : TStringDeserializer(stream, std::move(pluralName), std::move(singularName)) {
  if (dynamic_cast<TStringStream*>(&stream) == nullptr)
    throw Exception("XML serializer requires a TStringStream");
}

std::string TXMLDeserializer::DecodeReferences(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == npos) return std::string(text);
  std::string out(text.substr(0, amp));
  while (amp < text.size()) {
    const TReference ref = ReadReference(text, amp);
    switch (ref.Kind) {
      case TReference::Literal:
        out += '&';
        break;
      case TReference::Decoded:
        AppendUtf8(out, static_cast<std::uint32_t>(ref.Char));
        break;
      case TReference::NoCharacter:
      case TReference::Undefined:
        throw EInvalidRequest("The XML text has an invalid reference, \"" +
                              std::string(text.substr(amp, ref.Length)) + "\"");
    }
    const std::size_t next = text.find('&', amp + ref.Length);
    const std::size_t stop = next == npos ? text.size() : next;
    out.append(text.substr(amp + ref.Length, stop - amp - ref.Length));
    amp = stop;
  }
  return out;
}

TXMLDeserializer::TTag TXMLDeserializer::ReadTag() {
  for (;;) {
    const std::size_t lt = FText.find('<', FPos);
    if (lt == npos) {
      FPos = FText.size();
      return {};
    }
    const TScannedTag tag = ScanTag(FText, lt);
    if (tag.Kind == TTagKind::None) {
      FPos = FText.size();
      return {};
    }
    FPos = tag.End;
    if (tag.Kind != TTagKind::Other) return {tag.Kind, tag.Text};
  }
}

std::string_view TXMLDeserializer::ReadText() {
  const std::size_t lt = FText.find('<', FPos);
  const std::size_t stop = lt == npos ? FText.size() : lt;
  const std::string_view text = FText.substr(FPos, stop - FPos);
  FPos = stop;
  return text;
}

void TXMLDeserializer::SkipElement() {
  int depth = 1;
  while (depth > 0) {
    const TTag tag = ReadTag();
    if (tag.Kind == TTagKind::None) return;
    if (tag.Kind == TTagKind::Start)
      ++depth;
    else if (tag.Kind == TTagKind::End)
      --depth;
  }
}

void TXMLDeserializer::EnterRecord(const TTag& tag) {
  // A start tag opens a record, a self-closing one is a record without
  // pairs; the collection's end tag ends the collection.
  FEndOfCollection = tag.Kind != TTagKind::Start && tag.Kind != TTagKind::SelfClosing;
  FEndOfRow = tag.Kind != TTagKind::Start;
}

void TXMLDeserializer::First() {
  FText = static_cast<TStringStream&>(FStream).DataString();
  TXMLChecker(FText).Check();
  FPos = 0;
  FEndOfCollection = FEndOfRow = true;
  const TTag collection = ReadTag();
  if (collection.Kind == TTagKind::Start) EnterRecord(ReadTag());
  Sync();
}

TNameAndValue TXMLDeserializer::GetNameAndValue() {
  TNameAndValue result{std::string(), TVariant(std::string())};
  if (FEndOfRow) return result;
  const TTag tag = ReadTag();
  switch (tag.Kind) {
    case TTagKind::None:  // not in a checked body
    case TTagKind::Other:
      FEndOfRow = FEndOfCollection = true;
      break;
    case TTagKind::End:  // the record's end tag
      FEndOfRow = true;
      break;
    case TTagKind::Start:
    case TTagKind::SelfClosing: {
      std::string_view name;
      const bool named = QuotedName(tag.Text, name);
      if (tag.Kind == TTagKind::SelfClosing) {
        if (named) result.Name = std::string(name);
        break;
      }
      if (!named) {  // no double-quoted name: the element gives no pair
        SkipElement();
        break;
      }
      result.Name = std::string(name);
      result.Value = TVariant(DecodeReferences(ReadText()));
      SkipElement();
      break;
    }
  }
  Sync();
  return result;
}

void TXMLDeserializer::Next() {
  if (FEndOfCollection) return;
  if (!FEndOfRow) SkipElement();  // the rest of the current record
  EnterRecord(ReadTag());
  Sync();
}
