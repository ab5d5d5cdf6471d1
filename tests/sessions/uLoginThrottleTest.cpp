// The login throttle on a clock the test moves: lockouts per user name and
// per address, their doubling and countdown, what resets them, the window
// of failures, the bounded tables, the log lines and the bound on checks.

#include "server/sessions/uLoginThrottle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One step of a case: a failure, a success, time passing, or what
// RetryAfter must say.
struct TStep {
  enum TKind { Fail, Succeed, Wait, Expect } Kind;
  const char* User = "";
  const char* Address = "";
  int Seconds = 0;  // Wait: how long; Expect: RetryAfter
};

TStep Fail(const char* user, const char* address) { return {TStep::Fail, user, address}; }
TStep Succeed(const char* user) { return {TStep::Succeed, user, ""}; }
TStep Wait(int seconds) { return {TStep::Wait, "", "", seconds}; }
TStep Expect(const char* user, const char* address, int seconds) {
  return {TStep::Expect, user, address, seconds};
}

struct TThrottleCase {
  const char* Name;
  std::vector<TStep> Steps;
  std::size_t MaxEntries = 10000;
};

// n failures of user from address.
void Repeat(std::vector<TStep>& steps, int n, const char* user, const char* address) {
  for (int i = 0; i < n; ++i) steps.push_back(Fail(user, address));
}

std::vector<TStep> Steps(std::initializer_list<std::vector<TStep>> parts) {
  std::vector<TStep> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<TStep> Failures(int n, const char* user, const char* address) {
  std::vector<TStep> steps;
  Repeat(steps, n, user, address);
  return steps;
}

// Five failures of alice, each from another address.
std::vector<TStep> AliceFromFiveAddresses() {
  return {Fail("alice", "10.0.0.1"), Fail("alice", "10.0.0.2"), Fail("Alice", "10.0.0.3"),
          Fail("ALICE", "10.0.0.4"), Fail("alice", "10.0.0.5")};
}

const std::vector<TThrottleCase>& Cases() {
  static const std::vector<TThrottleCase> cases = {
      {"four failures lock nothing",
       Steps({Failures(4, "alice", "10.0.0.1"), {Expect("alice", "10.0.0.1", 0)}})},
      {"five failures of a name lock it from any address, in any letter case",
       Steps({AliceFromFiveAddresses(),
              {Expect("alice", "10.0.0.9", 60), Expect("aLiCe", "10.0.0.9", 60),
               Expect("bob", "10.0.0.1", 0)}})},
      {"five failures from an address lock it for any name",
       Steps({{Fail("a", "10.0.0.1"), Fail("b", "10.0.0.1"), Fail("c", "10.0.0.1"),
               Fail("d", "10.0.0.1"), Fail("e", "10.0.0.1")},
              {Expect("zed", "10.0.0.1", 60), Expect("zed", "10.0.0.2", 0)}})},
      {"the lockout counts down and ends",
       Steps({Failures(5, "alice", "10.0.0.1"),
              {Wait(1), Expect("alice", "10.0.0.1", 59), Wait(44), Expect("alice", "10.0.0.1", 15),
               Wait(15), Expect("alice", "10.0.0.1", 0)}})},
      {"each further lockout doubles, up to fifteen minutes",
       Steps({Failures(5, "alice", "10.0.0.1"),
              {Wait(60)},
              Failures(5, "alice", "10.0.0.1"),
              {Expect("alice", "10.0.0.1", 120), Wait(120)},
              Failures(5, "alice", "10.0.0.1"),
              {Expect("alice", "10.0.0.1", 240), Wait(240)},
              Failures(5, "alice", "10.0.0.1"),
              {Expect("alice", "10.0.0.1", 480), Wait(480)},
              Failures(5, "alice", "10.0.0.1"),
              {Expect("alice", "10.0.0.1", 900), Wait(900)},
              Failures(5, "alice", "10.0.0.1"),
              {Expect("alice", "10.0.0.1", 900)}})},
      {"failures while locked do not lengthen the lockout",
       Steps({Failures(5, "alice", "10.0.0.1"),
              Failures(10, "alice", "10.0.0.1"),
              {Expect("alice", "10.0.0.1", 60), Wait(60), Expect("alice", "10.0.0.1", 0)}})},
      {"a success clears the name's count",
       Steps({Failures(4, "alice", "10.0.0.1"),
              {Succeed("ALICE")},
              {Fail("alice", "10.0.0.2"), Expect("alice", "10.0.0.3", 0)}})},
      {"a success clears the name's doubling", Steps({AliceFromFiveAddresses(),
                                                      {Wait(60), Succeed("alice")},
                                                      AliceFromFiveAddresses(),
                                                      {Expect("alice", "10.0.0.9", 60)}})},
      {"a success does not clear the address's count",
       Steps({Failures(4, "alice", "10.0.0.1"),
              {Succeed("alice"), Fail("bob", "10.0.0.1"), Expect("carol", "10.0.0.1", 60)}})},
      {"failures a window apart do not add up", Steps({Failures(4, "alice", "10.0.0.1"),
                                                       {Wait(60)},
                                                       Failures(4, "alice", "10.0.0.1"),
                                                       {Expect("alice", "10.0.0.1", 0)}})},
      {"a long quiet time forgets the doubling", Steps({Failures(5, "alice", "10.0.0.1"),
                                                        {Wait(60 + 900)},
                                                        Failures(5, "alice", "10.0.0.1"),
                                                        {Expect("alice", "10.0.0.1", 60)}})},
      {"the name touched longest ago is forgotten first",
       Steps({Failures(5, "alice", "10.0.0.1"),
              {Fail("b", "10.0.0.2"), Fail("c", "10.0.0.3"), Expect("alice", "10.0.0.4", 60),
               Fail("d", "10.0.0.5"), Expect("alice", "10.0.0.4", 0)}}),
       3},
  };
  return cases;
}

class LoginThrottleTable : public ::testing::Test {
 protected:
  TLoginThrottleOptions Options(std::size_t maxEntries) {
    TLoginThrottleOptions options;
    options.MaxEntries = maxEntries;
    options.Clock = [this] { return FNow; };
    return options;
  }

  TKwLogger FLogger{"ThrottleTest", false};
  std::chrono::steady_clock::time_point FNow = std::chrono::steady_clock::time_point{} + 1000h;
};

TEST_F(LoginThrottleTable, Cases) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TLoginThrottle throttle(FLogger, Options(c.MaxEntries));
    int step = 0;
    for (const auto& s : c.Steps) {
      ++step;
      switch (s.Kind) {
        case TStep::Fail:
          throttle.Failed(s.User, s.Address);
          break;
        case TStep::Succeed:
          throttle.Succeeded(s.User);
          break;
        case TStep::Wait:
          FNow += std::chrono::seconds(s.Seconds);
          break;
        case TStep::Expect:
          EXPECT_EQ(throttle.RetryAfter(s.User, s.Address), s.Seconds)
              << "step " << step << ": " << s.User << " from " << s.Address;
          break;
      }
    }
    EXPECT_LE(throttle.NameCount(), c.MaxEntries);
    EXPECT_LE(throttle.AddressCount(), c.MaxEntries);
  }
}

