#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "common/uKwDateTime.h"
#include "common/uKwExcept.h"

TEST(DateTime, EncodesDaysSince18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2016, 5, 4), 42494);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);  // time counts forward before day 0
}

TEST(DateTime, RefusesImpossibleValues) {
  const TDateTimeParts bad[] = {
      {2016, 13, 4},
      {2016, 0, 4},
      {2015, 2, 29},
      {2016, 4, 31},
      {0, 1, 1},
      {2016, 5, 4, 24},
      {2016, 5, 4, 0, 60},
      {2016, 5, 4, 0, 0, 60},
      {2016, 5, 4, 0, 0, 0, 1000},
  };
  for (const auto& p : bad) {
    SCOPED_TRACE(std::to_string(p.Year) + "-" + std::to_string(p.Month) + "-" +
                 std::to_string(p.Day) + " " + std::to_string(p.Hour) + ":" +
                 std::to_string(p.Minute) + ":" + std::to_string(p.Second) + "." +
                 std::to_string(p.MilliSecond));
    EXPECT_THROW(EncodeDateTime(p), EConvertError);
  }
  EXPECT_NO_THROW(EncodeDate(2016, 2, 29));
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
  EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
}

TEST(DateTime, DecodeRoundTripsToTheMillisecond) {
  const TDateTimeParts cases[] = {
      {2016, 5, 4, 9, 30, 15, 123},   {1899, 12, 30, 0, 0, 0, 0},  {1899, 12, 29, 6, 0, 0, 0},
      {2000, 2, 29, 23, 59, 59, 999}, {9999, 12, 31, 12, 0, 0, 1}, {1, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& p : cases) {
    const TDateTime v = EncodeDateTime(p);
    SCOPED_TRACE(DateTimeTextMs(v));
    const TDateTimeParts d = DecodeDateTime(v);
    EXPECT_EQ(std::tie(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second, d.MilliSecond),
              std::tie(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond));
  }
  // A fraction a hair below midnight rounds into the next day.
  EXPECT_EQ(DateTimeTextMs(EncodeDate(2016, 5, 4) + 0.9999999999), "2016-05-05 00:00:00.000");
}

TEST(DateTime, DecodeRefusesDayCountsOutsideTheCalendar) {
  for (double bad : {1e9, -1e9, 2958466.0, -693594.0, std::nan("")}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(DecodeDateTime(bad), EConvertError);
  }
  EXPECT_EQ(DateTimeText(2958465.5), "9999-12-31 12:00:00");
  EXPECT_EQ(DateTimeText(-693593.5), "0001-01-01 12:00:00");
}

TEST(DateTime, FormatsThePatternsInUse) {
  const TDateTime v = EncodeDateTime({2016, 5, 4, 9, 30, 15, 7});
  struct TCase {
    const char* Pattern;
    const char* Expected;
  };
  const TCase cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2016-05-04 09:30:15.007"},
      {"yyyy-mm-dd hh:nn:ss", "2016-05-04 09:30:15"},
      {"yyyymmdd", "20160504"},
      {"hhnnsszzz", "093015007"},
      {"mm/dd/yyyy hh:nn:ss", "05/04/2016 09:30:15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pattern);
    EXPECT_EQ(FormatDateTime(c.Pattern, v), c.Expected);
  }
  EXPECT_EQ(DateTimeTextMs(v), cases[0].Expected);
  EXPECT_EQ(DateTimeText(v), cases[1].Expected);
}

TEST(DateTime, NowIsTheLocalClock) {
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  const TDateTime expected = EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                             local.tm_hour, local.tm_min, local.tm_sec, 0});
  EXPECT_NEAR(Now(), expected, 5.0 / 86400);  // within a few seconds
}

TEST(DateTime, ReadsShortDates) {
  EXPECT_EQ(TryStrToDate("05/04/2016"), EncodeDate(2016, 5, 4));
  EXPECT_EQ(TryStrToDate("5/4/2016"), EncodeDate(2016, 5, 4));
  EXPECT_EQ(TryStrToDate("05/04/16"), EncodeDate(2016, 5, 4));
  for (const char* bad :
       {"2016/05/04", "13/04/2016", "02/30/2016", "04-MAY-16", "05/04/201", "a5/04/2016", ""})
    EXPECT_EQ(TryStrToDate(bad), std::nullopt) << bad;
}

TEST(DateTime, ReadsTheDateFormsOfRequests) {
  struct TCase {
    const char* Text;
    const char* Short;  // nullptr: refused
  };
  const TCase cases[] = {
      {"2020-11-11T10:30:38", "11/11/2020 10:30:38"},
      {"2024-06-01", "06/01/2024"},
      {"06/01/2024", "06/01/2024"},
      {"06/01/2024 12:00:00", "06/01/2024 12:00:00"},
      {"6/1/2024 7:05:09", "06/01/2024 07:05:09"},
      {"2024-02-29T23:59:59", "02/29/2024 23:59:59"},
      {"0001-01-01", "01/01/0001"},
      {"2024-06-01T12:00:00Z", nullptr},
      {"2024-06-01T12:00:00+02:00", nullptr},
      {"2024-06-01T12:00:00-0500", nullptr},
      {"2024-06-01Z", nullptr},
      {"2024-06-01T12:00:00.5", nullptr},
      {"2024-06-01T12:00", nullptr},
      {"2024-06-01 12:00:00", nullptr},
      {"2024-6-1", nullptr},
      {"06/01/2024T12:00:00", nullptr},
      {"06/01/2024 12:00", nullptr},
      {"06/01/24", nullptr},
      {"01.06.2024", nullptr},
      {"", nullptr},
      {"2024-13-01", nullptr},
      {"2023-02-29", nullptr},
      {"0000-01-01", nullptr},
      {"2024-06-01T24:00:00", nullptr},
      {"2024-06-01T12:60:00", nullptr},
      {"13/01/2024", nullptr},
      {" 2024-06-01", nullptr},
      {"2024-06-01 ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const auto date = ParseRequestDate(c.Text);
    if (c.Short == nullptr) {
      EXPECT_FALSE(date.has_value());
      continue;
    }
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(ShortDateText(*date), c.Short);
  }
  const auto noon = ParseRequestDate("2016-05-04T12:00:00");
  ASSERT_TRUE(noon.has_value());
  EXPECT_EQ(RequestDateValue(*noon), EncodeDate(2016, 5, 4) + 0.5);
}
