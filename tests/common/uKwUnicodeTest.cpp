#include "common/uKwUnicode.h"

#include <gtest/gtest.h>

#include <string>

#include "support/uUnicodeNames.h"

TEST(UnicodeUpper, MapsEveryCharacterToItsSingleUpperCase) {
  for (const auto& c : kUnicodeNames) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(UnicodeUpper(c.Text), c.Upper);
    EXPECT_EQ(UnicodeUpper(c.Upper), c.Upper);  // upper case of upper case changes nothing
  }
}

TEST(UnicodeUpper, AsciiTextAndItsEdges) {
  const struct {
    std::string Text, Upper;
  } cases[] = {
      {"", ""},
      {"john smith", "JOHN SMITH"},
      {"a-z_@[`{~", "A-Z_@[`{~"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},  // a NUL is a character like any other
      {"abcdefghijklmnopqrstuvwxyz0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
      // a non-ASCII character after the first eight bytes, and in the tail
      {"abcdefghé", "ABCDEFGHÉ"},
      {"abcdefghijklmnoé", "ABCDEFGHIJKLMNOÉ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(UnicodeUpper(c.Text), c.Upper);
  }
}

TEST(UnicodeUpper, AppendsAfterWhatIsThere) {
  std::string out = "x=";
  AppendUnicodeUpper(out, "josé");
  AppendUnicodeUpper(out, ";ok");
  EXPECT_EQ(out, "x=JOSÉ;OK");
}

TEST(UnicodeUpper, TellsAsciiText) {
  EXPECT_TRUE(IsAsciiText(""));
  EXPECT_TRUE(IsAsciiText("plain text, longer than eight bytes\x7f"));
  EXPECT_FALSE(IsAsciiText("é"));
  EXPECT_FALSE(IsAsciiText("plain text, longer than eight bytes\x80"));
  EXPECT_FALSE(
      IsAsciiText("\xff"
                  "abcdefgh"));
  EXPECT_GE(UnicodeCaseVersion(), 1000);  // Unicode 10.0 or later
}
