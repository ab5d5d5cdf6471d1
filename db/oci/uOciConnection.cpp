#include "db/oci/uOciConnection.h"

#include <algorithm>
#include <cctype>

#include "db/oci/uOciStatement.h"
#include "db/uDbError.h"

namespace {

constexpr const char* kSessionSettings =
    "alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD\"T\"HH24:MI:SS' "
    "NLS_NUMERIC_CHARACTERS = '.,'";

oci::OraText* Text(const std::string& text) {
  return reinterpret_cast<oci::OraText*>(const_cast<char*>(text.data()));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

[[noreturn]] void RaiseNotConnected() {
  throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to ORACLE");
}

}  // namespace

// ---- shared state ----

TOciShared::TOciShared(TOciOptions options)
    : FOptions(std::move(options)),
      FPools(FOptions.PoolMax, FOptions.CallTimeoutMs, FOptions.PingIdleSeconds, FOptions.Clock) {
  for (const std::string& user : FOptions.PooledUsers) FPooledUsers.push_back(Lower(user));
}

bool TOciShared::IsPooled(const std::string& username) const {
  if (FOptions.PoolMax <= 0) return false;
  const std::string user = Lower(username);
  return std::find(FPooledUsers.begin(), FPooledUsers.end(), user) != FPooledUsers.end();
}

void TOciShared::Log(int level, const std::string& text) const {
  if (FOptions.Log) FOptions.Log(level, text);
}

std::shared_ptr<const std::vector<TSqlParameter>> TOciShared::Parameters(const std::string& sql) {
  {
    TMutexLock lock(FLock);
    auto it = FScans.find(sql);
    if (it != FScans.end()) return it->second;
  }
  auto scanned = std::make_shared<const std::vector<TSqlParameter>>(ScanSqlParameters(sql));
  TMutexLock lock(FLock);
  // The resources build their texts from requests: keep a bounded number.
  if (FScans.size() >= 512) FScans.clear();
  FScans.emplace(sql, scanned);
  return scanned;
}

// ---- connection ----

TOciConnection::TOciConnection(std::shared_ptr<TOciClient> client,
                               std::shared_ptr<TOciShared> shared, const TDbLogon& logon)
    : FClient(std::move(client)), FShared(std::move(shared)) {
  const TOciCalls& api = Api();
  void* handle = nullptr;
  if (api.OCIHandleAlloc(FClient->Env(), &handle, oci::OCI_HTYPE_ERROR, 0, nullptr) !=
      oci::OCI_SUCCESS) {
    throw EDatabaseError(DbErrorCode::kInternal, "cannot allocate an OCI error handle");
  }
  FError = static_cast<oci::OCIError*>(handle);
  try {
    LogOn(logon);
  } catch (...) {
    if (FAuth != nullptr) api.OCIHandleFree(FAuth, oci::OCI_HTYPE_AUTHINFO);
    api.OCIHandleFree(FError, oci::OCI_HTYPE_ERROR);
    throw;
  }
}

void TOciConnection::LogOn(const TDbLogon& logon) {
  const TOciCalls& api = Api();
  oci::boolean found = 0;
  oci::sword status = oci::OCI_SUCCESS;
  if (FShared->IsPooled(logon.Username)) {
    FPool = FShared->Pools().Get(FClient, logon);
    status = TakePooledSession(found);
  } else {
    // The login check and unpooled accounts: a logon of its own, so that the
    // database checks the password every time.
    void* handle = nullptr;
    if (api.OCIHandleAlloc(FClient->Env(), &handle, oci::OCI_HTYPE_AUTHINFO, 0, nullptr) !=
        oci::OCI_SUCCESS) {
      throw EDatabaseError(DbErrorCode::kInternal, "cannot allocate an OCI authentication handle");
    }
    FAuth = static_cast<oci::OCIAuthInfo*>(handle);
    Check(api.OCIAttrSet(FAuth, oci::OCI_HTYPE_AUTHINFO, Text(logon.Username),
                         static_cast<oci::ub4>(logon.Username.size()), oci::OCI_ATTR_USERNAME,
                         FError),
          "OCIAttrSet");
    Check(api.OCIAttrSet(FAuth, oci::OCI_HTYPE_AUTHINFO, Text(logon.Password),
                         static_cast<oci::ub4>(logon.Password.size()), oci::OCI_ATTR_PASSWORD,
                         FError),
          "OCIAttrSet");
    status = api.OCISessionGet(FClient->Env(), FError, &FService, FAuth, Text(logon.Location),
                               static_cast<oci::ub4>(logon.Location.size()), nullptr, 0, nullptr,
                               nullptr, &found, oci::OCI_SESSGET_STMTCACHE);
  }
  if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) {
    FService = nullptr;  // may be stale after a failure
    const TOciFailure failure = ReadOciFailure(api, FError, status, "OCISessionGet");
    if (FPool && (failure.Code == DbErrorCode::kLogonDenied || failure.Code == 28000)) {
      FShared->Pools().Forget(logon);
    }
    throw EDatabaseError(failure.Code, failure.Text, failure.Code);
  }
  FSettingsMade = FPool != nullptr && found != 0;
  SetCallTimeout();
}

