// Accounts of embedded database files and the logon against them.

#include <gtest/gtest.h>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleSession.h"

namespace {

class SqliteAccounts : public ::testing::Test {
 protected:
  void SetUp() override { FDb = MakeSqliteTestDatabase(); }
  std::string Path() { return (FDb.Dir->Path() / FDb.Service).string(); }

  // Tries a real logon in a new session. False stands for a refused logon only: any other error
  // code also fails the test, so a broken database cannot pass for a wrong password.
  bool CanLogon(const std::string& user, const std::string& password) {
    TOracleSession session(*FDb.Environment);
    session.SetLogonDatabase(FDb.Service);
    session.SetLogonUsername(user);
    session.SetLogonPassword(password);
    try {
      session.SetConnected(true);
      return true;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode(), DbErrorCode::kLogonDenied);
      return false;
    }
  }

  TTestDatabase FDb;
};

TEST_F(SqliteAccounts, CreateAndList) {
  TSqliteAccounts accounts(Path());
  accounts.CreateAccount("report.user", "pw-1", kMinimumPasswordIterations);
  const auto list = accounts.ListAccounts();
  // ASSERT, because the lines below index the list.
  ASSERT_EQ(list.size(), 2u);
  // Names are kept in upper case and listed by name: REPORT.USER comes before TESTER although it
  // was created later.
  EXPECT_EQ(list[0].UserName, "REPORT.USER");
  EXPECT_EQ(list[1].UserName, "TESTER");
  EXPECT_EQ(list[0].Iterations, kMinimumPasswordIterations);
  // A date and time to the second, like 2015-01-31T10:11:12, has 19 characters.
  EXPECT_EQ(list[0].Created.size(), 19u);
  EXPECT_TRUE(accounts.HasAccount("Report.User"));
  EXPECT_TRUE(CanLogon("report.user", "pw-1"));
  try {
    // Differs from the first name only in letter case, so it is the same account.
    accounts.CreateAccount("REPORT.user", "other", kMinimumPasswordIterations);
    FAIL() << "duplicate accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), DbErrorCode::kUniqueConstraint);
  }
  // The refused duplicate must not have changed the password.
  EXPECT_TRUE(CanLogon("report.user", "pw-1"));
}

// Each row breaks one rule: name empty, with a wrong first or inner character, or too long;
// password empty or too long; too few iterations. These raise EInvalidAccount, unlike a duplicate,
// which is a database error.
TEST_F(SqliteAccounts, InvalidNamesAndPasswords) {
  TSqliteAccounts accounts(Path());
  const struct {
    std::string User, Password;
    int Iterations;
  } cases[] = {
      {"", "pw", kMinimumPasswordIterations},
      {"_x", "pw", kMinimumPasswordIterations},
      {"a b", "pw", kMinimumPasswordIterations},
      {"a'--", "pw", kMinimumPasswordIterations},
      {std::string(129, 'a'), "pw", kMinimumPasswordIterations},
      {"ok", "", kMinimumPasswordIterations},
      {"ok", std::string(1025, 'p'), kMinimumPasswordIterations},
      {"ok", "pw", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User.substr(0, 10) + " / " + c.Password.substr(0, 10));
    EXPECT_THROW(accounts.CreateAccount(c.User, c.Password, c.Iterations), EInvalidAccount);
  }
  // Only the account made by SetUp is left, so no refused call stored anything.
  EXPECT_EQ(accounts.ListAccounts().size(), 1u);
}

TEST_F(SqliteAccounts, NewPasswordReplacesTheRememberedOne) {
  EXPECT_TRUE(CanLogon(kTestUser, kTestPassword));  // now remembered
  // The change goes through a separate object, not through the environment that has just accepted
  // the old password. That earlier success must not let the old password in again.
  TSqliteAccounts(Path()).SetPassword(kTestUser, "changed", kMinimumPasswordIterations);
  EXPECT_FALSE(CanLogon(kTestUser, kTestPassword));
  EXPECT_TRUE(CanLogon(kTestUser, "changed"));
}

TEST_F(SqliteAccounts, RemovedAccountCannotLogOn) {
  EXPECT_TRUE(CanLogon(kTestUser, kTestPassword));
  TSqliteAccounts accounts(Path());
  accounts.RemoveAccount(kTestUser);
  EXPECT_FALSE(CanLogon(kTestUser, kTestPassword));
  // Removing or changing an account that does not exist is an error, not a silent success.
  EXPECT_THROW(accounts.RemoveAccount(kTestUser), EInvalidAccount);
  EXPECT_THROW(accounts.SetPassword(kTestUser, "x", kMinimumPasswordIterations), EInvalidAccount);
}

TEST_F(SqliteAccounts, DatabaseFilesAreNeverOverwrittenOrInvented) {
  EXPECT_THROW(CreateSqliteDatabase(Path()), EDatabaseError);
  // The account still works, so the refused creation left the existing file as it was.
  EXPECT_TRUE(CanLogon(kTestUser, kTestPassword));
  EXPECT_THROW(TSqliteAccounts((FDb.Dir->Path() / "none.db").string()), EDatabaseError);
  // SQLite can create a missing file on opening; here a mistyped path must not leave an empty
  // database behind.
  EXPECT_FALSE(std::filesystem::exists(FDb.Dir->Path() / "none.db"));
}

}  // namespace
