#include "common/uKwDateTime.h"

#include <cmath>
#include <ctime>

#include "common/uKwExcept.h"

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 0000-03-01 (the civil-day origin below) to 1899-12-30.
constexpr std::int64_t kDaysTo18991230 = 693'899;

// Days since 0000-03-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t CivilDays(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}
static_assert(CivilDays(1899, 12, 30) == kDaysTo18991230);

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

// Writes n as exactly `width` digits.
char* PutDigits(char* out, int n, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return out + width;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int ToInt(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// The per-thread cache of Now(): the local date-time of the start of the
// current UTC minute. Time zones shift local time by whole minutes, and
// transitions fall on minute boundaries, so the cache is exact.
struct TMinuteCache {
  std::int64_t EpochMinute = INT64_MIN;
  TDateTime LocalMinuteStart = 0;
};

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<TDateTime>(CivilDays(year, month, day) - kDaysTo18991230);
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
      milliSecond < 0 || milliSecond >= 1000)
    throw EConvertError("Invalid argument to time encode");
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + milliSecond;
  return static_cast<TDateTime>(ms) / kMsPerDay;
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
  const TDateTime date = EncodeDate(p.Year, p.Month, p.Day);
  const TDateTime time = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
  // Before 1899-12-30 the fraction still counts forward through the day.
  return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // Outside 0001-01-01 .. 9999-12-31 (and for NaN) the day count has no
  // calendar date; converting it to an integer would be undefined.
  if (!(value > -693594.0 && value < 2958466.0)) throw EConvertError("Invalid date-time value");
  std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
  std::int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounded up to the next midnight
    ms -= kMsPerDay;
    days += 1;
  }
  TDateTimeParts p;
  CivilFromDays(days + kDaysTo18991230, p.Year, p.Month, p.Day);
  p.MilliSecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.Second = static_cast<int>(ms % 60);
  ms /= 60;
  p.Minute = static_cast<int>(ms % 60);
  p.Hour = static_cast<int>(ms / 60);
  return p;
}

