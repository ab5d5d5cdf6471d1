#pragma once
// The backends the database contract suite runs over, and a scratch
// directory per test. Each backend case prepares a fresh database with one
// account and names the service a session logs on to.

#include <filesystem>
#include <functional>
#include <memory>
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
  std::unique_ptr<TScratchDir> Dir;
};

struct TTestBackend {
  std::string Name;
  // Makes an empty database with the account kTestUser / kTestPassword.
  std::function<TTestDatabase()> Make;
};

// Every backend of this build (the embedded one; the Oracle backend joins
// when a test database is configured for it).
std::vector<TTestBackend> AllTestBackends();

// The embedded backend's case, for the tests of its own features.
TTestDatabase MakeSqliteTestDatabase();

class TOracleSession;
// Connects session to service as the test account (or as user, password).
void LogonAsTester(TOracleSession& session, const std::string& service,
                   const std::string& password = kTestPassword,
                   const std::string& user = kTestUser);