void TOciConnection::SetCallTimeout() {
  if (!FClient->HasCallTimeout() || FShared->Options().CallTimeoutMs == 0) return;
  const TOciCalls& api = Api();
  oci::ub4 timeout = FShared->Options().CallTimeoutMs;
  const oci::sword rc = api.OCIAttrSet(FService, oci::OCI_HTYPE_SVCCTX, &timeout, 0,
                                       oci::OCI_ATTR_CALL_TIMEOUT, FError);
  if (rc != oci::OCI_SUCCESS) {
    const TOciFailure failure = ReadOciFailure(api, FError, rc, "OCIAttrSet");
    if (FPool && FSession != nullptr) FPool->NoteDropped(FSession);
    api.OCISessionRelease(FService, FError, nullptr, 0, oci::OCI_SESSRLS_DROPSESS);
    FService = nullptr;
    FSession = nullptr;
    throw EDatabaseError(failure.Code, failure.Text, failure.Code);
  }
}

bool TOciConnection::MayReplaceSession(const TOciFailure& failure) const noexcept {
  // Only a lost connection (not a call timeout, after which the statement
  // may still be running on the server).
  const bool lost = failure.Code == 3113 || failure.Code == 3114 || failure.Code == 3135;
  return FPool != nullptr && FDead && lost && !FUsed && !FReadOnlyIssued && FLive.size() == 1;
}

void TOciConnection::ReplaceSession(const TOciFailure& failure) {
  const TOciCalls& api = Api();
  FShared->Log(2, "Oracle session lost before its first statement (" +
                      EDatabaseError::CodeText(failure.Code) +
                      "): the statement runs again on another pooled session");
  if (FSession != nullptr) FPool->NoteDropped(FSession);
  api.OCISessionRelease(FService, FError, nullptr, 0, oci::OCI_SESSRLS_DROPSESS);
  FService = nullptr;
  FSession = nullptr;
  FTransactionOpen = false;
  FReadOnlyIssued = false;
  FRetag = false;
  oci::boolean found = 0;
  const oci::sword status = TakePooledSession(found, true);
  if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) {
    FService = nullptr;
    const TOciFailure taken = ReadOciFailure(api, FError, status, "OCISessionGet");
    throw EDatabaseError(taken.Code, taken.Text, taken.Code);
  }
  FDead = false;
  FSettingsMade = found != 0;
  try {
    SetCallTimeout();
  } catch (...) {
    FDead = true;
    throw;
  }
}

oci::sword TOciConnection::TakePooledSession(oci::boolean& found, bool afterLoss) {
  const TOciCalls& api = Api();
  static const std::string kTag = kOciSettingsTag;
  // A session whose checkout ping fails is dropped and another taken, and
  // that one pinged whatever its idle time (its neighbours may be dead as
  // well). A new session is never pinged, so this ends when the pool opens
  // one, at the latest once each session it held has been dropped.
  for (int attempt = 0;; ++attempt) {
    oci::OraText* returnedTag = nullptr;
    oci::ub4 returnedTagLength = 0;
    found = 0;
    const oci::sword status =
        api.OCISessionGet(FClient->Env(), FError, &FService, nullptr, FPool->Name(),
                          FPool->NameLength(), Text(kTag), static_cast<oci::ub4>(kTag.size()),
                          &returnedTag, &returnedTagLength, &found, oci::OCI_SESSGET_SPOOL);
    if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) return status;
    FSession = SessionHandle();
    if (FSession == nullptr || !FPool->NeedsPing(FSession, afterLoss || attempt > 0) ||
        attempt > FPool->MaxSessions()) {
      return status;
    }
    const oci::sword ping = api.OCIPing(FService, FError, oci::OCI_DEFAULT);
    if (ping == oci::OCI_SUCCESS || ping == oci::OCI_SUCCESS_WITH_INFO) return status;
    const TOciFailure failure = ReadOciFailure(api, FError, ping, "OCIPing");
    FShared->Log(2, "Oracle session dropped: its ping when taken from the pool failed with " +
                        EDatabaseError::CodeText(failure.Code) + ": " + failure.Text);
    FPool->NoteDropped(FSession);
    api.OCISessionRelease(FService, FError, nullptr, 0, oci::OCI_SESSRLS_DROPSESS);
    FService = nullptr;
    FSession = nullptr;
  }
}