TDateTime Now() {
  thread_local TMinuteCache cache;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const std::int64_t epochMinute = ts.tv_sec >= 0 ? ts.tv_sec / 60 : (ts.tv_sec - 59) / 60;
  if (epochMinute != cache.EpochMinute) {
    const time_t minuteStart = static_cast<time_t>(epochMinute * 60);
    tm local{};
    localtime_r(&minuteStart, &local);
    const std::int64_t days =
        CivilDays(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - kDaysTo18991230;
    const std::int64_t ms = (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000;
    cache.LocalMinuteStart = static_cast<TDateTime>(days) + static_cast<TDateTime>(ms) / kMsPerDay;
    cache.EpochMinute = epochMinute;
  }
  const std::int64_t msInMinute = (ts.tv_sec - epochMinute * 60) * 1000 + ts.tv_nsec / 1'000'000;
  return cache.LocalMinuteStart + static_cast<TDateTime>(msInMinute) / kMsPerDay;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::string out;
  out.reserve(pattern.size() + 4);
  char buf[4];
  auto put = [&](int n, int width) { out.append(buf, PutDigits(buf, n, width)); };
  for (std::size_t i = 0; i < pattern.size();) {
    const std::string_view rest = pattern.substr(i);
    if (rest.starts_with("yyyy")) {
      put(p.Year, 4), i += 4;
    } else if (rest.starts_with("zzz")) {
      put(p.MilliSecond, 3), i += 3;
    } else if (rest.starts_with("mm")) {
      put(p.Month, 2), i += 2;
    } else if (rest.starts_with("dd")) {
      put(p.Day, 2), i += 2;
    } else if (rest.starts_with("hh")) {
      put(p.Hour, 2), i += 2;
    } else if (rest.starts_with("nn")) {
      put(p.Minute, 2), i += 2;
    } else if (rest.starts_with("ss")) {
      put(p.Second, 2), i += 2;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

std::string DateTimeTextMs(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char buf[23];
  char* o = PutDigits(buf, p.Year, 4);
  *o++ = '-';
  o = PutDigits(o, p.Month, 2);
  *o++ = '-';
  o = PutDigits(o, p.Day, 2);
  *o++ = ' ';
  o = PutDigits(o, p.Hour, 2);
  *o++ = ':';
  o = PutDigits(o, p.Minute, 2);
  *o++ = ':';
  o = PutDigits(o, p.Second, 2);
  *o++ = '.';
  PutDigits(o, p.MilliSecond, 3);
  return std::string(buf, sizeof buf);
}

std::string DateTimeText(TDateTime value) { return DateTimeTextMs(value).substr(0, 19); }

std::optional<TDateTime> TryStrToDate(std::string_view text) {
  const std::size_t s1 = text.find('/');
  const std::size_t s2 = s1 == std::string_view::npos ? s1 : text.find('/', s1 + 1);
  if (s2 == std::string_view::npos) return std::nullopt;
  const std::string_view month = text.substr(0, s1), day = text.substr(s1 + 1, s2 - s1 - 1),
                         year = text.substr(s2 + 1);
  if (!AllDigits(month) || !AllDigits(day) || !AllDigits(year) || month.size() > 2 ||
      day.size() > 2 || (year.size() != 2 && year.size() != 4))
    return std::nullopt;
  int y = ToInt(year);
  if (year.size() == 2) {
    // Two-digit years fall in the century window of 50 years back.
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int centuryBase = local.tm_year + 1900 - 50;
    y += centuryBase / 100 * 100;
    if (y < centuryBase) y += 100;
  }
  const int m = ToInt(month), d = ToInt(day);
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  return EncodeDate(y, m, d);
}

// ---- Dates in requests -----------------------------------------------------------

namespace {

// Reads a field of minDigits to maxDigits digits at pos.
bool ReadField(std::string_view text, std::size_t& pos, std::size_t minDigits,
               std::size_t maxDigits, int& out) {
  std::size_t n = 0;
  out = 0;
  while (pos < text.size() && n < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    out = out * 10 + (text[pos++] - '0');
    ++n;
  }
  return n >= minDigits;
}

bool ReadChar(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

bool ValidParts(const TDateTimeParts& p) {
  return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
         p.Day <= DaysInMonth(p.Year, p.Month) && p.Hour >= 0 && p.Hour < 24 && p.Minute >= 0 &&
         p.Minute < 60 && p.Second >= 0 && p.Second < 60;
}

}  // namespace

std::optional<TRequestDate> ParseRequestDate(std::string_view text) {
  TRequestDate date;
  TDateTimeParts& p = date.Parts;
  std::size_t pos = 0;
  // The ISO forms have fixed widths; the short forms take Oracle's one or
  // two digits for every field but the year.
  const bool iso = text.size() > 4 && text[4] == '-';
  const std::size_t minDigits = iso ? 2 : 1;
  if (iso) {
    if (!ReadField(text, pos, 4, 4, p.Year) || !ReadChar(text, pos, '-') ||
        !ReadField(text, pos, 2, 2, p.Month) || !ReadChar(text, pos, '-') ||
        !ReadField(text, pos, 2, 2, p.Day))
      return std::nullopt;
  } else {
    if (!ReadField(text, pos, 1, 2, p.Month) || !ReadChar(text, pos, '/') ||
        !ReadField(text, pos, 1, 2, p.Day) || !ReadChar(text, pos, '/') ||
        !ReadField(text, pos, 4, 4, p.Year))
      return std::nullopt;
  }
  if (pos < text.size()) {
    if (!ReadChar(text, pos, iso ? 'T' : ' ') || !ReadField(text, pos, minDigits, 2, p.Hour) ||
        !ReadChar(text, pos, ':') || !ReadField(text, pos, minDigits, 2, p.Minute) ||
        !ReadChar(text, pos, ':') || !ReadField(text, pos, minDigits, 2, p.Second))
      return std::nullopt;
    date.HasTime = true;
  }
  // Anything left (a zone, fractions, blanks) is not one of the forms.
  if (pos != text.size() || !ValidParts(p)) return std::nullopt;
  return date;
}

std::string ShortDateText(const TRequestDate& date) {
  const TDateTimeParts& p = date.Parts;
  char buf[19];
  char* o = PutDigits(buf, p.Month, 2);
  *o++ = '/';
  o = PutDigits(o, p.Day, 2);
  *o++ = '/';
  o = PutDigits(o, p.Year, 4);
  if (date.HasTime) {
    *o++ = ' ';
    o = PutDigits(o, p.Hour, 2);
    *o++ = ':';
    o = PutDigits(o, p.Minute, 2);
    *o++ = ':';
    o = PutDigits(o, p.Second, 2);
  }
  return std::string(buf, static_cast<std::size_t>(o - buf));
}

TDateTime RequestDateValue(const TRequestDate& date) { return EncodeDateTime(date.Parts); }
