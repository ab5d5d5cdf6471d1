#include "server/serialization/uKwXMLSerializer.h"

TXMLDeserializer::TXMLDeserializer(TStream& stream, std::string pluralName,
                                   std::string singularName)
    : TStringDeserializer(stream, std::move(pluralName), std::move(singularName)) {
  if (dynamic_cast<TStringStream*>(&stream) == nullptr)
    throw Exception("XML serializer requires a TStringStream");
}

TXMLDeserializer::TTag TXMLDeserializer::ReadTag() {
  for (;;) {
    if (!SkipToAny("<")) return {};
    TTag tag;
    while (!EndOfStream() && ReadNextChar() != '>') tag.Text += FCurrChar;
    if (FCurrChar != '>') return {};  // the body ends inside a tag
    if (tag.Text.empty()) continue;
    const char first = tag.Text.front();
    if (first == '?' || first == '!') continue;  // declaration or comment
    if (first == '/')
      tag.Kind = TTagKind::End;
    else if (tag.Text.back() == '/')
      tag.Kind = TTagKind::SelfClosing;
    else
      tag.Kind = TTagKind::Start;
    return tag;
  }
}

std::string TXMLDeserializer::ReadText() {
  std::string text;
  while (!EndOfStream()) {
    const std::int64_t at = FStream.Position();
    if (ReadNextChar() == '<') {
      FStream.SetPosition(at);
      break;
    }
    text += FCurrChar;
  }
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

void TXMLDeserializer::CheckNesting() {
  // The tags are read as the records will be, so that what is counted here
  // is what the reader would meet.
  FStream.SetPosition(0);
  int depth = 0;
  for (TTag tag = ReadTag(); tag.Kind != TTagKind::None; tag = ReadTag()) {
    if (tag.Kind == TTagKind::Start) {
      if (++depth > kMaxBodyNesting) RaiseNestedTooDeep("XML");
    } else if (tag.Kind == TTagKind::End && depth > 0) {
      --depth;
    }
  }
}

void TXMLDeserializer::First() {
  CheckNesting();
  FStream.SetPosition(0);
  FEndOfCollection = false;
  FEndOfRow = false;
  const TTag collection = ReadTag();
  if (collection.Kind != TTagKind::Start) {
    FEndOfCollection = FEndOfRow = true;
    return;
  }
  const TTag record = ReadTag();
  if (record.Kind != TTagKind::Start) FEndOfCollection = FEndOfRow = true;
}

TNameAndValue TXMLDeserializer::GetNameAndValue() {
  TNameAndValue result{std::string(), TVariant(std::string())};
  const TTag tag = ReadTag();
  switch (tag.Kind) {
    case TTagKind::None:  // the body ended inside the record
      FEndOfRow = FEndOfCollection = true;
      break;
    case TTagKind::End:  // the record's end tag
      FEndOfRow = true;
      break;
    case TTagKind::Start:
    case TTagKind::SelfClosing: {
      const auto open = tag.Text.find('"');
      const auto close = open == std::string::npos ? open : tag.Text.find('"', open + 1);
      const bool named = close != std::string::npos;
      if (tag.Kind == TTagKind::SelfClosing) {
        if (named) result.Name = tag.Text.substr(open + 1, close - open - 1);
        break;
      }
      if (!named) {  // no double-quoted name: the element gives no pair
        SkipElement();
        break;
      }
      result.Name = tag.Text.substr(open + 1, close - open - 1);
      result.Value = TVariant(ReadText());
      SkipElement();
      break;
    }
  }
  return result;
}

void TXMLDeserializer::Next() {
  if (!FEndOfRow) SkipElement();  // the rest of the current record
  const TTag tag = ReadTag();
  FEndOfRow = false;
  if (tag.Kind != TTagKind::Start) FEndOfCollection = FEndOfRow = true;
}