void* TOciConnection::SessionHandle() noexcept {
  oci::OCISession* session = nullptr;
  if (Api().OCIAttrGet(FService, oci::OCI_HTYPE_SVCCTX, &session, nullptr, oci::OCI_ATTR_SESSION,
                       FError) != oci::OCI_SUCCESS) {
    return nullptr;
  }
  return session;
}

TOciConnection::~TOciConnection() {
  for (TOciStatement* statement : FLive) statement->Detach();
  FLive.clear();
  const TOciCalls& api = Api();
  if (FService == nullptr) {
    // The session was lost and no other could be had (ReplaceSession).
    if (FAuth != nullptr) api.OCIHandleFree(FAuth, oci::OCI_HTYPE_AUTHINFO);
    api.OCIHandleFree(FError, oci::OCI_HTYPE_ERROR);
    return;
  }
  bool drop = FDead;
  // A session goes back clean: uncommitted work (and a read-only
  // transaction) is rolled back; a session whose rollback fails is dropped.
  // A session taken for gone is rolled back too: after a call timeout it may
  // still be alive, and ending it with work open would commit that work.
  // The session itself says whether a transaction is open (one this backend
  // did not start: a select ... for update), as ODPI-C asks it before a
  // release (dpiConn.c).
  if (FTransactionOpen || (!FDead && TransactionInProgress())) {
    const oci::sword status = api.OCITransRollback(FService, FError, oci::OCI_DEFAULT);
    if (status != oci::OCI_SUCCESS) {
      if (!FDead) {
        const TOciFailure failure = ReadOciFailure(api, FError, status, "OCITransRollback");
        FShared->Log(0, "Oracle session dropped: the roll back at its end failed with " +
                            EDatabaseError::CodeText(failure.Code) + ": " + failure.Text);
      }
      drop = true;
    }
  }
  if (FPool) {
    static const std::string kTag = kOciSettingsTag;
    if (FSession != nullptr) {
      if (drop) {
        FPool->NoteDropped(FSession);
      } else {
        FPool->NoteReleased(FSession);
      }
    }
    if (drop) {
      api.OCISessionRelease(FService, FError, nullptr, 0, oci::OCI_SESSRLS_DROPSESS);
    } else if (FRetag) {
      api.OCISessionRelease(FService, FError, Text(kTag), static_cast<oci::ub4>(kTag.size()),
                            oci::OCI_SESSRLS_RETAG);
    } else {
      api.OCISessionRelease(FService, FError, nullptr, 0, oci::OCI_DEFAULT);
    }
  } else {
    api.OCISessionRelease(FService, FError, nullptr, 0,
                          drop ? oci::OCI_SESSRLS_DROPSESS : oci::OCI_DEFAULT);
  }
  if (FAuth != nullptr) api.OCIHandleFree(FAuth, oci::OCI_HTYPE_AUTHINFO);
  api.OCIHandleFree(FError, oci::OCI_HTYPE_ERROR);
}

bool TOciConnection::TransactionInProgress() noexcept {
  // OCI_ATTR_TRANSACTION_IN_PROGRESS is there from 12.1 on; without it, or
  // when it cannot be read, a transaction is taken for open.
  if (!FClient->Version().AtLeast(12, 1)) return true;
  void* session = FSession != nullptr ? FSession : SessionHandle();
  if (session == nullptr) return true;
  oci::boolean open = 1;
  if (Api().OCIAttrGet(session, oci::OCI_HTYPE_SESSION, &open, nullptr,
                       oci::OCI_ATTR_TRANSACTION_IN_PROGRESS, FError) != oci::OCI_SUCCESS) {
    return true;
  }
  return open != 0;
}

void TOciConnection::CheckAlive() const {
  if (FDead) RaiseNotConnected();
}

bool TOciConnection::ServerConnected() noexcept {
  oci::OCIServer* server = nullptr;
  if (Api().OCIAttrGet(FService, oci::OCI_HTYPE_SVCCTX, &server, nullptr, oci::OCI_ATTR_SERVER,
                       FError) != oci::OCI_SUCCESS ||
      server == nullptr) {
    return true;  // unknown: the error code decides
  }
  oci::ub4 status = oci::OCI_SERVER_NORMAL;
  if (Api().OCIAttrGet(server, oci::OCI_HTYPE_SERVER, &status, nullptr, oci::OCI_ATTR_SERVER_STATUS,
                       FError) != oci::OCI_SUCCESS) {
    return true;
  }
  return status == oci::OCI_SERVER_NORMAL;
}

TOciFailure TOciConnection::Failure(oci::sword status, const char* call) {
  TOciFailure failure = ReadOciFailure(Api(), FError, status, call);
  if (IsSessionLostCode(failure.Code) || !ServerConnected()) FDead = true;
  return failure;
}

