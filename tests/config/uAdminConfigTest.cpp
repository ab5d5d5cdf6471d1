// The ADMIN section: how it is read, what stops the start, what the check
// reports.

#include <gtest/gtest.h>

#include "common/uKwExcept.h"
#include "server/config/uVorandConfig.h"

namespace {

std::string Config(const std::string& sections) {
  return "<CONFIG><FORMAT/><PORTS RESTServerPort=\"8080\"/>" + sections + "</CONFIG>";
}

TEST(AdminConfigTest, SectionIsReadWithDefaults) {
  struct TCase {
    const char* Section;
    bool Enabled;
    int Port;
    const char* Address;
  };
  const TCase cases[] = {
      {"", false, 9180, "127.0.0.1"},
      {"<ADMIN/>", true, 9180, "127.0.0.1"},
      {"<admin Port=\"9300\"/>", true, 9300, "127.0.0.1"},
      {"<ADMIN Port=\"9181\" Address=\"0.0.0.0\"/>", true, 9181, "0.0.0.0"},
      {"<ADMIN Port=\"\"/>", true, 9180, "127.0.0.1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Section);
    const TVorandSettings s = ReadConfigText(Config(c.Section), {}, "test", {});
    EXPECT_EQ(s.Admin.Enabled, c.Enabled);
    EXPECT_EQ(s.Admin.Port, c.Port);
    EXPECT_EQ(s.Admin.Address, c.Address);
  }
}

TEST(AdminConfigTest, BadValuesStopTheStartAndAreListedByTheCheck) {
  const char* const cases[] = {
      "<ADMIN Port=\"x\"/>",
      "<ADMIN Port=\"0\"/>",
      "<ADMIN Port=\"65536\"/>",
      "<ADMIN Address=\"localhost\"/>",
      "<ADMIN Address=\"127.0.0.1 \"/>",
      "<ADMIN Port=\"8080\"/>",  // the REST port: refused by the check only
  };
  for (const char* section : cases) {
    SCOPED_TRACE(section);
    const TConfigCheck check = CheckConfigText(Config(section));
    EXPECT_FALSE(check.Ok());
    if (std::string(section) != "<ADMIN Port=\"8080\"/>") {
      EXPECT_THROW(ReadConfigText(Config(section), {}, "test", {}), EVorandConfigError);
    }
  }
}

// The origins that may read /openapi.json: none by default, a list
// separated by blanks or commas; anything that is not an origin stops the
// start and is listed by the check.
TEST(AdminConfigTest, CorsOriginsAreReadAndChecked) {
  struct TCase {
    const char* Section;
    std::vector<std::string> Origins;
  };
  const TCase cases[] = {
      {"<ADMIN/>", {}},
      {"<ADMIN CorsOrigins=\"\"/>", {}},
      {"<ADMIN CorsOrigins=\"https://docs.example.com\"/>", {"https://docs.example.com"}},
      {"<ADMIN CorsOrigins=\"https://a.example.com, http://localhost:8081\"/>",
       {"https://a.example.com", "http://localhost:8081"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Section);
    const TVorandSettings s = ReadConfigText(Config(c.Section), {}, "test", {});
    EXPECT_EQ(s.Admin.CorsOrigins, c.Origins);
  }
  for (const char* bad : {"<ADMIN CorsOrigins=\"*\"/>", "<ADMIN CorsOrigins=\"docs.example.com\"/>",
                          "<ADMIN CorsOrigins=\"https://docs.example.com/api\"/>"}) {
    SCOPED_TRACE(bad);
    const TConfigCheck check = CheckConfigText(Config(bad));
    EXPECT_FALSE(check.Ok());
    EXPECT_THROW(ReadConfigText(Config(bad), {}, "test", {}), EVorandConfigError);
  }
}

// The REST port's origins (PORTS CorsOrigins) follow the same rules.
TEST(AdminConfigTest, RestPortCorsOriginsAreReadAndChecked) {
  EXPECT_TRUE(ReadConfigText(Config(""), {}, "test", {}).Ports.CorsOrigins.empty());
  const TVorandSettings s = ReadConfigText(
      "<CONFIG><FORMAT/><PORTS RESTServerPort=\"8080\" CorsOrigins=\"https://pos.example.com\"/>"
      "</CONFIG>",
      {}, "test", {});
  EXPECT_EQ(s.Ports.CorsOrigins, std::vector<std::string>{"https://pos.example.com"});
  const std::string bad = "<CONFIG><FORMAT/><PORTS CorsOrigins=\"pos.example.com\"/></CONFIG>";
  EXPECT_FALSE(CheckConfigText(bad).Ok());
  EXPECT_THROW(ReadConfigText(bad, {}, "test", {}), EVorandConfigError);
}

TEST(AdminConfigTest, CheckNotesANonLoopbackAddress) {
  struct TCase {
    const char* Section;
    bool Noted;
  };
  const TCase cases[] = {
      {"<ADMIN Port=\"9180\" Address=\"0.0.0.0\"/>", true},
      {"<ADMIN Port=\"9180\" Address=\"10.1.2.3\"/>", true},
      {"<ADMIN Port=\"9180\" Address=\"127.0.0.1\"/>", false},
      {"<ADMIN Port=\"9180\"/>", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Section);
    const TConfigCheck check = CheckConfigText(Config(c.Section));
    EXPECT_TRUE(check.Ok());
    bool noted = false;
    for (const std::string& note : check.Notes)
      noted |= note.find("not a loopback address") != std::string::npos;
    EXPECT_EQ(noted, c.Noted);
  }
}

}  // namespace
