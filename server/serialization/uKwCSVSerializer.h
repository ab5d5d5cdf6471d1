#pragma once
// The CSV payload reader. The first line holds the column names, every later
// line one record; lines end with a carriage return and a line feed, the last
// one may end with the end of the body instead. Items are split at "," with
// blanks belonging to the items; an item may be enclosed in double quotes to
// hold commas, a doubled double quote inside standing for one.
//
// Whole or nothing: First checks every line before it hands out the first
// record. A line longer than its limit, a line with fewer or more values than
// there are column names (an empty line too, unless it ends the body) or a
// quoted value left open refuses the whole body with EInvalidRequest (400)
// naming the line; a value holding a NUL character or bytes that are not
// UTF-8 refuses it with EInvalidValue "Invalid value specified for attribute
// "<name>"". A body accepted by First raises nothing later.

#include <vector>

#include "server/serialization/uKwSerializer.h"

class TCSVDeserializer final : public TStringDeserializer {
 public:
  static constexpr std::int64_t kFirstLineLimit = 4096;
  static constexpr std::int64_t kLineLimit = 1048576;

  // Raises Exception "CSV serializer requires a TStringStream" for any other
  // kind of stream.
  TCSVDeserializer(TStream& stream, std::string pluralName, std::string singularName);

  void First() override;
  void Next() override;
  TNameAndValue GetNameAndValue() override;
  bool EndOfRecord() override;
  bool EndOfCollection() override { return EndOfStream() && EndOfRecord(); }
  bool RecordPending() const override { return FPending; }

  // Splits one line into its items (strict splitting, double-quoted items).
  static std::vector<std::string> SplitLine(std::string_view line);
  // The number of items SplitLine would give, without building them.
  static std::size_t CountItems(std::string_view line);

 private:
  // Reads the next line, without its line end, of at most limit bytes;
  // raises EInvalidRequest (status 400) for a longer one.
  std::string ReadLine(std::int64_t limit);
  // Reads every line after the names and raises EInvalidRequest (400) for
  // one that is too long, ragged or not text; then returns to the first
  // record's line.
  void CheckLines();
  // Raises EInvalidValue for a line holding a NUL or bytes that are not
  // UTF-8, naming the value's column.
  void CheckText(std::string_view line) const;
  // SplitLine and CountItems: counts the items and, when items is given,
  // appends them to it; sets *unclosed when a quoted item is not closed.
  static std::size_t ScanLine(std::string_view line, std::vector<std::string>* items,
                              bool* unclosed = nullptr);

  std::vector<std::string> FNames;
  std::vector<std::string> FValues;
  int FCurrCol = 0;
  int FLineNo = 0;
  // The current line was read but not yet handed out.
  bool FPending = false;
};
