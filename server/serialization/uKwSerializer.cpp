#include "server/serialization/uKwSerializer.h"

#include <algorithm>
#include <cstring>

#include "common/uVorandExceptions.h"
#include "server/serialization/uKwCSVSerializer.h"
#include "server/serialization/uKwJSONSerializer.h"
#include "server/serialization/uKwXMLSerializer.h"

void TStringStream::SetPosition(std::int64_t position) {
  FPosition = std::clamp<std::int64_t>(position, 0, Size());
}

std::int64_t TStringStream::Read(char* buffer, std::int64_t count) {
  const std::int64_t n = std::clamp<std::int64_t>(Size() - FPosition, 0, count);
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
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

void RaiseNestedTooDeep(std::string_view format) {
  throw EInvalidRequest("The " + std::string(format) + " body is nested deeper than " +
                        std::to_string(kMaxBodyNesting) + " levels");
}

char TStringDeserializer::ReadNextChar() {
  if (!EndOfStream()) FStream.Read(&FCurrChar, 1);
  return FCurrChar;
}

bool TStringDeserializer::SkipToAny(std::string_view set) {
  auto inSet = [&] { return set.find(FCurrChar) != std::string_view::npos; };
  if (EndOfStream()) return inSet();
  do {
    ReadNextChar();
  } while (!inSet() && !EndOfStream());
  return inSet();
}

void TDeserializerFactory::RegisterDeserializer(std::string type, TDeserializerClass cls) {
  FList.push_back({std::move(type), cls});
}

std::unique_ptr<TDeserializer> TDeserializerFactory::CreateDeserializer(
    std::string_view type, TStream& stream, std::string pluralName,
    std::string singularName) const {
  for (const auto& entry : FList)
    if (entry.FType == type)
      return entry.FClass(stream, std::move(pluralName), std::move(singularName));
  return nullptr;
}

namespace {

template <class TReader>
std::unique_ptr<TDeserializer> Construct(TStream& stream, std::string plural,
                                         std::string singular) {
  return std::make_unique<TReader>(stream, std::move(plural), std::move(singular));
}

}  // namespace

void RegisterStandardDeserializers(TDeserializerFactory& factory) {
  factory.RegisterDeserializer("JSON", &Construct<TJSONDeserializer>);
  factory.RegisterDeserializer("XML", &Construct<TXMLDeserializer>);
  factory.RegisterDeserializer("CSV", &Construct<TCSVDeserializer>);
}
