/*
 * Pins how variants become text and how field text becomes variants. VariantToText relies on the
 * number and date formats that the FloatToText and ISODateTime tests check on their own. Parsing
 * is strict in some places and lenient in others: numeric fields raise EConvertError on bad text,
 * whereas a date field falls back to the integer 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/uKwExcept.h"
#include "common/uKwVariantUtils.h"

namespace {
// Midnight of that day, a whole number, so the tests can add EncodeTime fractions to it.
const TDateTime k20160504 = EncodeDate(2016, 5, 4);
}

TEST(VariantToText, ByKind) {
  struct TCase {
    TVariant Value;
    const char* Expected;
  };
  // The integer kinds do not behave alike: int8, int32, int64 and uint8 print their value, while
  // int16 and the wider unsigned kinds give "(variant)". Currency counts ten-thousandths, so
  // 123450 prints as 12.345. A TVarDate prints with a closing Z, but a short date read from Ansi
  // or Ole text prints without it.
  const TCase cases[] = {
      {TVarEmpty{}, ""},
      {TVarNull{}, ""},
      {std::int8_t{-5}, "-5"},
      {std::int32_t{42}, "42"},
      {std::int64_t{-9000000000}, "-9000000000"},
      {std::uint8_t{200}, "200"},
      {std::int16_t{42}, "(variant)"},
      {std::uint16_t{42}, "(variant)"},
      {std::uint32_t{42}, "(variant)"},
      {std::uint64_t{42}, "(variant)"},
      {TVarOther{TVarOtherKind::Decimal}, "(variant)"},
      {TVarOther{TVarOtherKind::Dispatch}, "(variant)"},
      {1.5, "1.5"},
      {2.5f, "2.5"},
      {TVarCurrency{123450}, "12.345"},
      {TVarDate{0}, ""},
      {TVarDate{k20160504}, "2016-05-04T00:00:00Z"},
      {TVarDate{k20160504 + EncodeTime(9, 30, 15, 0)}, "2016-05-04T09:30:15Z"},
      {TVarDate{1e9}, "1000000000"},  // no calendar date
      {true, "TRUE"},
      {false, "FALSE"},
      {std::string("05/04/2016"), "05/04/2016"},  // native text stays as it is
      {TVarAnsiString{"05/04/2016"}, "2016-05-04T00:00:00"},
      {TVarOleString{"05/04/16"}, "2016-05-04T00:00:00"},
      {TVarAnsiString{"13/04/2016"}, "13/04/2016"},  // unreadable: unchanged
      {TVarAnsiString{"2016/05/04"}, "2016/05/04"},  // date-like, but not the short date format
      {TVarAnsiString{"04-MAY-16"}, "04-MAY-16"},
      {TVarAnsiString{"05/04/2016 "}, "05/04/2016 "},  // 11 characters: not date-like
      {TVarAnsiString{"Grüße"}, "Grüße"},
  };
  for (const auto& c : cases) {
    // Several rows expect the same text, so the index of the held alternative helps to tell them
    // apart.
    SCOPED_TRACE(std::string("kind ") + std::to_string(c.Value.index()) + ": " + c.Expected);
    EXPECT_EQ(VariantToText(c.Value), c.Expected);
  }
}

TEST(FloatToText, GeneralFormat) {
  struct TCase {
    double Value;
    const char* Expected;
  };
  // Numbers carry at most 15 significant digits: 2/3 ends in a rounded 7, and 999999999999999.9
  // rounds up to a sixteenth digit and so switches to 1E15. At the small end 0.0001 is still
  // written out, while 0.00001 becomes 1E-5. Negative zero loses its sign.
  const TCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-2.75, "-2.75"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {999999999999999.9, "1E15"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.25e-7, "-1.25E-7"},
      {100, "100"},
      {12.5, "12.5"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(FloatToText(c.Value), c.Expected);
  }
}

TEST(ISODateTime, Format) {
  EXPECT_EQ(FormatISODateTime(k20160504), "2016-05-04T00:00:00Z");
  // The 999 milliseconds are cut off, not rounded up to second 16.
  EXPECT_EQ(FormatISODateTime(k20160504 + EncodeTime(9, 30, 15, 999)), "2016-05-04T09:30:15Z");
  EXPECT_EQ(FormatISODateTime(k20160504).size(), 20u);
}

TEST(ISODateTime, Parse) {
  struct TCase {
    const char* Text;
    TDateTime Expected;
  };
  // A time is read only from text longer than 16 characters: "2016-05-04T09:30" gives midnight,
  // but one more Z makes it half past nine. Unreadable seconds count as 0, and an offset such as
  // +02:00 does not shift the time.
  const TCase cases[] = {
      {"2016-05-04", k20160504},
      {"2016-05-04T09:30", k20160504},  // 16 characters: midnight
      {"2016-05-04T09:30:15", k20160504 + EncodeTime(9, 30, 15, 0)},
      {"2016-05-04T09:30:15Z", k20160504 + EncodeTime(9, 30, 15, 0)},
      {"2016-05-04T09:30:15.250+02:00", k20160504 + EncodeTime(9, 30, 15, 250)},
      {"2016-05-04T09:30Z", k20160504 + EncodeTime(9, 30, 0, 0)},
      {"2016-05-04T09:30:xx", k20160504 + EncodeTime(9, 30, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseISODateTime(c.Text), c.Expected);
  }
  // Unreadable hours raise, unlike unreadable seconds, and so do seconds that are readable but out
  // of range, such as 60.
  for (const char* bad :
       {"", "2016", "2016-13-04", "2016-02-30", "20x6-05-04", "2016-05-04Txx:30:15",
        "2016-05-04T24:00:00", "2016-05-04T09:30:60", "-016-05-04"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseISODateTime(bad), EConvertError);
  }
}

TEST(FieldTextToVariant, DateType) {
  struct TCase {
    const char* Text;
    TVariant Expected;
  };
  // Empty or impossible dates give an int32 zero instead of an exception, so callers must expect a
  // kind other than TVarDate.
  const TCase cases[] = {
      {"2016-05-04T09:30:15", TVarDate{k20160504 + EncodeTime(9, 30, 15, 0)}},
      {"2016-05-04", TVarDate{k20160504}},
      {"0", std::int32_t{0}},
      {"", std::int32_t{0}},
      {"2016-13-04", std::int32_t{0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FieldTextToVariant(c.Text, kFieldTypeDate), c.Expected);
  }
}

TEST(FieldTextToVariant, OtherTypes) {
  EXPECT_EQ(FieldTextToVariant("42", kFieldTypeInteger), TVariant(std::int32_t{42}));
  EXPECT_EQ(FieldTextToVariant("1.5", kFieldTypeFloat), TVariant(1.5));
  EXPECT_EQ(FieldTextToVariant("abc", kFieldTypeString), TVariant(std::string("abc")));
  // The whole text must be a number: "4x" is not read as 4, and empty text raises here although a
  // date field accepts it.
  EXPECT_THROW(FieldTextToVariant("4x", kFieldTypeInteger), EConvertError);
  EXPECT_THROW(FieldTextToVariant("", kFieldTypeLargeint), EConvertError);
}

TEST(StripSpecialChars, RemovesTheFilterSpecials) {
  EXPECT_EQ(StripSpecialChars("a--b;c"), "abc");
  EXPECT_EQ(StripSpecialChars("x\"y\\z\tq\r\nw"), "xyzqw");
  // Dashes go in pairs. Of three, the first two vanish and the third stays, without a second pass
  // over the result.
  EXPECT_EQ(StripSpecialChars("a---b"), "a-b");
  // Apostrophes and single dashes are kept, so ordinary names and ranges survive.
  EXPECT_EQ(StripSpecialChars("O'Brien 10-20"), "O'Brien 10-20");
}
