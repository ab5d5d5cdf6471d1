/*
 * Converts between civil dates, day counts and the ISO texts the database layer exchanges. Parsers
 * fill a TDbDateParts, and a result leaves them only after IsValidDateParts has accepted it. A
 * date-time number goes through a count of days from 1970-01-01, which CivilFromDays turns into
 * year, month and day before FormatIsoDate writes them. Nothing here raises for bad input: the ISO
 * functions return nullopt, and ParseOracleDate returns an error number and text.
 */
#include "db/uDbDates.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/uKwCommon.h"
#include "db/uDbError.h"

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table unchecked; callers test the month first.
int DaysIn(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian), and back
// (H. Hinnant's algorithms).
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of its year.
  y -= m <= 2;
  // C++ division truncates towards zero; the -399 makes it round down, so yoe stays within 0 to
  // 399 for negative years too.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01.
  // For 1899-12-30: era 4, doe 109511, so 584388 + 109511 - 719468 = -25569.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Removes the leap days from doe before dividing by 365. For z = 0, doe is 135080 and yoe
  // (135080 - 92 + 3 - 0) / 365 = 369; with doy 306 that ends as 1970-01-01.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Reads up to maxDigits digits at pos; -1 when there is none.
int ReadNumber(std::string_view text, size_t& pos, int maxDigits) {
  int value = 0, digits = 0;
  while (pos < text.size() && digits < maxDigits &&
         std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  // 0 is a real value ("00" minutes), so a missing number needs -1.
  return digits == 0 ? -1 : value;
}

TDbDateParseResult Fail(int code, const char* text) { return {std::nullopt, code, text}; }

}  // namespace

bool IsValidDateParts(const TDbDateParts& p) {
  // The month range is tested before DaysIn uses the month as an index; keep this order.
  return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
         p.Day <= DaysIn(p.Year, p.Month) && p.Hour >= 0 && p.Hour < 24 && p.Minute >= 0 &&
         p.Minute < 60 && p.Second >= 0 && p.Second < 60;
}

std::string FormatIsoDate(const TDbDateParts& p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second);
  return buffer;
}