TEST_F(LoginThrottleTable, TablesStayBounded) {
  TLoginThrottle throttle(FLogger, Options(100));
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    throttle.Failed("user" + n, "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
  }
  EXPECT_EQ(throttle.NameCount(), 100u);
  EXPECT_EQ(throttle.AddressCount(), 100u);
}

// Lockouts are logged at level 0, ten lines a minute at most; the next line
// after the minute says how many were left out. The user name appears cut
// short, and no line holds anything but what the lockout needs.
TEST_F(LoginThrottleTable, LockoutsAreLoggedTenLinesAMinute) {
  auto sink = std::make_shared<TMemoryLogSink>();
  FLogger.StartLogging(sink);
  FLogger.SetLogLevel(0);
  TLoginThrottle throttle(FLogger, Options(10000));
  // Twelve names locked, each from its own address (so only the names lock).
  for (int n = 0; n < 12; ++n)
    for (int i = 0; i < 5; ++i)
      throttle.Failed("user" + std::to_string(n),
                      "10.1." + std::to_string(n) + "." + std::to_string(i));
  std::vector<std::string> lines = sink->Lines();
  const auto lockoutLines = [&] {
    int count = 0;
    for (const auto& line : sink->Lines())
      if (line.find("Logins locked for 60 s") != std::string::npos) ++count;
    return count;
  };
  EXPECT_EQ(lockoutLines(), 10);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("user name \"user0\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(std::string(kLogError)), std::string::npos) << lines[0];

  FNow += 61s;
  const std::string longName(100, 'x');
  for (int i = 0; i < 5; ++i) throttle.Failed(longName, "10.2.0." + std::to_string(i));
  lines = sink->Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("2 more login lockouts were not logged"),
            std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_NE(lines.back().find(std::string(64, 'x') + "...\""), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().find(std::string(65, 'x')), std::string::npos) << lines.back();
}

// The checks running at once are bounded; a login finds a place when one
// is given back.
TEST(LoginThrottleSlots, ChecksRunningAtOnceAreBounded) {
  TKwLogger logger{"ThrottleTest", false};
  TLoginThrottleOptions options;
  options.MaxChecks = 2;
  options.CheckWait = 0ms;
  TLoginThrottle throttle(logger, options);
  auto first = throttle.AcquireCheckSlot();
  auto second = throttle.AcquireCheckSlot();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(throttle.AcquireCheckSlot());
  second = TLoginThrottle::TCheckSlot();  // given back
  auto third = throttle.AcquireCheckSlot();
  EXPECT_TRUE(third);
  EXPECT_FALSE(throttle.AcquireCheckSlot());
}

}  // namespace
