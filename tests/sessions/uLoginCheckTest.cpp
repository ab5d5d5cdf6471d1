#include "server/sessions/uLoginCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "config/uConfigTestUtils.h"

namespace {

// Database answers for ComparePassword.
class TFakeChecks : public TVorandAccountChecks {
 public:
  bool LogonResult = true;
  bool LogonRaises = false;
  std::optional<TVorandEmployeeRecord> Employee;
  bool EmployeeRaises = false;
  int EmployeeCalls = 0;
  std::string SeenPassword;

  bool Logon(const std::string&, const std::string& password) override {
    SeenPassword = password;
    if (LogonRaises) throw std::runtime_error("ORA-12541: no listener");
    return LogonResult;
  }
  std::optional<TVorandEmployeeRecord> FindEmployee(const std::string&) override {
    ++EmployeeCalls;
    if (EmployeeRaises) throw std::runtime_error("reporting account refused");
    return Employee;
  }
};

class TComparePassword : public ::testing::Test {
 protected:
  void SetUp() override {
    FUser.Username = "anna";
    FUser.Active = true;
  }

  std::shared_ptr<TCrypt> FCrypt =
      std::make_shared<TCrypt>(configtest::kTestPasswordKey, configtest::kTestIV);
  TKwLogger FLogger{"UsersTest", false};  // not started: lines are dropped
  TFakeChecks FChecks;
  TVorandUser FUser;
};

TEST_F(TComparePassword, LogonAloneDecidesWithoutAnEmployeeRecord) {
  EXPECT_TRUE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, FLogger));
  EXPECT_EQ(FChecks.SeenPassword, "pw");
  EXPECT_EQ(FChecks.EmployeeCalls, 1);
  EXPECT_EQ(FUser.EmployeeID, 0);
}

TEST_F(TComparePassword, ActiveEmployeeSetsTheEmployeeID) {
  FChecks.Employee = TVorandEmployeeRecord{"Anna A", 42, true};
  EXPECT_TRUE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, FLogger));
  EXPECT_EQ(FUser.EmployeeID, 42);
  EXPECT_TRUE(FUser.Active);
}

TEST_F(TComparePassword, InactiveEmployeeFails) {
  FChecks.Employee = TVorandEmployeeRecord{"Anna A", 42, false};
  EXPECT_FALSE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, FLogger));
  EXPECT_FALSE(FUser.Active);
}

TEST_F(TComparePassword, RefusedOrFailedLogonIsFalseAndSkipsTheEmployeeCheck) {
  FChecks.LogonResult = false;
  EXPECT_FALSE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, FLogger));
  FChecks.LogonResult = true;
  FChecks.LogonRaises = true;
  EXPECT_FALSE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, FLogger));
  EXPECT_EQ(FChecks.EmployeeCalls, 0);
}

// A failing check refuses the login and says why at level 0 (never with the
// password); a refused logon alone logs nothing.
TEST_F(TComparePassword, FailingChecksRefuseTheLoginAndLogTheCause) {
  struct TCase {
    const char* Title;
    bool LogonResult;
    bool LogonRaises;
    bool EmployeeRaises;
    const char* Cause;  // empty: no line
  };
  const TCase cases[] = {
      {"wrong password", false, false, false, ""},
      {"unreachable database", true, true, false, "ORA-12541: no listener"},
      {"failing reporting account", true, false, true, "reporting account refused"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TKwLogger logger{"UsersTest", false};
    auto sink = std::make_shared<TMemoryLogSink>();
    logger.StartLogging(sink);
    logger.SetLogLevel(0);
    TFakeChecks checks;
    checks.LogonResult = c.LogonResult;
    checks.LogonRaises = c.LogonRaises;
    checks.EmployeeRaises = c.EmployeeRaises;
    checks.Employee = TVorandEmployeeRecord{"Anna A", 42, true};
    EXPECT_FALSE(ComparePassword(FUser, FCrypt.get(), "Secret-Pw-1", "", checks, logger));
    const std::vector<std::string> lines = sink->Lines();
    if (std::string_view(c.Cause).empty()) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string(kLogError)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.Cause), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("Secret-Pw-1"), std::string::npos) << lines[0];
  }
}

std::chrono::steady_clock::time_point gFakeNow;
std::chrono::steady_clock::time_point FakeNow() { return gFakeNow; }

// One line per cause per minute: a database that stays down does not write
// a line per login attempt.
TEST_F(TComparePassword, LoginErrorsAreLoggedOncePerCausePerMinute) {
  TKwLogger logger{"UsersTest", false};
  auto sink = std::make_shared<TMemoryLogSink>();
  logger.StartLogging(sink);
  logger.SetLogLevel(0);
  TLoginErrorLog errors(logger, &FakeNow);
  FChecks.LogonRaises = true;
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, logger, &errors));
  EXPECT_EQ(sink->Lines().size(), 1u);
  FChecks.LogonRaises = false;
  FChecks.EmployeeRaises = true;
  EXPECT_FALSE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, logger, &errors));
  EXPECT_EQ(sink->Lines().size(), 2u);  // another cause
  FChecks.EmployeeRaises = false;
  FChecks.LogonRaises = true;
  gFakeNow += std::chrono::seconds(61);
  EXPECT_FALSE(ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, logger, &errors));
  EXPECT_EQ(sink->Lines().size(), 3u);
}

TEST_F(TComparePassword, NeedsThePasswordCipher) {
  FCrypt.reset();
  try {
    ComparePassword(FUser, FCrypt.get(), "pw", "", FChecks, FLogger);
    FAIL() << "no error";
  } catch (const EKwException& e) {
    EXPECT_NE(e.Message().find("Crypt not initialized"), std::string::npos);
  }
}

}  // namespace
