#pragma once
// The CSV payload reader. The first line holds the column names, every later
// line one record; lines end with a carriage return and a line feed, the last
// one may end with the end of the body instead. Items are split at "," with
// blanks belonging to the items; an item may be enclosed in double quotes to
// hold commas, a doubled double quote inside standing for one.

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

 private:
  // Reads the next line, without its line end, of at most limit bytes;
  // raises EInvalidRequest (status 400) for a longer one.
  std::string ReadLine(std::int64_t limit);

  std::vector<std::string> FNames;
  std::vector<std::string> FValues;
  int FCurrCol = 0;
  int FLineNo = 0;
  // The current line was read but not yet handed out.
  bool FPending = false;
};
