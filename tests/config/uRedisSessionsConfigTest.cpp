// The SESSIONS section and the Redis address it may name.

#include <gtest/gtest.h>

#include "common/uKwExcept.h"
#include "server/config/uRedisAddress.h"
#include "server/config/uVorandConfig.h"

namespace {

TEST(RedisAddress, ParsesEveryForm) {
  struct TCase {
    const char* Text;
    const char* Host;
    int Port;
    int Database;
    const char* User;
    const char* Password;
  };
  const TCase cases[] = {
      {"redis://127.0.0.1", "127.0.0.1", 6379, 0, "", ""},
      {"redis://cache.shop.local:6380/3", "cache.shop.local", 6380, 3, "", ""},
      {"REDIS://host/0", "host", 6379, 0, "", ""},
      {"redis://:s3cret@host:7000", "host", 7000, 0, "", "s3cret"},
      {"redis://vorand:s3cret@host/2", "host", 6379, 2, "vorand", "s3cret"},
      {"redis://vorand:a%3Ab%40c%2Fd@host", "host", 6379, 0, "vorand", "a:b@c/d"},
      {"redis://u:p@ss@host", "host", 6379, 0, "u", "p@ss"},
      {"redis://[::1]:6390/1", "::1", 6390, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const auto address = ParseRedisAddress(c.Text);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->Host, c.Host);
    EXPECT_EQ(address->Port, c.Port);
    EXPECT_EQ(address->Database, c.Database);
    EXPECT_EQ(address->User, c.User);
    EXPECT_EQ(address->Password, c.Password);
  }
}

TEST(RedisAddress, RefusesWhatIsNotAnAddress) {
  for (const char* text : {"",
                           "memory",
                           "redis:/host",
                           "redis://",
                           "redis://:6379",
                           "redis://host:",
                           "redis://host:0",
                           "redis://host:65536",
                           "redis://host:63x",
                           "redis://host/",
                           "redis://host/x",
                           "redis://host/1/2",
                           "redis://host/1?timeout=1",
                           "redis://user@host",
                           "redis://u:@host",
                           "redis://u:%zz@host",
                           "redis://u:%4@host",
                           "redis://ho st",
                           "redis://[::1",
                           "redis://[::1]x",
                           "rediss://host",
                           "http://host"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseRedisAddress(text));
  }
}

TVorandSettings Read(const std::string& sessions) {
  return ReadConfigText("<CONFIG><FORMAT/>" + sessions + "</CONFIG>", TVorandSettings{}, "test",
                        TConfigReadOptions{});
}

TEST(RedisSessionsConfig, DefaultsToMemoryWithoutExpiry) {
  for (const char* text : {"", "<SESSIONS/>", "<sessions Store=\"Memory\"/>"}) {
    SCOPED_TRACE(text);
    const TVorandSettings s = Read(text);
    EXPECT_EQ(s.Sessions.Store, "memory");
    EXPECT_FALSE(s.Sessions.UsesRedis());
    EXPECT_EQ(s.Sessions.IdleMinutes, 0);
  }
}

TEST(RedisSessionsConfig, ReadsARedisStoreAndAnIdleTime) {
  const TVorandSettings s =
      Read("<SESSIONS Store=\"redis://:pw@127.0.0.1:6379/0\" IdleMinutes=\"30\"/>");
  EXPECT_TRUE(s.Sessions.UsesRedis());
  EXPECT_EQ(s.Sessions.Store, "redis://:pw@127.0.0.1:6379/0");
  EXPECT_EQ(s.Sessions.IdleMinutes, 30);
}

// Bad values stop the start (the reader raises) and are problems of the
// check; the address is never quoted, it may hold a password.
TEST(RedisSessionsConfig, BadValuesStopTheStartWithoutQuotingTheAddress) {
  struct TCase {
    const char* Section;
    const char* Message;
  };
  const TCase cases[] = {
      {"<SESSIONS Store=\"redis://:Pa55word@host:99999\"/>", "Invalid Store value in SESSIONS"},
      {"<SESSIONS Store=\"disk\"/>", "Invalid Store value in SESSIONS"},
      {"<SESSIONS Store=\"\"/>", "Invalid Store value in SESSIONS"},
      {"<SESSIONS IdleMinutes=\"-1\"/>", "Invalid IdleMinutes value in SESSIONS: \"-1\""},
      {"<SESSIONS IdleMinutes=\"525601\"/>", "Invalid IdleMinutes value in SESSIONS"},
      {"<SESSIONS IdleMinutes=\"ten\"/>", "Invalid integer value found in IdleMinutes: \"ten\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Section);
    try {
      Read(c.Section);
      ADD_FAILURE() << "no error";
    } catch (const EVorandConfigError& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find("Pa55word"), std::string::npos) << e.Message();
    }
    const TConfigCheck check =
        CheckConfigText(std::string("<CONFIG><FORMAT/>") + c.Section + "</CONFIG>");
    ASSERT_EQ(check.Problems.size(), 1u);
    EXPECT_NE(check.Problems[0].find(c.Message), std::string::npos) << check.Problems[0];
    EXPECT_EQ(check.Problems[0].find("Pa55word"), std::string::npos) << check.Problems[0];
  }
}

}  // namespace
