#pragma once
// Date texts of the database layer. Every backend delivers dates as
// ISO-8601 "YYYY-MM-DDTHH:MM:SS" (the embedded backend also stores them so,
// which makes text comparison order them correctly). Pure functions, safe
// from any thread.

#include <optional>
#include <string>
#include <string_view>

struct TDbDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Whether the parts form a real date and time (years 1 to 9999).
bool IsValidDateParts(const TDbDateParts& parts);

// "YYYY-MM-DDTHH:MM:SS" of valid parts.
std::string FormatIsoDate(const TDbDateParts& parts);

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fff]]" or the same with a blank
// in place of the "T"; fractions of a second are dropped. None for anything
// else or an impossible date.
std::optional<TDbDateParts> ParseIsoDate(std::string_view text);

// The ISO text of a date-time value (days since 1899-12-30, the fraction
// being the time of day), rounded to the second. None outside years 1-9999.
std::optional<std::string> IsoFromDateTime(double value);

// Reads text by an Oracle date format made of the elements YYYY, YY, MM, DD,
// HH24, HH (as HH24), MI and SS (letter case ignored) and separators (any
// other characters, matched leniently: a separator in the format matches one
// non-digit character in the text). Numbers may have fewer digits than the
// element (Oracle accepts "1/5/2015" for "mm/dd/yyyy"). Missing parts are
// 1 (month, day) or 0 (time). Returns the parts, or the Oracle error number
// and text when the text does not match (ORA-01861, ORA-01843, ORA-01847,
// ORA-01850, ORA-01851, ORA-01852).
struct TDbDateParseResult {
  std::optional<TDbDateParts> Parts;
  int ErrorCode = 0;
  std::string ErrorText;
};
TDbDateParseResult ParseOracleDate(std::string_view text, std::string_view format);
