#include "db/uDbTestBackends.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include <unistd.h>

#include "db/oci/uOciDriver.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/uDbError.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "support/uOciDouble.h"

TScratchDir::TScratchDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The process id keeps parallel test programs apart, the counter keeps objects of one process
  // apart, and the random number avoids a directory left behind by an earlier process with the
  // same id.
  FPath = std::filesystem::temp_directory_path() /
          ("vl-db-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(random()));
  std::filesystem::create_directories(FPath);
}

TScratchDir::~TScratchDir() {
  // With an error code remove_all reports a file it cannot delete instead of throwing, which in a
  // destructor would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

TTestDatabase MakeSqliteTestDatabase() {
  TTestDatabase db;
  db.Dir = std::make_unique<TScratchDir>();
  db.Environment = std::make_unique<TDbEnvironment>();
  // A bare service name is looked up in this directory, so "contract.db" resolves to the file
  // created below.
  db.Environment->SetDataDir(db.Dir->Path().string());
  db.Service = "contract.db";
  const std::string path = (db.Dir->Path() / db.Service).string();
  CreateSqliteDatabase(path);
  TSqliteAccounts accounts(path);
  accounts.CreateAccount(kTestUser, kTestPassword, kMinimumPasswordIterations);
  return db;
}

// An embedded file behind the OCI double, reached through the Oracle
// backend with the double as its client library. poolMax 0: one logon per
// operation (the login check's way); otherwise the test account is pooled.
TTestDatabase MakeOciDoubleTestDatabase(int poolMax) {
  // Gives every database its own service name, such as CONTRACT812_3, so that no test reaches
  // another one's mapping. The name has no file ending and therefore selects the Oracle backend.
  static std::atomic<int> counter{0};
  TTestDatabase db = MakeSqliteTestDatabase();
  const std::string path = (db.Dir->Path() / db.Service).string();
  const TOciDouble ocidouble;
  db.Service = "CONTRACT" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  ocidouble.MapService(db.Service, path);
  TOciOptions options;
  options.Library = ocidouble.Path();
  options.PoolMax = poolMax;
  options.PooledUsers = {kTestUser};
  db.Environment->SetOracleDriver(NewOciDriver(std::move(options)));
  // Taken before the first logon as a baseline: the final check compares with these counts, so
  // handles that were alive earlier are not blamed on this test.
  const std::int64_t handles = ocidouble.LiveHandles();
  const std::int64_t sessions = ocidouble.LiveSessions();
  // The counts are captured by value because this function has returned by the time the check
  // runs.
  db.VerifyClean = [handles, sessions] {
    const TOciDouble ocidouble;
    EXPECT_EQ(ocidouble.LiveHandles(), handles) << "OCI handles left behind";
    EXPECT_EQ(ocidouble.LiveSessions(), sessions) << "sessions left behind";
    EXPECT_EQ(ocidouble.SessionsInUse(), 0);
    EXPECT_EQ(ocidouble.ReleasedWithOpenTransaction(), 0);
    EXPECT_EQ(ocidouble.ConcurrencyViolations(), 0);
    EXPECT_EQ(ocidouble.Misuses(), 0);
  };
  return db;
}

void EndTestDatabase(TTestDatabase& db) {
  // The environment has to go first. Handles and sessions it still holds, such as pooled ones,
  // would otherwise be counted as left behind.
  db.Environment.reset();
  if (db.VerifyClean) db.VerifyClean();
}

namespace {

TBackendExpectations OciDoubleExpectations() {
  TBackendExpectations expect;
  expect.ReadOnlyWriteCode = 1456;
  expect.QuarterText = ".25";
  expect.EmptyTextCode = 24373;      // the client refuses an empty text at prepare
  expect.EmptySelectListCode = 936;  // a 19c client's answer (the double's default release)
  expect.EmptyTextIsNull = true;
  return expect;
}

// An unset variable reads as "", since a std::string must not be built from a null pointer.
std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Runs sql on session; an error whose code is in ignored is no failure.
void RunIgnoring(TOracleSession& session, const std::string& sql,
                 std::initializer_list<int> ignored) {
  try {
    TOracleQuery query(session);
    query.AddSQL(sql);
    query.Execute();
  } catch (const EDatabaseError& e) {
    for (int code : ignored) {
      if (e.ErrorCode() == code) return;
    }
    // Raises the original exception again, with its code and text intact.
    throw;
  }
}

// A real Oracle database named by VORAND_TEST_ORACLE_SERVICE, _USER and
// _PASSWORD (the client library as the server finds it: VORAND_OCI_LIBRARY
// or libclntsh.so). Before each test the suites' tables are dropped, and the
// package function that the customer inserts call is created over a
// sequence.
TTestDatabase MakeRealOracleTestDatabase() {
  TTestDatabase db;
  db.Dir = std::make_unique<TScratchDir>();
  db.Environment = std::make_unique<TDbEnvironment>();
  db.Environment->SetDataDir(db.Dir->Path().string());
  // The prefix forces the Oracle backend even if the configured name ends in .db.
  db.Service = "oracle:" + EnvironmentText("VORAND_TEST_ORACLE_SERVICE");
  db.User = EnvironmentText("VORAND_TEST_ORACLE_USER");
  db.Password = EnvironmentText("VORAND_TEST_ORACLE_PASSWORD");
  TOciOptions options = TOciOptions::FromEnvironment();
  options.PooledUsers = {db.User};
  db.Environment->SetOracleDriver(NewOciDriver(std::move(options)));
  TOracleSession session(*db.Environment);
  LogonAsTester(session, db.Service, db.Password, db.User);
  for (const char* table : {"cust_t", "row_t", "person", "tag", "person_tag"}) {
    // 942 is Oracle's "table or view does not exist", the normal answer on a first run.
    RunIgnoring(session, std::string("drop table ") + table + " purge", {942});
  }
  // 955 means that the name is already in use. The sequence then stays and counts on from earlier
  // runs, so tests must not expect particular numbers from GetSid.
  RunIgnoring(session, "create sequence vorand_test_sid", {955});
  // The empty list ignores nothing: if the package cannot be created, the error leaves the maker.
  // The specification has to come before the body.
  RunIgnoring(session,
              "create or replace package cms_common as function GetSid return number; end "
              "cms_common;",
              {});
  RunIgnoring(session,
              "create or replace package body cms_common as function GetSid return number is "
              "begin return vorand_test_sid.nextval; end; end cms_common;",
              {});
  return db;
}

TBackendExpectations RealOracleExpectations() {
  // Starts from the double's values, so a change there also changes what is expected of a real
  // database, except for the three fields set below.
  TBackendExpectations expect = OciDoubleExpectations();
  // Codes to be confirmed by the first run against a real database.
  expect.SemicolonCode = 911;
  expect.EmptySelectListCode = 936;
  expect.ExactRefusalText = false;
  return expect;
}

}  // namespace

std::vector<TTestBackend> AllTestBackends() {
  // The makers are only stored here; no database exists until a test calls Make. The empty braces
  // keep the defaults of TBackendExpectations, which are the embedded backend's answers.
  std::vector<TTestBackend> backends = {
      {"sqlite", MakeSqliteTestDatabase, {}},
      {"OciDouble", [] { return MakeOciDoubleTestDatabase(4); }, OciDoubleExpectations()},
      {"OciDoubleNoPool", [] { return MakeOciDoubleTestDatabase(0); }, OciDoubleExpectations()},
  };
  if (RealOracleSkipReason().empty()) {
    backends.push_back({"Oracle", MakeRealOracleTestDatabase, RealOracleExpectations()});
  }
  return backends;
}

std::string RealOracleSkipReason() {
  for (const char* name :
       {"VORAND_TEST_ORACLE_SERVICE", "VORAND_TEST_ORACLE_USER", "VORAND_TEST_ORACLE_PASSWORD"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set. The first one lacking is the one named
    // in the text.
    if (value == nullptr || *value == '\0') {
      return std::string(name) +
             " is not set: the contract suites do not run against a real Oracle database";
    }
  }
  return {};
}

void LogonAsTester(TOracleSession& session, const std::string& service, const std::string& password,
                   const std::string& user) {
  session.SetLogonDatabase(service);
  session.SetLogonUsername(user);
  session.SetLogonPassword(password);
  // Comes last because it logs on with the three values set above. A refused logon raises
  // EDatabaseError to the caller.
  session.SetConnected(true);
}