void TOciConnection::Fail(oci::sword status, const char* call) {
  const TOciFailure failure = Failure(status, call);
  throw EDatabaseError(failure.Code, failure.Text, failure.Code);
}

void TOciConnection::RunStatement(const std::string& sql) {
  const TOciCalls& api = Api();
  oci::OCIStmt* stmt = nullptr;
  Check(api.OCIStmtPrepare2(FService, &stmt, FError, Text(sql), static_cast<oci::ub4>(sql.size()),
                            nullptr, 0, oci::OCI_NTV_SYNTAX, oci::OCI_DEFAULT),
        "OCIStmtPrepare2");
  const oci::sword status =
      api.OCIStmtExecute(FService, stmt, FError, 1, 0, nullptr, nullptr, oci::OCI_DEFAULT);
  if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) {
    const TOciFailure failure = Failure(status, "OCIStmtExecute");
    api.OCIStmtRelease(stmt, FError, nullptr, 0, oci::OCI_STRLS_CACHE_DELETE);
    throw EDatabaseError(failure.Code, failure.Text, failure.Code);
  }
  api.OCIStmtRelease(stmt, FError, nullptr, 0, oci::OCI_DEFAULT);
}

void TOciConnection::BeforeExecute() {
  CheckAlive();
  if (!FSettingsMade) {
    RunStatement(kSessionSettings);
    FSettingsMade = true;
    FRetag = FPool != nullptr;
  }
  if (FReadOnly && !FReadOnlyIssued) {
    // Oracle ends a read-only transaction with its commit or roll back: the
    // mode is set again at the start of each transaction.
    FTransactionOpen = true;
    RunStatement("set transaction read only");
    FReadOnlyIssued = true;
  }
}

std::unique_ptr<TDbStatement> TOciConnection::Prepare(const std::string& sql) {
  CheckAlive();
  auto statement = std::make_unique<TOciStatement>(*this, sql);
  FLive.insert(statement.get());
  return statement;
}

void TOciConnection::SetReadOnly(bool readOnly) {
  CheckAlive();
  if (!readOnly && FReadOnlyIssued) {
    // Nothing was written in the read-only transaction; ending it frees
    // the session for writes.
    FReadOnly = false;
    EndTransaction(false);
    return;
  }
  FReadOnly = readOnly;
}

void TOciConnection::EndTransaction(bool commit) {
  CheckAlive();
  FReadOnlyIssued = false;
  FUsed = true;
  if (!FTransactionOpen) return;
  const TOciCalls& api = Api();
  if (commit) {
    const oci::sword status = api.OCITransCommit(FService, FError, oci::OCI_DEFAULT);
    if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) {
      // A commit that fails leaves nothing half-written: roll back (when the
      // session still answers), then report the commit's error.
      const TOciFailure failure = Failure(status, "OCITransCommit");
      if (!FDead && api.OCITransRollback(FService, FError, oci::OCI_DEFAULT) == oci::OCI_SUCCESS) {
        FTransactionOpen = false;
      } else {
        FDead = true;
      }
      throw EDatabaseError(failure.Code, failure.Text, failure.Code);
    }
  } else {
    Check(api.OCITransRollback(FService, FError, oci::OCI_DEFAULT), "OCITransRollback");
  }
  FTransactionOpen = false;
}

void TOciConnection::Commit() { EndTransaction(true); }

void TOciConnection::Rollback() { EndTransaction(false); }

TDbServerFacts TOciConnection::ServerFacts() {
  auto firstValue = [&](const std::string& sql) -> std::string {
    try {
      std::unique_ptr<TDbStatement> statement = Prepare(sql);
      statement->Execute();
      return statement->Eof() ? std::string() : std::string(statement->ColumnText(0));
    } catch (const EDatabaseError&) {
      if (FDead) throw;
      return {};  // not readable for this account
    }
  };
  TDbServerFacts facts;
  facts.Client = "Oracle client " + FClient->Version().Text();
  facts.Server = firstValue(
      "select product || ' ' || version from product_component_version "
      "where upper(product) like 'ORACLE%'");
  facts.CharacterSet =
      firstValue("select value from nls_database_parameters where parameter = 'NLS_CHARACTERSET'");
  return facts;
}

bool TOciConnection::Ping() noexcept {
  if (FDead) return false;
  const oci::sword status = Api().OCIPing(FService, FError, oci::OCI_DEFAULT);
  if (status == oci::OCI_SUCCESS || status == oci::OCI_SUCCESS_WITH_INFO) return true;
  Failure(status, "OCIPing");
  // A ping that fails says the session cannot be used, whatever the code.
  FDead = true;
  return false;
}
