#include "server/serialization/uKwCSVSerializer.h"

#include <algorithm>

#include "common/uKwUnicode.h"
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

std::size_t TCSVDeserializer::ScanLine(std::string_view line, std::vector<std::string>* items,
                                       bool* unclosed) {
  std::size_t count = 0;
  std::size_t i = 0;
  const std::size_t n = line.size();
  if (n == 0) return count;
  std::string item;
  auto take = [&](char c) {
    if (items) item += c;
  };
  auto endItem = [&] {
    ++count;
    if (items) items->push_back(std::move(item));
    item.clear();
  };
  for (;;) {
    if (i < n && line[i] == '"') {
      // Quoted part: up to the closing quote, "" standing for one quote.
      ++i;
      bool closed = false;
      while (i < n) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            take('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        take(line[i++]);
      }
      if (!closed && unclosed) *unclosed = true;
    }
    // Unquoted text (or what follows a closing quote) up to the separator.
    while (i < n && line[i] != ',') take(line[i++]);
    endItem();
    if (i >= n) break;
    ++i;  // the separator; a trailing one gives a last empty item
    if (i == n) {
      endItem();
      break;
    }
  }
  return count;
}

std::vector<std::string> TCSVDeserializer::SplitLine(std::string_view line) {
  std::vector<std::string> items;
  ScanLine(line, &items);
  return items;
}

std::size_t TCSVDeserializer::CountItems(std::string_view line) { return ScanLine(line, nullptr); }

void TCSVDeserializer::CheckText(std::string_view line) const {
  const bool nul = line.find('\0') != std::string_view::npos;
  if (!nul && IsValidUtf8(line)) return;
  // Name the first value the database could not hold.
  const std::vector<std::string> values = SplitLine(line);
  for (std::size_t col = 0; col < values.size() && col < FNames.size(); ++col) {
    const std::string& v = values[col];
    if (v.find('\0') != std::string::npos || !IsValidUtf8(v))
      throw EInvalidValue("Invalid value specified for attribute \"" + FNames[col] + "\"");
  }
  throw EInvalidRequest("Line " + std::to_string(FLineNo) +
                        " of the CSV is not UTF-8 text without NUL characters");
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
  const std::string names = ReadLine(kFirstLineLimit);
  bool unclosed = false;
  ScanLine(names, nullptr, &unclosed);
  FNames = SplitLine(names);
  if (FNames.empty())
    throw ESerializerSyntaxError("The first line in the CSV must contains the column names");
  if (unclosed) throw EInvalidRequest("Line 1 of the CSV has a quoted name that is not closed");
  // Lines that end with a line feed alone would all be read as names, and
  // the body as one without records.
  if (names.find_first_of("\r\n") != std::string::npos)
    throw EInvalidRequest("Line 1 of the CSV does not end with a carriage return and a line feed");
  if (names.find('\0') != std::string::npos || !IsValidUtf8(names))
    throw EInvalidRequest("Line 1 of the CSV is not UTF-8 text without NUL characters");
  CheckLines();
  Next();
}

void TCSVDeserializer::CheckLines() {
  // Every line is read once here as Next will read it, so that a bad line
  // anywhere refuses the body before its first record is handed out. Each
  // line holds one value per name; only an empty line that ends the body is
  // no record.
  const std::int64_t firstRecord = FStream.Position();
  while (!EndOfStream()) {
    const std::string line = ReadLine(kLineLimit);
    if (line.empty() && EndOfStream()) break;
    bool unclosed = false;
    const std::size_t values = ScanLine(line, nullptr, &unclosed);
    if (unclosed)
      throw EInvalidRequest("Line " + std::to_string(FLineNo) +
                            " of the CSV has a quoted value that is not closed");
    if (values != FNames.size())
      throw EInvalidRequest("Line " + std::to_string(FLineNo) + " of the CSV has " +
                            std::to_string(values) + " values for " +
                            std::to_string(FNames.size()) + " columns");
    CheckText(line);
  }
  FStream.SetPosition(firstRecord);
  FLineNo = 1;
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
