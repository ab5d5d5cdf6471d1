/*
 * Turns variant values into text and field text back into variants. VariantToText dispatches on
 * the kind a variant holds and leans on the float and ISO date formatters; FieldTextToVariant goes
 * the other way, mapping a field type number to a kind and parsing the text as that kind. Bad
 * numbers and booleans raise EConvertError, while an unreadable date becomes integer 0. No mutable
 * state is kept between calls.
 */
#include "common/uKwVariantUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/uKwExcept.h"

namespace {

constexpr std::string_view kNoText = "(variant)";

// Digits only: a sign, a blank or an empty text is refused.
bool IsDecimal(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A field of ParseISODateTime; positions count from 1, a field past the end is
// shorter or empty.
std::string_view Field(std::string_view text, std::size_t from1, std::size_t count) {
  // The test comes first because substr raises std::out_of_range for a start beyond the end.
  return from1 - 1 < text.size() ? text.substr(from1 - 1, count) : std::string_view();
}

// The from_chars result goes unchecked: callers pass at most four digits, which always fit an int.
int RequiredNumber(std::string_view s) {
  if (!IsDecimal(s)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  int n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// Gives 0 for a field that is missing or not all digits, so seconds and milliseconds may be left
// out.
int OptionalNumber(std::string_view s) {
  int n = 0;
  if (IsDecimal(s)) std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// 8-bit and COM texts pass through the 8-bit code page (UTF-8 here, so
// unchanged); texts shaped like a short date are rewritten as ISO dates.
std::string EightBitText(const std::string& text) {
  // This length test must stay ahead of the indexing below, which reads up to text[7].
  if (text.size() != 8 && text.size() != 10) return text;
  const bool dateLike = (text[2] == '/' && text[5] == '/') || (text[4] == '/' && text[7] == '/') ||
                        (text[2] == '-' && text[6] == '-');
  if (!dateLike) return text;
  // TryStrToDate decides whether the text is a real date; when it yields none, the text is
  // returned as it came.
  const auto date = TryStrToDate(text);
  return date ? FormatDateTime("yyyy-mm-ddThh:nn:ss", *date) : text;
}

// The whole text must be one number that fits T. from_chars ignores the locale and takes no
// leading blank or plus sign, and "70000" read as std::int16_t is out of range and raises too.
template <typename T>
T StrictNumber(std::string_view text, const char* what) {
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
  return value;
}

// The kinds a field type reads its text as.
enum class TFieldKind { Text, Int16, Int32, UInt16, Int64, Boolean, Float, Currency, DateTime };

struct TFieldTypeKind {
  int FieldType;
  TFieldKind Kind;
};
constexpr TFieldTypeKind kFieldKinds[] = {
    {kFieldTypeString, TFieldKind::Text},       {kFieldTypeSmallint, TFieldKind::Int16},
    {kFieldTypeInteger, TFieldKind::Int32},     {kFieldTypeWord, TFieldKind::UInt16},
    {kFieldTypeBoolean, TFieldKind::Boolean},   {kFieldTypeFloat, TFieldKind::Float},
    {kFieldTypeCurrency, TFieldKind::Currency}, {kFieldTypeDate, TFieldKind::DateTime},
    {kFieldTypeTime, TFieldKind::DateTime},     {kFieldTypeDateTime, TFieldKind::DateTime},
    {kFieldTypeLargeint, TFieldKind::Int64},
};
static_assert(std::size(kFieldKinds) == 11);

// A field type without a row in the table is read as text, so an unknown type never raises here.
TFieldKind KindOf(int fieldType) {
  for (const auto& row : kFieldKinds)
    if (row.FieldType == fieldType) return row.Kind;
  return TFieldKind::Text;
}

}  // namespace

std::string FormatISODateTime(TDateTime value) {
  return FormatDateTime("yyyy-mm-ddThh:nn:ssZ", value);
}

// Reads by position and never checks the separators. In "2024-01-02T10:20:30.123" the hour starts
// at 12, the minute at 15, the second at 18 and the milliseconds at 21. A trailing "Z" is not
// interpreted, so no time zone shift takes place.
TDateTime ParseISODateTime(std::string_view text) {
  TDateTimeParts p;
  p.Year = RequiredNumber(Field(text, 1, 4));
  p.Month = RequiredNumber(Field(text, 6, 2));
  p.Day = RequiredNumber(Field(text, 9, 2));
  // Up to 16 characters only the date is read. Beyond that hour and minute are required:
  // "2024-01-02T10:20Z" has 17 and gets 0 seconds.
  if (text.size() > 16) {
    p.Hour = RequiredNumber(Field(text, 12, 2));
    p.Minute = RequiredNumber(Field(text, 15, 2));
    p.Second = OptionalNumber(Field(text, 18, 2));
    p.MilliSecond = OptionalNumber(Field(text, 21, 3));
  }
  return EncodeDateTime(p);
}

std::string FloatToText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Also catches negative zero, which would otherwise come out with a minus sign.
  if (value == 0) return "0";
  // 15 significant digits, rounded by the C library; the exponent is read
  // after rounding so that 999999999999999.9 counts as 1E15.
  char buf[32];
  // One digit before the point and 14 after make the 15. The last byte of buf is held back for the
  // terminator that the loop and atoi below rely on.
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
  *end = '\0';
  // 1234.5 arrives as "1.23450000000000e+03", giving digits "12345" once the zeros are stripped,
  // and exponent 3.
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = value < 0 ? "-" : "";
  // Plain notation covers 0.0001 up to just below 1E15; outside it 1.5e20 becomes "1.5E20" and
  // 0.00001 becomes "1E-5".
  if (exponent >= 15 || exponent < -4) {
    text += digits[0];
    if (digits.size() > 1) text.append(".").append(digits, 1);
    text += 'E';
    text += std::to_string(exponent);
  } else if (exponent >= 0) {
    const auto intDigits = static_cast<std::size_t>(exponent) + 1;
    // Zeros stripped above are put back here: 1200 has digits "12" and four integer places, so two
    // zeros follow.
    if (digits.size() <= intDigits) {
      text.append(digits).append(intDigits - digits.size(), '0');
    } else {
      // Digits "12345" with four integer places split into "1234" and "5".
      text.append(digits, 0, intDigits).append(".").append(digits, intDigits);
    }
  } else {
    // 0.00012 has exponent -4, so three zeros go between "0." and "12".
    text.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  }
  return text;
}

// Empty, null and a zero date all give an empty text, so the result does not tell them apart.
std::string VariantToText(const TVariant& value) {
  struct TVisitor {
    std::string operator()(const TVarEmpty&) const { return {}; }
    std::string operator()(const TVarNull&) const { return {}; }
    std::string operator()(std::int8_t v) const { return std::to_string(static_cast<int>(v)); }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint8_t v) const {
      return std::to_string(static_cast<unsigned>(v));
    }
    // These kinds had no text of their own in the original conversion.
    std::string operator()(std::int16_t) const { return std::string(kNoText); }
    std::string operator()(std::uint16_t) const { return std::string(kNoText); }
    std::string operator()(std::uint32_t) const { return std::string(kNoText); }
    std::string operator()(std::uint64_t) const { return std::string(kNoText); }
    std::string operator()(const TVarOther&) const { return std::string(kNoText); }
    // Widened to double first, so the float nearest 0.1 shows as 0.100000001490116.
    std::string operator()(float v) const { return FloatToText(v); }
    std::string operator()(double v) const { return FloatToText(v); }
    std::string operator()(const TVarCurrency& v) const {
      // Value counts ten-thousandths: 12345 gives "1.2345".
      return FloatToText(static_cast<double>(v.Value) / 10000);
    }
    std::string operator()(const TVarDate& v) const {
      if (v.Value == 0) return {};
      try {
        return FormatISODateTime(v.Value);
      } catch (const EConvertError&) {
        return FloatToText(v.Value);  // no calendar date: show the day count itself
      }
    }
    std::string operator()(bool v) const { return v ? "TRUE" : "FALSE"; }
    std::string operator()(const std::string& v) const { return v; }
    // Only these two string kinds may be rewritten as dates; a std::string above passes through
    // untouched.
    std::string operator()(const TVarAnsiString& v) const { return EightBitText(v.Value); }
    std::string operator()(const TVarOleString& v) const { return EightBitText(v.Value); }
  };
  return std::visit(TVisitor{}, value);
}

// The kind returned follows the field type, except that dates can also come back as std::int32_t.
TVariant FieldTextToVariant(std::string_view text, int fieldType) {
  switch (KindOf(fieldType)) {
    case TFieldKind::DateTime:
      // "No date" is integer 0, not a TVarDate, and VariantToText writes it as "0".
      if (text.empty() || text == "0") return std::int32_t{0};
      try {
        return TVarDate{ParseISODateTime(text)};
      } catch (const EConvertError&) {
        return std::int32_t{0};  // an unreadable date is taken as "no date"
      }
    case TFieldKind::Int16:
      return StrictNumber<std::int16_t>(text, "integer value");
    case TFieldKind::Int32:
      return StrictNumber<std::int32_t>(text, "integer value");
    case TFieldKind::UInt16:
      return StrictNumber<std::uint16_t>(text, "integer value");
    case TFieldKind::Int64:
      return StrictNumber<std::int64_t>(text, "integer value");
    case TFieldKind::Float:
      return StrictNumber<double>(text, "floating point value");
    case TFieldKind::Currency:
      // Rounding matters because the product can miss the whole number slightly: 1.1 * 10000 is
      // not exactly 11000 in a double.
      return TVarCurrency{std::llround(StrictNumber<double>(text, "floating point value") * 10000)};
    case TFieldKind::Boolean:
      // Just these spellings count; an empty text or "tRUE" raises.
      if (text == "TRUE" || text == "true" || text == "True" || text == "1") return true;
      if (text == "FALSE" || text == "false" || text == "False" || text == "0") return false;
      throw EConvertError("'" + std::string(text) + "' is not a valid boolean value");
    case TFieldKind::Text:
      break;
  }
  return std::string(text);
}

std::string StripSpecialChars(std::string_view text) {
  std::string result(text);
  for (std::string_view special : {"--", ";", "\"", "\\", "\t", "\r", "\n"}) {
    // pos stays put after an erase, so neighbours that move up are examined as well: "a;;b"
    // becomes "ab".
    for (std::size_t pos = 0; (pos = result.find(special, pos)) != std::string::npos;)
      result.erase(pos, special.size());
  }
  return result;
}
