#pragma once
// One Oracle session behind the driver contract: a service context from a
// pool or a standalone logon, with an error handle of its own. Internal to
// the Oracle backend (reached through NewOciDriver).
//
// The session settings ("alter session" of the date format and the decimal
// separator) run once per physical session, before its first statement; a
// pooled session is then released with a tag, and sessions that come back
// from the pool with that tag skip them. "set transaction read only" is
// issued before the first statement of each transaction while read-only mode
// is on. After an error that means the session is gone, every call raises
// ORA-03114 without touching the client and the release drops the session.
//
// Threads: one thread at a time (the driver contract).

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/uThreadAnnotations.h"
#include "db/oci/uOciBlocks.h"
#include "db/oci/uOciDriver.h"
#include "db/oci/uOciErrors.h"
#include "db/oci/uOciLoader.h"
#include "db/oci/uOciPools.h"
#include "db/uDbDriver.h"
#include "db/uDbSqlScan.h"

// What a driver shares with its connections (which may outlive it).
class TOciShared {
 public:
  explicit TOciShared(TOciOptions options);

  const TOciOptions& Options() const noexcept { return FOptions; }
  TOciPools& Pools() noexcept { return FPools; }
  TOciBlocks& Blocks() noexcept { return FBlocks; }
  bool IsPooled(const std::string& username) const;
  void Log(int level, const std::string& text) const;

  // The variables of a statement text, scanned once per text.
  std::shared_ptr<const std::vector<TSqlParameter>> Parameters(const std::string& sql)
      EXCLUDES(FLock);

 private:
  const TOciOptions FOptions;
  std::vector<std::string> FPooledUsers;  // lower case; constant
  TOciPools FPools;
  TOciBlocks FBlocks;
  TMutex FLock;
  std::unordered_map<std::string, std::shared_ptr<const std::vector<TSqlParameter>>> FScans
      GUARDED_BY(FLock);
};

class TOciStatement;

class TOciConnection final : public TDbConnection {
 public:
  // Logs on (raises EDatabaseError with the client's error).
  TOciConnection(std::shared_ptr<TOciClient> client, std::shared_ptr<TOciShared> shared,
                 const TDbLogon& logon);
  ~TOciConnection() override;

  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override;
  void SetReadOnly(bool readOnly) override;
  void Commit() override;
  void Rollback() override;
  bool Ping() noexcept override;
  // The client's release, and the server's release and character set from
  // product_component_version and nls_database_parameters (empty when the
  // account may not read them).
  TDbServerFacts ServerFacts() override;

  // For the statements of this connection.
  const TOciCalls& Api() const noexcept { return FClient->Api(); }
  oci::OCISvcCtx* Service() const noexcept { return FService; }
  oci::OCIError* Error() const noexcept { return FError; }
  TOciShared& Shared() const noexcept { return *FShared; }
  const std::shared_ptr<TOciShared>& SharedPointer() const noexcept { return FShared; }
  // Raises ORA-03114 once the session is gone.
  void CheckAlive() const;
  // Raises the error of a failed call (status not success); marks the
  // session gone when the error says so.
  [[noreturn]] void Fail(oci::sword status, const char* call);
  void Check(oci::sword status, const char* call) {
    if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) Fail(status, call);
  }
  // The error of a failed call as Fail would raise it, without raising.
  TOciFailure Failure(oci::sword status, const char* call);
  // Before a statement runs: the session settings, read-only mode.
  void BeforeExecute();
  // A statement that may have changed data ran (or failed) in the transaction.
  void NoteTransaction() noexcept { FTransactionOpen = true; }
  // A statement ran on the session (a session that served one is not
  // replaced: its work would be lost).
  void NoteUsed() noexcept { FUsed = true; }
  // Whether a statement that failed with failure may run again on another
  // pooled session: the session is gone, and nothing ran on it since it
  // was taken from the pool (no other statement is open on it).
  bool MayReplaceSession(const TOciFailure& failure) const noexcept;
  // Drops the dead session and takes another from the pool (raises
  // EDatabaseError when none can be had: the connection stays gone).
  void ReplaceSession(const TOciFailure& failure);
  void Forget(TOciStatement* statement) noexcept { FLive.erase(statement); }

 private:
  void LogOn(const TDbLogon& logon);
  // The call timeout on the service context (clients 18.1+).
  void SetCallTimeout();
  void RunStatement(const std::string& sql);
  void EndTransaction(bool commit);
  bool ServerConnected() noexcept;
  // Whether the session has a transaction open (asked of the session).
  bool TransactionInProgress() noexcept;
  // OCISessionGet from the pool, with the checkout ping of a session idle
  // for longer than the configured time (uOciPools.h); afterLoss: of every
  // reused session.
  oci::sword TakePooledSession(oci::boolean& found, bool afterLoss = false);
  // The OCI session handle of the service context (null when unknown).
  void* SessionHandle() noexcept;

  std::shared_ptr<TOciClient> FClient;
  std::shared_ptr<TOciShared> FShared;
  std::shared_ptr<TOciPool> FPool;  // null: standalone session
  oci::OCIError* FError = nullptr;
  oci::OCIAuthInfo* FAuth = nullptr;
  oci::OCISvcCtx* FService = nullptr;
  void* FSession = nullptr;  // OCI_ATTR_SESSION of a pooled FService
  std::unordered_set<TOciStatement*> FLive;
  bool FDead = false;
  bool FSettingsMade = false;  // the session settings are in force
  bool FRetag = false;         // release with the settings' tag
  bool FTransactionOpen = false;
  bool FUsed = false;  // a statement ran, or a commit or roll back, since the session was taken
  bool FReadOnly = false;
  bool FReadOnlyIssued = false;  // "set transaction read only" is in force
};

// The tag of a pooled session whose settings are made.
inline constexpr const char* kOciSettingsTag = "VORAND_NLS=1";
