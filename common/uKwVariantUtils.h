#pragma once
// The dynamically typed value that database rows, request texts and response
// texts pass through, and its conversions to and from text. All functions are
// pure and safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/uKwDateTime.h"

// No value at all (an unassigned variant).
struct TVarEmpty {
  bool operator==(const TVarEmpty&) const = default;
};
// The database's NULL.
struct TVarNull {
  bool operator==(const TVarNull&) const = default;
};
// A fixed-point amount: Value / 10000.
struct TVarCurrency {
  std::int64_t Value = 0;
  bool operator==(const TVarCurrency&) const = default;
};
// A date-time: kept apart from double because it converts to text differently.
struct TVarDate {
  TDateTime Value = 0;
  bool operator==(const TVarDate&) const = default;
};
// An 8-bit string, as read from an 8-bit database column. Converts like COM
// text: date-like texts are rewritten as ISO dates.
struct TVarAnsiString {
  std::string Value;
  bool operator==(const TVarAnsiString&) const = default;
};
// A COM (OLE) string; converts like TVarAnsiString.
struct TVarOleString {
  std::string Value;
  bool operator==(const TVarOleString&) const = default;
};
// Kinds that have no text of their own.
enum class TVarOtherKind { Dispatch, Error, Unknown, Decimal };
struct TVarOther {
  TVarOtherKind Kind = TVarOtherKind::Unknown;
  bool operator==(const TVarOther&) const = default;
};

// The value. std::string is the native text, returned unchanged by
// VariantToText.
using TVariant = std::variant<TVarEmpty, TVarNull, std::int8_t, std::int16_t, std::int32_t,
                              std::int64_t, std::uint8_t, std::uint16_t, std::uint32_t,
                              std::uint64_t, float, double, TVarCurrency, TVarDate, bool,
                              std::string, TVarAnsiString, TVarOleString, TVarOther>;
using TVariantList = std::vector<TVariant>;

// The field-type numbers FieldTextToVariant knows.
inline constexpr int kFieldTypeString = 1;
inline constexpr int kFieldTypeSmallint = 2;
inline constexpr int kFieldTypeInteger = 3;
inline constexpr int kFieldTypeWord = 4;
inline constexpr int kFieldTypeBoolean = 5;
inline constexpr int kFieldTypeFloat = 6;
inline constexpr int kFieldTypeCurrency = 7;
inline constexpr int kFieldTypeDate = 9;
inline constexpr int kFieldTypeTime = 10;
inline constexpr int kFieldTypeDateTime = 11;
inline constexpr int kFieldTypeLargeint = 25;

// "yyyy-mm-ddThh:nn:ssZ" of the value as held (no time-zone conversion; the
// "Z" is written all the same).
std::string FormatISODateTime(TDateTime value);

// Reads year (characters 1-4), month (6-7), day (9-10) and, for texts longer
// than 16 characters, hour (12-13), minute (15-16), second (18-19) and
// millisecond (21-23); second and millisecond are 0 when not a number, a text
// of 16 characters or fewer gives midnight, anything after the milliseconds is
// ignored. Raises EConvertError for a field that is not a decimal number and
// for an impossible date or time.
TDateTime ParseISODateTime(std::string_view text);

// The value as text: empty and null give ""; int8/int32/int64/uint8 decimal;
// int16/uint16/uint32/uint64 and the other kinds "(variant)"; floats and
// currency the general float text (up to 15 significant digits, "."
// separator, exponent form below 1E-4 and from 1E15); date-time 0 gives "",
// others FormatISODateTime (a day count outside the years 1..9999, or NaN,
// gives its float text); Boolean "TRUE"/"FALSE"; native text unchanged;
// 8-bit and COM texts unchanged unless 8 or 10 characters long and date-like
// ("/" as 3rd and 6th, "/" as 5th and 8th, or "-" as 3rd and 7th character)
// and readable as a short date "mm/dd/yyyy", which give "yyyy-mm-ddThh:nn:ss".
// Never raises.
std::string VariantToText(const TVariant& value);

// The general float text of a number (see VariantToText).
std::string FloatToText(double value);

// The text as a value of the field type. For the date types (9, 10, 11): the
// integer 0 for "" and "0" and for texts ParseISODateTime cannot read, else
// the date-time. Numbers and Booleans are read strictly (raising
// EConvertError); any other type gives the native text.
TVariant FieldTextToVariant(std::string_view text, int fieldType);

// The text without "--", ";", double quotes, backslashes, tabs, carriage
// returns and line feeds, removed in that order.
std::string StripSpecialChars(std::string_view text);
