#include "db/oci/uOciPools.h"

#include "db/oci/uOciErrors.h"
#include "db/uDbError.h"

namespace {

oci::OraText* Text(const std::string& text) {
  return reinterpret_cast<oci::OraText*>(const_cast<char*>(text.data()));
}

}  // namespace

TOciPool::TOciPool(std::shared_ptr<TOciClient> client, const TDbLogon& logon, int poolMax,
                   unsigned waitTimeoutMs, int pingIdleSeconds, TOciClock clock)
    : FClient(std::move(client)),
      FMaxSessions(poolMax),
      FPingIdle(std::chrono::seconds(pingIdleSeconds)),
      FClock(clock ? std::move(clock) : TOciClock(std::chrono::steady_clock::now)) {
  const TOciCalls& api = FClient->Api();
  void* handle = nullptr;
  if (api.OCIHandleAlloc(FClient->Env(), &handle, oci::OCI_HTYPE_ERROR, 0, nullptr) !=
      oci::OCI_SUCCESS) {
    throw EDatabaseError(DbErrorCode::kInternal, "cannot allocate an OCI error handle");
  }
  FError = static_cast<oci::OCIError*>(handle);
  handle = nullptr;
  if (api.OCIHandleAlloc(FClient->Env(), &handle, oci::OCI_HTYPE_SPOOL, 0, nullptr) !=
      oci::OCI_SUCCESS) {
    api.OCIHandleFree(FError, oci::OCI_HTYPE_ERROR);
    throw EDatabaseError(DbErrorCode::kInternal, "cannot allocate an OCI session pool handle");
  }
  FPool = static_cast<oci::OCISPool*>(handle);
  auto fail = [&](oci::sword status, const char* call) {
    const TOciFailure failure = ReadOciFailure(api, FError, status, call);
    api.OCIHandleFree(FPool, oci::OCI_HTYPE_SPOOL);
    api.OCIHandleFree(FError, oci::OCI_HTYPE_ERROR);
    throw EDatabaseError(failure.Code, failure.Text, failure.Code);
  };
  const oci::sword status = api.OCISessionPoolCreate(
      FClient->Env(), FError, FPool, &FName, &FNameLength, Text(logon.Location),
      static_cast<oci::ub4>(logon.Location.size()), 0, static_cast<oci::ub4>(poolMax), 1,
      Text(logon.Username), static_cast<oci::ub4>(logon.Username.size()), Text(logon.Password),
      static_cast<oci::ub4>(logon.Password.size()),
      oci::OCI_SPC_HOMOGENEOUS | oci::OCI_SPC_STMTCACHE);
  if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) {
    fail(status, "OCISessionPoolCreate");
  }
  // A request waits for a free session at most as long as a call may take
  // (clients 12.2+); older clients wait until one is released.
  if (waitTimeoutMs > 0 && FClient->Version().AtLeast(12, 2)) {
    oci::ub1 mode = oci::OCI_SPOOL_ATTRVAL_TIMEDWAIT;
    oci::ub4 timeout = waitTimeoutMs;
    oci::sword rc =
        api.OCIAttrSet(FPool, oci::OCI_HTYPE_SPOOL, &mode, 0, oci::OCI_ATTR_SPOOL_GETMODE, FError);
    if (rc == oci::OCI_SUCCESS) {
      rc = api.OCIAttrSet(FPool, oci::OCI_HTYPE_SPOOL, &timeout, 0,
                          oci::OCI_ATTR_SPOOL_WAIT_TIMEOUT, FError);
    }
    if (rc != oci::OCI_SUCCESS) {
      const TOciFailure failure = ReadOciFailure(api, FError, rc, "OCIAttrSet");
      api.OCISessionPoolDestroy(FPool, FError, oci::OCI_SPD_FORCE);
      api.OCIHandleFree(FPool, oci::OCI_HTYPE_SPOOL);
      api.OCIHandleFree(FError, oci::OCI_HTYPE_ERROR);
      throw EDatabaseError(failure.Code, failure.Text, failure.Code);
    }
  }
}

TOciPool::~TOciPool() {
  const TOciCalls& api = FClient->Api();
  // Every session is back (connections hold the pool): a plain destroy ends
  // them; force it only when the client still counts some as busy.
  if (api.OCISessionPoolDestroy(FPool, FError, oci::OCI_DEFAULT) != oci::OCI_SUCCESS) {
    api.OCISessionPoolDestroy(FPool, FError, oci::OCI_SPD_FORCE);
  }
  api.OCIHandleFree(FPool, oci::OCI_HTYPE_SPOOL);
  api.OCIHandleFree(FError, oci::OCI_HTYPE_ERROR);
}

bool TOciPool::NeedsPing(const void* session, bool afterLoss) const {
  TMutexLock lock(FLock);
  auto it = FReleased.find(session);
  return it != FReleased.end() && (afterLoss || FClock() - it->second > FPingIdle);
}

void TOciPool::NoteReleased(const void* session) {
  TMutexLock lock(FLock);
  // Sessions the client ended on its own leave entries behind: keep a
  // bounded number (a forgotten one is a new session: no ping).
  if (FReleased.size() >= static_cast<size_t>(4 * FMaxSessions + 16)) FReleased.clear();
  FReleased[session] = FClock();
}

void TOciPool::NoteDropped(const void* session) {
  TMutexLock lock(FLock);
  FReleased.erase(session);
}

std::string TOciPools::Key(const TDbLogon& logon) {
  std::string key = logon.Location;
  key += '\0';
  key += logon.Username;
  key += '\0';
  key += logon.Password;
  return key;
}

std::shared_ptr<TOciPool> TOciPools::Get(const std::shared_ptr<TOciClient>& client,
                                         const TDbLogon& logon) {
  std::shared_ptr<TEntry> entry;
  {
    TMutexLock lock(FLock);
    std::shared_ptr<TEntry>& slot = FEntries[Key(logon)];
    if (!slot) slot = std::make_shared<TEntry>();
    entry = slot;
  }
  TMutexLock lock(entry->Lock);
  if (!entry->Pool)
    entry->Pool = std::make_shared<TOciPool>(client, logon, FPoolMax, FWaitTimeoutMs,
                                             FPingIdleSeconds, FClock);
  return entry->Pool;
}

void TOciPools::Forget(const TDbLogon& logon) {
  TMutexLock lock(FLock);
  FEntries.erase(Key(logon));
}
