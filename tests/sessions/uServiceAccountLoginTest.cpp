// A login as the resource or the reporting account is compared with the
// configured password before any database logon: a wrong one is refused
// without reaching the database (where failed logons would lock the account).

#include <gtest/gtest.h>

#include <memory>

#include "config/uConfigTestUtils.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "server/sessions/uDbAccountChecks.h"
#include "support/uFaultInjectingDriver.h"

namespace {

TEST(ServiceAccountLogin, WrongPasswordsOfServiceAccountsNeverReachTheDatabase) {
  configtest::TTempDir dir;
  const std::string path = dir.Path() + "/accounts.db";
  CreateSqliteDatabase(path);
  TSqliteAccounts accounts(path);
  accounts.CreateAccount("custom", "resource-pw", kMinimumPasswordIterations);
  accounts.CreateAccount("reportuser", "report-pw", kMinimumPasswordIterations);
  accounts.CreateAccount("clerk", "clerk-pw", kMinimumPasswordIterations);

  TDbEnvironment environment;
  environment.SetDataDir(dir.Path());
  auto counting = std::make_shared<TFaultInjectingDriver>(NewSqliteDriver());
  environment.SetEmbeddedDriver(counting);
  TVorandDatabase database;
  database.Service = "accounts.db";
  database.Username = "custom";
  database.Password = "resource-pw";
  database.ReportUsername = "reportuser";
  database.ReportPassword = "report-pw";
  TDbAccountChecks checks(environment, database);

  const struct {
    const char* User;
    const char* Password;
    bool Accepted;
    int Logons;  // database logons the login makes
  } cases[] = {
      {"custom", "wrong", false, 0},
      {"CUSTOM", "resource-pw ", false, 0},
      {"custom", "", false, 0},
      {"ReportUser", "resource-pw", false, 0},
      {"reportuser", "report-pwx", false, 0},
      {"custom", "resource-pw", true, 1},
      {"Custom", "resource-pw", true, 1},
      {"reportuser", "report-pw", true, 1},
      {"clerk", "wrong", false, 1},  // other users are checked by the database
      {"clerk", "clerk-pw", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " / " + c.Password);
    const int before = counting->Calls(TFaultPoint::Connect);
    bool accepted = false;
    try {
      accepted = checks.Logon(c.User, c.Password);
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode(), DbErrorCode::kLogonDenied);  // the database's refusal
    }
    EXPECT_EQ(accepted, c.Accepted);
    EXPECT_EQ(counting->Calls(TFaultPoint::Connect) - before, c.Logons);
  }
}

}  // namespace