std::optional<TDbDateParts> ParseIsoDate(std::string_view text) {
  // Wants exactly count digits, unlike ReadNumber, so "2015-1-5" is refused. It also checks the
  // length itself, so a short text is never read past its end.
  auto digits = [&](size_t pos, size_t count, int& out) {
    if (pos + count > text.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  TDbDateParts p;
  // The length test must stay ahead of text[4] and text[7], which are read without a check of
  // their own.
  if (!digits(0, 4, p.Year) || text.size() < 10 || text[4] != '-' || !digits(5, 2, p.Month) ||
      text[7] != '-' || !digits(8, 2, p.Day)) {
    return std::nullopt;
  }
  if (text.size() > 10) {
    if ((text[10] != 'T' && text[10] != ' ') || !digits(11, 2, p.Hour) || text.size() < 16 ||
        text[13] != ':' || !digits(14, 2, p.Minute)) {
      return std::nullopt;
    }
    size_t pos = 16;
    if (text.size() > pos) {
      if (text[pos] != ':' || !digits(pos + 1, 2, p.Second)) return std::nullopt;
      pos += 3;
      if (text.size() > pos) {
        // Fractions of a second are accepted and dropped.
        if (text[pos] != '.') return std::nullopt;
        for (size_t i = pos + 1; i < text.size(); ++i) {
          if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        }
      }
    }
  }
  // So far only the layout is known to fit; this refuses "2015-02-30".
  if (!IsValidDateParts(p)) return std::nullopt;
  return p;
}

std::optional<std::string> IsoFromDateTime(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Days since 1899-12-30; for negative values the fraction is still the time
  // of day (the convention of the date-time type), so split sign and fraction.
  double whole = std::trunc(value);
  // The sign is dropped here: -1.25 is day -1 at 06:00, so 1899-12-29T06:00:00. Likewise 42009.25
  // is 2015-01-05T06:00:00.
  double fraction = std::fabs(value - whole);
  // Rounded, not truncated, because a binary fraction is seldom an exact number of seconds and
  // could fall just short of the intended one.
  long long seconds = std::llround(fraction * 86400.0);
  long long days = static_cast<long long>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += value < 0 ? -1 : 1;
  }
  const long long kEpochOffset = DaysFromCivil(1899, 12, 30);
  TDbDateParts p;
  // Coarse bounds, wider than years 1 to 9999, that keep the year small enough for an int;
  // IsValidDateParts makes the exact cut below.
  if (days < -800000 || days > 3000000) return std::nullopt;
  CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(seconds / 3600);
  p.Minute = static_cast<int>(seconds / 60 % 60);
  p.Second = static_cast<int>(seconds % 60);
  if (!IsValidDateParts(p)) return std::nullopt;
  return FormatIsoDate(p);
}

// Walks format (f) and text (t) side by side. "1/5/2015" by "mm/dd/yyyy" reads 1, skips "/", reads
// 5, skips "/", reads 2015.
TDbDateParseResult ParseOracleDate(std::string_view text, std::string_view format) {
  TDbDateParts p{0, 1, 1, 0, 0, 0};
  size_t t = 0, f = 0;
  // Moves past the format element even when no number follows; out then keeps its default and the
  // -1 is turned into an error after the chain of branches.
  auto element = [&](std::string_view word, int maxDigits, int& out) -> int {
    f += word.size();
    int v = ReadNumber(text, t, maxDigits);
    if (v < 0) return -1;
    out = v;
    return 0;
  };
  while (f < format.size()) {
    int rc = 0;
    // Longer elements are tested before their own prefixes: with YY first, YYYY would be read as
    // two two-digit years. HH24 before HH follows the same rule.
    if (StartsWithText(format.substr(f), "YYYY")) {
      rc = element("YYYY", 4, p.Year);
      if (rc == 0 && p.Year == 0)
        return Fail(1841, "(full) year must be between -4713 and +9999, and not be 0");
    } else if (StartsWithText(format.substr(f), "YY")) {
      rc = element("YY", 2, p.Year);
      p.Year += 2000;  // Oracle's YY: the current century
    } else if (StartsWithText(format.substr(f), "MM")) {
      rc = element("MM", 2, p.Month);
      if (rc == 0 && (p.Month < 1 || p.Month > 12)) return Fail(1843, "not a valid month");
    } else if (StartsWithText(format.substr(f), "DD")) {
      // The day is not checked here because month and year may come later in the format, as in
      // "dd/mm/yyyy"; the check after the loop covers it.
      rc = element("DD", 2, p.Day);
    } else if (StartsWithText(format.substr(f), "HH24")) {
      rc = element("HH24", 2, p.Hour);
      if (rc == 0 && p.Hour > 23) return Fail(1850, "hour must be between 0 and 23");
    } else if (StartsWithText(format.substr(f), "HH")) {
      rc = element("HH", 2, p.Hour);
      if (rc == 0 && p.Hour > 23) return Fail(1850, "hour must be between 0 and 23");
    } else if (StartsWithText(format.substr(f), "MI")) {
      rc = element("MI", 2, p.Minute);
      if (rc == 0 && p.Minute > 59) return Fail(1851, "minutes must be between 0 and 59");
    } else if (StartsWithText(format.substr(f), "SS")) {
      rc = element("SS", 2, p.Second);
      if (rc == 0 && p.Second > 59) return Fail(1852, "seconds must be between 0 and 59");
    } else {
      // A separator: matches one non-digit character of the text; blanks in the
      // format also match nothing at the end of the text.
      if (t < text.size() && !std::isdigit(static_cast<unsigned char>(text[t]))) {
        ++t;
      } else if (format[f] != ' ' || t < text.size()) {
        return Fail(DbErrorCode::kLiteralMismatch, "literal does not match format string");
      }
      ++f;
      continue;
    }
    if (rc < 0) return Fail(DbErrorCode::kLiteralMismatch, "literal does not match format string");
  }
  if (t != text.size())
    return Fail(DbErrorCode::kDateFormatEndsEarly,
                "date format picture ends before converting entire input string");
  // Without a year element Year is still 0, so year 1, not a leap year, stands in for the month
  // length; the final validity check then refuses the missing year.
  if (p.Day < 1 || p.Day > DaysIn(p.Year < 1 ? 1 : p.Year, p.Month)) {
    return Fail(1847, "day of month must be between 1 and last day of month");
  }
  if (!IsValidDateParts(p))
    return Fail(DbErrorCode::kLiteralMismatch, "literal does not match format string");
  return {p, 0, {}};
}
