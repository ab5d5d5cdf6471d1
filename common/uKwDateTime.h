#pragma once
// The date-time value: a double counting days since 1899-12-30, local time,
// the fraction being the time of day (0.5 is noon). Negative values count
// back from 1899-12-30; their fraction is the time of day all the same, as in
// the Delphi-era data this server reads.
//
// Encoding, decoding, the clock, and fast fixed-pattern formatting (no
// iostreams, no locale). All functions are safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using TDateTime = double;

// The parts of a date-time.
struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// The day of 1899-12-30 + n days (time 00:00). Raises EConvertError
// "Invalid argument to date encode" for impossible dates (year outside
// 1..9999, month outside 1..12, day outside the month).
TDateTime EncodeDate(int year, int month, int day);

// The fraction of a day. Raises EConvertError "Invalid argument to time
// encode" unless hour < 24, minute < 60, second < 60 and ms < 1000 (all >= 0).
TDateTime EncodeTime(int hour, int minute, int second, int milliSecond);

// EncodeDate + EncodeTime, raising as they do.
TDateTime EncodeDateTime(const TDateTimeParts& parts);

// The parts of a value, to the nearest millisecond. Raises EConvertError
// "Invalid date-time value" outside 0001-01-01 .. 9999-12-31 and for NaN (as
// do the formatting functions below).
TDateTimeParts DecodeDateTime(TDateTime value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The local time now, to the millisecond. Fast: the local-time conversion is
// cached per thread for the current minute.
TDateTime Now();

// The value formatted by a pattern of the tokens yyyy, mm (month), dd, hh,
// nn (minute), ss and zzz (milliseconds); every other character is copied.
// E.g. "yyyy-mm-dd hh:nn:ss.zzz", "yyyymmdd", "hhnnsszzz",
// "mm/dd/yyyy hh:nn:ss".
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// The fixed patterns above, written directly (the logger's per-line path).
std::string DateTimeTextMs(TDateTime value);  // "yyyy-mm-dd hh:nn:ss.zzz"
std::string DateTimeText(TDateTime value);    // "yyyy-mm-dd hh:nn:ss"

// Reads a date in the short date format of the system, "mm/dd/yyyy" (en-US;
// the month and day of one or two digits, the year of four digits or of two,
// which fall in the 100 years starting 50 years before the current year).
// None for anything else or an impossible date. The time is 00:00.
std::optional<TDateTime> TryStrToDate(std::string_view text);

// ---- Dates in requests -----------------------------------------------------------

// A date a request carries (a filter value, a payload value): local time,
// to the second.
struct TRequestDate {
  TDateTimeParts Parts;  // MilliSecond is 0
  bool HasTime = false;  // the text named a time of day
};

// Reads the date texts a request may carry, and nothing else:
//   "yyyy-mm-dd" and "yyyy-mm-ddThh:nn:ss" (ISO-8601 as the server writes
//   dates; two-digit fields, a four-digit year), and
//   "mm/dd/yyyy" and "mm/dd/yyyy hh:nn:ss" (the short date format, month,
//   day and time fields of one or two digits, as Oracle's to_date reads them
//   under 'mm/dd/yyyy HH24:MI:SS').
// The database holds local times, so a zone ("Z", "+02:00") is refused like
// any other text: None. None as well for an impossible date or time (hours
// 0-23, years 1-9999) and for the empty text.
std::optional<TRequestDate> ParseRequestDate(std::string_view text);

// The date in the short date format: "mm/dd/yyyy", or "mm/dd/yyyy hh:nn:ss"
// when it has a time (two-digit fields).
std::string ShortDateText(const TRequestDate& date);

// The date-time value of the date.
TDateTime RequestDateValue(const TRequestDate& date);
