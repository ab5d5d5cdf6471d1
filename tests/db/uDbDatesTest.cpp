// Date texts: Oracle formats, ISO-8601 and date-time values.

#include <gtest/gtest.h>

#include "db/uDbDates.h"

namespace {

// A row with Iso must parse and format back to that text; a row with nullptr must give no Parts
// and the exact error code. 02/29 passes for 2016 and is refused with 1847 for 2015, so the day is
// checked against its month and year. Text left over after the format is used up, as in
// "12/31/2014 10", is an error too.
TEST(DbDates, OracleFormats) {
  const struct {
    const char* Text;
    const char* Format;
    const char* Iso;  // nullptr: refused
    int Code;
  } cases[] = {
      {"12/31/2014", "mm/dd/yyyy", "2014-12-31T00:00:00", 0},
      {"1/5/2015", "mm/dd/yyyy", "2015-01-05T00:00:00", 0},
      {"12/31/2014 23:59:07", "mm/dd/yyyy HH24:MI:SS", "2014-12-31T23:59:07", 0},
      {"02/29/2016", "MM/DD/YYYY", "2016-02-29T00:00:00", 0},
      {"02/29/2015", "mm/dd/yyyy", nullptr, 1847},
      {"13/01/2015", "mm/dd/yyyy", nullptr, 1843},
      {"12/31/2014 24:00:00", "mm/dd/yyyy HH24:MI:SS", nullptr, 1850},
      {"12/31/2014 23:60:00", "mm/dd/yyyy HH24:MI:SS", nullptr, 1851},
      {"abc", "mm/dd/yyyy", nullptr, 1861},
      {"", "mm/dd/yyyy", nullptr, 1861},
      {"12/31/2014 10", "mm/dd/yyyy", nullptr, 1830},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " / " + c.Format);
    const TDbDateParseResult result = ParseOracleDate(c.Text, c.Format);
    if (c.Iso) {
      // ASSERT leaves the test here, because the next line dereferences Parts.
      ASSERT_TRUE(result.Parts.has_value()) << result.ErrorText;
      EXPECT_EQ(FormatIsoDate(*result.Parts), c.Iso);
    } else {
      EXPECT_FALSE(result.Parts.has_value());
      EXPECT_EQ(result.ErrorCode, c.Code);
    }
  }
}

// Unlike the Oracle formats, months and days need two digits here. Missing seconds read as 00, and
// a fraction is cut off: 12.345 becomes 12.
TEST(DbDates, IsoTexts) {
  const struct {
    const char* Text;
    const char* Iso;
  } cases[] = {
      {"2015-01-31", "2015-01-31T00:00:00"},
      {"2015-01-31T10:11:12", "2015-01-31T10:11:12"},
      {"2015-01-31 10:11", "2015-01-31T10:11:00"},
      {"2015-01-31T10:11:12.345", "2015-01-31T10:11:12"},
      {"2015-02-30", nullptr},
      {"2015-1-31", nullptr},
      {"2015-01-31X", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const auto parts = ParseIsoDate(c.Text);
    if (c.Iso) {
      ASSERT_TRUE(parts.has_value());
      EXPECT_EQ(FormatIsoDate(*parts), c.Iso);
    } else {
      EXPECT_FALSE(parts.has_value());
    }
  }
}

// A value counts days from 1899-12-30, its fraction being the time of day: .75 is 18:00. The
// fraction runs forward for negative values as well, so -1.25 is 06:00 on the day before. The last
// row lies a quarter second before midnight and must round up into the next day.
TEST(DbDates, DateTimeValues) {
  const struct {
    double Value;
    const char* Iso;
  } cases[] = {
      {0.0, "1899-12-30T00:00:00"},
      {42005.75, "2015-01-01T18:00:00"},
      {-1.25, "1899-12-29T06:00:00"},
      {2.0 - 1.0 / 86400 / 4, "1900-01-01T00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(IsoFromDateTime(c.Value).value_or("none"), c.Iso);
  }
  EXPECT_FALSE(IsoFromDateTime(1e12).has_value());
}

}  // namespace
