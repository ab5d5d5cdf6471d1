#pragma once
// The backends the database contract suite runs over, and a scratch
// directory per test. Each backend case prepares a fresh database with one
// account and names the service a session logs on to.

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/uDbEnvironment.h"

inline constexpr const char* kTestUser = "tester";
inline constexpr const char* kTestPassword = "s3cret-Pass";

// A directory under the system's temporary folder, removed with the object.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// A prepared database of one backend.
struct TTestDatabase {
  std::unique_ptr<TDbEnvironment> Environment;
  std::string Service;
  // The account the suites log on with.
  std::string User = kTestUser;
  std::string Password = kTestPassword;
  std::unique_ptr<TScratchDir> Dir;
  // Checks, once the environment is gone, that the backend left nothing
  // behind (the double's live handles and sessions). May be empty.
  std::function<void()> VerifyClean;
};

// Destroys the database's environment, then runs its VerifyClean.
void EndTestDatabase(TTestDatabase& db);

// Where a backend's answers differ from the embedded backend's: the
// contract cases compare with these.
struct TBackendExpectations {
  int ReadOnlyWriteCode = 16000;     // Oracle: ORA-01456
  std::string QuarterText = "0.25";  // to_char(0.25); Oracle writes ".25"
  int SemicolonCode = 933;           // "select 1 from dual; delete ..."
  int EmptyTextCode = 900;           // ""
  int EmptySelectListCode = 900;  // "select from customer cust " (Oracle 19c/21c: 936, 23ai: 3049)
  // Whether a text written as '' reads back as NULL: Oracle stores a text
  // of length zero as NULL; the embedded database keeps the empty text.
  bool EmptyTextIsNull = false;
  // Whether a refused logon's text is exactly "invalid username/password;
  // logon denied" (Oracle's text differs between releases: only the code is
  // compared there).
  bool ExactRefusalText = true;
};

struct TTestBackend {
  std::string Name;
  // Makes an empty database with the account kTestUser / kTestPassword.
  std::function<TTestDatabase()> Make;
  TBackendExpectations Expect;
};

// gtest prints a backend by its name.
inline void PrintTo(const TTestBackend& backend, std::ostream* os) { *os << backend.Name; }

// Every backend the contract suites run over: the embedded one, the Oracle
// backend through the OCI client-library double (pooled, and one logon per
// operation), and a real Oracle database when VORAND_TEST_ORACLE_SERVICE,
// _USER and _PASSWORD name one.
std::vector<TTestBackend> AllTestBackends();

// Why the real Oracle database is not among the backends ("" when it is).
std::string RealOracleSkipReason();

// The embedded backend's case, for the tests of its own features.
TTestDatabase MakeSqliteTestDatabase();
// The Oracle backend over the OCI double's file (poolMax 0: one logon per
// operation; otherwise the test account is pooled).
TTestDatabase MakeOciDoubleTestDatabase(int poolMax);

class TOracleSession;
// Connects session to service as the test account (or as user, password).
void LogonAsTester(TOracleSession& session, const std::string& service,
                   const std::string& password = kTestPassword,
                   const std::string& user = kTestUser);
