#include "http/uHttpAddressLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/uHttpConnections.h"

namespace {

using namespace std::chrono_literals;

// A refused address is named in the log once a minute, by the limit's clock.
TEST(HttpAddressLimit, RefusalNoticeOnceAMinuteByItsClock) {
  std::chrono::steady_clock::time_point now{};
  THttpAddressLimitOptions options;
  options.PerAddress = 1;
  options.Clock = [&now] { return now; };
  THttpAddressLimit limit(options);
  ASSERT_EQ(limit.Admit("10.0.0.1").Verdict, THttpAddressLimit::TVerdict::Admitted);

  struct TCase {
    std::chrono::seconds Advance;
    bool Notice;
  };
  const TCase cases[] = {{0s, true}, {1s, false}, {58s, false}, {1s, true}, {30s, false}};
  for (const TCase& c : cases) {
    now += c.Advance;
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    const THttpAddressLimit::TAdmission refused = limit.Admit("10.0.0.1");
    EXPECT_EQ(refused.Verdict, THttpAddressLimit::TVerdict::AddressFull);
    EXPECT_EQ(refused.Notice, c.Notice);
  }
}

// The listener's own notices are passed on once a minute by the listener's
// clock; the ones in between are counted into the next.
TEST(HttpServerContext, NoticesOnceAMinuteByTheListenersClock) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::vector<std::string> notices;
  THttpListenerOptions options;
  options.WorkerCount = 1;
  options.Notice = [&notices](std::string_view text) { notices.emplace_back(text); };
  options.NoticeClock = [&now] { return now; };
  THttpServerContext context(options, [](const THttpRequestFacts&, THttpAnswer&) {});
  context.ThrottledNotice("full");
  now += 30s;
  context.ThrottledNotice("full");
  context.ThrottledNotice("full");
  EXPECT_EQ(notices, std::vector<std::string>{"full"});
  now += 31s;
  context.ThrottledNotice("full");
  EXPECT_EQ(notices, (std::vector<std::string>{"full", "full (2 more since the last notice)"}));
}

}  // namespace
