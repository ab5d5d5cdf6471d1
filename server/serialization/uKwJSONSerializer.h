#pragma once
// The JSON payload reader. The records are the objects inside the first array
// that follows the first "{" of the body, as in
//   {"Customers":[{"a":"1"},{"a":"2"}]}
// Members are written without blanks between "{" or "," and the member name.
// Quoted values are strings with the standard JSON escapes decoded; unquoted
// values starting with "t" or "f" are Booleans (true exactly for "true");
// other unquoted values stay text. A body whose "{" and "[" outside strings
// nest deeper than kMaxBodyNesting is refused by First (400).

#include "server/serialization/uKwSerializer.h"

// Base of the JSON reader's syntax errors.
class ESerializerException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESerializerException"; }
};

class ESEInvalidCharacter : public ESerializerException {
 public:
  using ESerializerException::ESerializerException;
  const char* ClassName() const noexcept override { return "ESEInvalidCharacter"; }
};

class ESEUnexpectedEnd : public ESerializerException {
 public:
  using ESerializerException::ESerializerException;
  const char* ClassName() const noexcept override { return "ESEUnexpectedEnd"; }
};

class TJSONDeserializer final : public TStringDeserializer {
 public:
  // Raises Exception "JSON serializer requires a TStringStream" for any other
  // kind of stream.
  TJSONDeserializer(TStream& stream, std::string pluralName, std::string singularName);

  void First() override;
  void Next() override;
  TNameAndValue GetNameAndValue() override;
  bool EndOfRecord() override { return FEndOfRecord || EndOfCollection(); }
  bool EndOfCollection() override { return FCurrChar == ']'; }

 private:
  bool UpdateEndOfRecord();
  bool PeekIs(char c);
  std::string ReadName();
  // Reads a scalar value starting at the current character; returns its text
  // and whether it was a quoted string.
  std::pair<std::string, bool> ReadScalar(const std::string& name);
  std::string ReadNested();
  void AppendEscape(std::string& out);
  unsigned ReadHex4();

  bool FEndOfRecord = false;
  // Set once the current record's closing "}" has been read.
  bool FRecordClosed = false;
};
