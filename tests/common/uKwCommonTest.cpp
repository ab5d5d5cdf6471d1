#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/uBOTypeNames.h"
#include "common/uKwCommon.h"

TEST(JoinPath, PutsExactlyOneSeparatorBetweenParts) {
  struct TCase {
    std::vector<std::string> Parts;
    const char* Expected;
  };
  const TCase cases[] = {
      {{"/data/", "/Logs"}, "/data/Logs"},
      {{"/data", "Logs"}, "/data/Logs"},
      {{"/data/", "Logs/"}, "/data/Logs/"},
      {{"/var/lib", "QuorvelSoftware", "Vorand"}, "/var/lib/QuorvelSoftware/Vorand"},
      {{"", "Logs"}, "/Logs"},
      {{"/data", "//x"}, "/data//x"},  // only one leading separator is dropped
      {{"only"}, "only"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(JoinPath(c.Parts), c.Expected);
  }
  EXPECT_EQ(JoinPath({"/data", "Logs"}), "/data/Logs");
}

TEST(WithTrailingBackslash, AddsTheSeparatorOnlyWhenMissing) {
  EXPECT_EQ(WithTrailingBackslash(""), "");
  EXPECT_EQ(WithTrailingBackslash("/opt/app"), "/opt/app/");
  EXPECT_EQ(WithTrailingBackslash("/opt/app/"), "/opt/app/");
}

TEST(TextHelpers, SmallTransformations) {
  EXPECT_EQ(BoolText(true), "TRUE");
  EXPECT_EQ(BoolText(false), "FALSE");
  EXPECT_EQ(IfThenText(true, "a", "b"), "a");
  EXPECT_EQ(IfThenText(false, "a", "b"), "b");
  const char field[12] = {'G', 'e', 'n', 'u', 'i', 'n', 'e', 'I', 'n', 't', 'e', 'l'};
  EXPECT_EQ(TextFromChars(field, 11), "GenuineInte");
  EXPECT_EQ(TextFromChars("AB\0CD", 5), "AB");
  EXPECT_EQ(TextFromChars(nullptr, 3), "");
  EXPECT_EQ(FindChar("abc=d", '='), 3u);
  EXPECT_EQ(FindChar("abc", 'x'), std::nullopt);
  EXPECT_EQ(FindChar(nullptr, 'x'), std::nullopt);
  EXPECT_EQ(RemoveDoubleQuotes("\"a\"b\""), "ab");
  EXPECT_EQ(UnescapeQuotes(R"(it\'s \"x\" \\)"), R"(it's "x" \\)");
}

TEST(ReplaceTextAll, IgnoresLetterCase) {
  EXPECT_EQ(ReplaceTextAll("Select a FROM b from c", "from", "FROM"), "Select a FROM b FROM c");
  EXPECT_EQ(ReplaceTextAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceTextAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceTextAll("ab", "abc", "x"), "ab");
}

TEST(HexOfBuffer, AppendsUpperCaseDigitPairs) {
  const std::uint8_t bytes[] = {1, 171};
  EXPECT_EQ(HexOfBuffer(bytes, 2), "01AB");
  EXPECT_EQ(HexOfBuffer(bytes, 2, "x="), "x=01AB");
  EXPECT_EQ(HexOfBuffer(std::span<const std::uint8_t>(bytes, 0)), "");
}

TEST(BOTypeName, TableEdges) {
  EXPECT_EQ(BOTypeName(0), "Generic");
  EXPECT_EQ(BOTypeName(5), "Customer");
  EXPECT_EQ(BOTypeName(16), "TOItemAllocation");
  EXPECT_EQ(BOTypeName(21), "TOItemAllocation");
  EXPECT_EQ(BOTypeName(27), "InventoryItem");
  EXPECT_EQ(BOTypeName(50), "Markdown");
  for (int outside : {-1, 51, 200, 201}) EXPECT_EQ(BOTypeName(outside), "Undefined") << outside;
}

TEST(DriveTypeName, Codes) {
  const char* expected[] = {"Unknown", "Unknown", "Floppy", "Fixed",
                            "Network", "CDROM",   "RAM",    "Unknown"};
  for (int code = 0; code < 8; ++code) EXPECT_EQ(DriveTypeName(code), expected[code]) << code;
}

TEST(EnvValue, TrimsAndLimits) {
  setenv("VL_TEST_ENV", "  /srv/data \t", 1);
  EXPECT_EQ(EnvValue("VL_TEST_ENV"), "/srv/data");
  setenv("VL_TEST_ENV", std::string(300, 'x').c_str(), 1);
  EXPECT_EQ(EnvValue("VL_TEST_ENV").size(), 254u);
  unsetenv("VL_TEST_ENV");
  EXPECT_EQ(EnvValue("VL_TEST_ENV"), "");
}

TEST(FindSwitchValue, SeparatorsCaseAndOrder) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Name;
    bool IgnoreCase;
    const char* Expected;
  };
  const TCase cases[] = {
      {{"-loglevel=9"}, "loglevel", true, "9"},
      {{"/LogLevel:9"}, "loglevel", true, "9"},
      {{"-LOGLEVEL=9"}, "loglevel", true, "9"},
      {{"/LOGLEVEL=9"}, "loglevel", false, ""},
      {{"/logmachine:"}, "logmachine", true, ""},
      {{"-a=b:c"}, "a", true, "b:c"},  // the earlier separator wins
      {{"-a:b=c"}, "a", true, "b=c"},
      {{"loglevel=9"}, "loglevel", true, ""},  // no switch character
      {{"+loglevel=9"}, "loglevel", true, ""},
      {{"-console"}, "consol", true, ""},  // no separator: the last character acts as one
      {{"-console"}, "console", true, ""},
      {{"-x=1", "-x=2"}, "x", true, "1"},  // first match wins
      {{"console", "-loglevel:7"}, "loglevel", true, "7"},
      {{"-"}, "", true, ""},
      {{}, "loglevel", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? std::string("(none)") : c.Args.front());
    EXPECT_EQ(FindSwitchValue(c.Args, c.Name, "-/", c.IgnoreCase), c.Expected);
  }
}

TEST(FindSwitchValue, UsesTheProgramsParameters) {
  const char* argv[] = {"/opt/vl/VorandLite", "console", "/loglevel=5"};
  const std::vector<std::string> params = CommandLineParams(3, argv);
  EXPECT_EQ(params.size(), 2u);
  EXPECT_EQ(FindSwitchValue(params, "LogLevel"), "5");
  EXPECT_EQ(FindSwitchValue(CommandLineParams(0, nullptr), "loglevel"), "");
}
