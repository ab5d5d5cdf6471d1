#pragma once
// The JSON payload reader. The records are the objects of the first array in
// a body that is an object, as in
//   {"Customers":[{"a":"1"},{"a":"2"}]}
// The member name in front of the array is not compared with anything; a
// body that is a bare array, or an object without an array, holds no record,
// and so does an empty body. Every element of the records' array must be an
// object.
//
// Whole or nothing: First checks the whole body against the JSON grammar
// (RFC 8259: whitespace around every structural character, CRLF line ends
// included) before it hands out the first record, and refuses a body that is
// not well-formed (truncated, unbalanced, bytes after its end) with
// EInvalidRequest (400) naming the offset and the record. A record member
// whose text holds a NUL character or is not well-formed UTF-8 is refused by
// First too, with EInvalidValue "Invalid value specified for attribute
// "<name>"". A body accepted by First raises nothing later.
//
// Values: a string with the standard escapes decoded (a backslash before any
// other character stands for that character); "true" and "false" as
// Booleans; "null" as the empty text; a number as its text (a date-like text
// of 8 or 10 characters becomes an ISO date-time); an array or object as its
// text after the opening bracket up to and including the closing one, and
// such a value ends the record (the members after it are not read). A body
// whose "{" and "[" nest deeper than kMaxBodyNesting is refused by First
// (400).

#include "server/serialization/uKwSerializer.h"

// Base of the JSON reader's syntax errors (kept for callers that name them;
// the reader itself refuses a malformed body with EInvalidRequest).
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
  bool EndOfRecord() override { return FEndOfRecord || FEndOfCollection; }
  bool EndOfCollection() override { return FEndOfCollection; }

 private:
  void SkipBlanks();
  // At a record's "{" or at the array's "]": makes it the current record or
  // ends the collection.
  void EnterRecordOrEnd();
  // Leaves the stream position at the reading position.
  void Sync() { FStream.SetPosition(static_cast<std::int64_t>(FPos)); }

  // The body, checked by First; FPos is the reading position in it.
  std::string_view FText;
  std::size_t FPos = 0;
  bool FEndOfRecord = true;
  bool FEndOfCollection = true;
  // The current record has members not yet read (they are skipped by Next).
  bool FRecordOpen = false;
};
