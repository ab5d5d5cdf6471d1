// The REST listener's limits in the PORTS section: how they are read, their
// defaults, and what stops the start.

#include <gtest/gtest.h>

#include "common/uKwExcept.h"
#include "server/config/uVorandConfig.h"

namespace {

std::string Config(const std::string& attributes) {
  return "<CONFIG><FORMAT/><PORTS RESTServerPort=\"8080\" " + attributes + "/></CONFIG>";
}

TEST(ListenerLimitsConfigTest, PortsLimitsAreReadWithDefaults) {
  struct TCase {
    const char* Attributes;
    int PerAddress;
    std::vector<std::string> Unlimited;
    int BodyTimeoutSec;
    int BodyMinBytesPerSec;
  };
  const std::vector<TCase> cases = {
      {"", 1000, {}, 10, 32768},
      {"MaxConnectionsPerAddress=\"50\"", 50, {}, 10, 32768},
      {"UnlimitedAddresses=\"10.0.0.5\"", 1000, {"10.0.0.5"}, 10, 32768},
      {"UnlimitedAddresses=\" 10.0.0.5 , 10.0.0.6,\"", 1000, {"10.0.0.5", "10.0.0.6"}, 10, 32768},
      {"BodyTimeoutSec=\"30\" BodyMinBytesPerSec=\"1024\"", 1000, {}, 30, 1024},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Attributes);
    const TVorandSettings s = ReadConfigText(Config(c.Attributes), {}, "test", {});
    EXPECT_EQ(s.Ports.MaxConnectionsPerAddress, c.PerAddress);
    EXPECT_EQ(s.Ports.UnlimitedAddresses, c.Unlimited);
    EXPECT_EQ(s.Ports.BodyTimeoutSec, c.BodyTimeoutSec);
    EXPECT_EQ(s.Ports.BodyMinBytesPerSec, c.BodyMinBytesPerSec);
  }
}

TEST(ListenerLimitsConfigTest, BadValuesStopTheStart) {
  const char* const cases[] = {
      "MaxConnectionsPerAddress=\"0\"", "MaxConnectionsPerAddress=\"x\"",  "BodyTimeoutSec=\"0\"",
      "BodyMinBytesPerSec=\"-1\"",      "UnlimitedAddresses=\"lb.local\"",
  };
  for (const char* attributes : cases) {
    SCOPED_TRACE(attributes);
    EXPECT_FALSE(CheckConfigText(Config(attributes)).Ok());
    EXPECT_THROW(ReadConfigText(Config(attributes), {}, "test", {}), EVorandConfigError);
  }
}

}  // namespace
