#include "server/serialization/uKwCSVSerializer.h"

#include <algorithm>

#include "common/uVorandExceptions.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

TCSVDeserializer::TCSVDeserializer(TStream& stream, std::string pluralName,
                                   std::string singularName)
    : TStringDeserializer(stream, std::move(pluralName), std::move(singularName)) {
  if (dynamic_cast<TStringStream*>(&stream) == nullptr)
    throw Exception("CSV serializer requires a TStringStream");
}

std::vector<std::string> TCSVDeserializer::SplitLine(std::string_view line) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t n = line.size();
  if (n == 0) return items;
  for (;;) {
    std::string item;
    if (i < n && line[i] == '"') {
      // Quoted part: up to the closing quote, "" standing for one quote.
      ++i;
      while (i < n) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += line[i++];
      }
    }
    // Unquoted text (or what follows a closing quote) up to the separator.
    while (i < n && line[i] != ',') item += line[i++];
    items.push_back(std::move(item));
    if (i >= n) break;
    ++i;  // the separator; a trailing one gives a last empty item
    if (i == n) {
      items.emplace_back();
      break;
    }
  }
  return items;
}

std::string TCSVDeserializer::ReadLine(std::int64_t limit) {
  const auto& data = static_cast<TStringStream&>(FStream).DataString();
  const auto start = static_cast<std::size_t>(FStream.Position());
  ++FLineNo;
  const std::size_t end = data.find(kLineEnd, start);
  const std::size_t stop = end == std::string::npos ? data.size() : end;
  // A longer line is refused as a whole: skipping it byte by byte would turn
  // one long line into as many empty records as it has bytes.
  if (static_cast<std::int64_t>(stop - start) > limit)
    throw EInvalidRequest("Line " + std::to_string(FLineNo) + " of the CSV is longer than " +
                          std::to_string(limit) + " bytes");
  FStream.SetPosition(
      static_cast<std::int64_t>(end == std::string::npos ? data.size() : end + kLineEnd.size()));
  return data.substr(start, stop - start);
}

void TCSVDeserializer::First() {
  FStream.SetPosition(0);
  FLineNo = 0;
  FNames = SplitLine(ReadLine(kFirstLineLimit));
  if (FNames.empty())
    throw ESerializerSyntaxError("The first line in the CSV must contains the column names");
  Next();
}

void TCSVDeserializer::Next() {
  // A body that ends with its line break has no further line, and an empty
  // line that ends the body is no record; any other line is one, an empty
  // line too (a record without pairs).
  if (EndOfStream()) {
    FValues.clear();
    FCurrCol = 0;
    FPending = false;
    return;
  }
  FValues = SplitLine(ReadLine(kLineLimit));
  FCurrCol = 0;
  FPending = !(FValues.empty() && EndOfStream());
}

TNameAndValue TCSVDeserializer::GetNameAndValue() {
  const auto col = static_cast<std::size_t>(FCurrCol);
  if (col >= FNames.size())
    throw EListError("List index out of bounds (" + std::to_string(FCurrCol) + ")");
  TNameAndValue result{FNames[col], TVariant(col < FValues.size() ? FValues[col] : std::string())};
  ++FCurrCol;
  if (static_cast<std::size_t>(FCurrCol) >= FValues.size()) FPending = false;
  return result;
}

bool TCSVDeserializer::EndOfRecord() {
  return static_cast<std::size_t>(FCurrCol) >= FValues.size();
}
