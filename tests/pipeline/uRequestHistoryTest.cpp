#include "server/pipeline/uRequestHistory.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestHistory, ColumnsAndWidth) {
  const std::string line = FormatHistoryLine(std::time(nullptr), "GET", "127.0.0.1", "200");
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(line.substr(19, 2), " |");  // the verb replaces the blank after the bar
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(line.substr(21, 4), "GET ");
  EXPECT_EQ(line.substr(43, 10), "127.0.0.1 ");
  EXPECT_EQ(line.substr(65, 4), "200 ");
  EXPECT_EQ(line.find_last_not_of(' '), 67u);
}

TEST(RequestHistory, LongFieldsAreCut) {
  const std::string verb(40, 'V');
  const std::string message(300, 'm');
  const std::string line = FormatHistoryLine(0, verb, "10.0.0.1", message);
  ASSERT_EQ(line.size(), 255u);
  // The verb runs into the address column, which overwrites it.
  EXPECT_EQ(line.substr(21, 22), std::string(22, 'V'));
  EXPECT_EQ(line.substr(43, 8), "10.0.0.1");
  EXPECT_EQ(line.substr(65), std::string(190, 'm'));
}

TEST(RequestHistory, ControlCharactersAreEscaped) {
  const std::string line =
      FormatHistoryLine(0, "GET", "1.2.3.4", "404 - Resource \"a\r\nb\" not found");
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("a\\r\\nb"), std::string::npos);
}

struct TEscapeCase {
  std::string Text;
  std::string Escaped;
};

TEST(RequestHistory, EscapeLogText) {
  const TEscapeCase cases[] = {
      {"plain text", "plain text"},     {"a\nb", "a\\nb"},
      {"a\rb\tc", "a\\rb\\tc"},         {std::string("nul\0x", 5), "nul\\x00x"},
      {"esc\x1b[31m", "esc\\x1B[31m"},  {"del\x7f", "del\\x7F"},
      {"back\\slash", "back\\\\slash"}, {"utf-8 \xc3\xa9", "utf-8 \xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Escaped);
    EXPECT_EQ(EscapeLogText(c.Text), c.Escaped);
  }
}

TEST(RequestHistory, OneLineText) {
  EXPECT_EQ(OneLineText("Invalid Request:\r\nX-Injected: 1"), "Invalid Request:X-Injected: 1");
  EXPECT_EQ(OneLineText("fine"), "fine");
}

}  // namespace
