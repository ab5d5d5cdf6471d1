#include "db/uDbTestBackends.h"

#include <atomic>
#include <random>

#include <unistd.h>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/uOracleSession.h"

TScratchDir::TScratchDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  FPath = std::filesystem::temp_directory_path() /
          ("vl-db-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(random()));
  std::filesystem::create_directories(FPath);
}

TScratchDir::~TScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

TTestDatabase MakeSqliteTestDatabase() {
  TTestDatabase db;
  db.Dir = std::make_unique<TScratchDir>();
  db.Environment = std::make_unique<TDbEnvironment>();
  db.Environment->SetDataDir(db.Dir->Path().string());
  db.Service = "contract.db";
  const std::string path = (db.Dir->Path() / db.Service).string();
  CreateSqliteDatabase(path);
  TSqliteAccounts accounts(path);
  accounts.CreateAccount(kTestUser, kTestPassword, kMinimumPasswordIterations);
  return db;
}

std::vector<TTestBackend> AllTestBackends() { return {{"sqlite", MakeSqliteTestDatabase}}; }

void LogonAsTester(TOracleSession& session, const std::string& service,
                   const std::string& password, const std::string& user) {
  session.SetLogonDatabase(service);
  session.SetLogonUsername(user);
  session.SetLogonPassword(password);
  session.SetConnected(true);
}
