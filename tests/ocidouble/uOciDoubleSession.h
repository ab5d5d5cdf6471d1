#pragma once
// Sessions of the double: logon against a database file's account table,
// pools with tags, session get and release, commit, roll back and ping.
//
// A logon opens the file mapped to the connect identifier (ORA-12154 for an
// unknown one, ORA-12541 for one marked down), checks user and password with
// the embedded backend's logon check (ORA-01017; ORA-01005 for an empty
// password, ORA-28000 for an account the test locked) and starts with
// Oracle's default session settings. Logging off a live session with an
// open transaction commits it, as the real client's logoff does; releasing
// a pooled session keeps its transaction for the next user.
//
// Threads: pools lock themselves; a session is worked on under its lock.

#include <memory>
#include <string>

#include "uOciDoubleCall.h"
#include "uOciDoubleHandles.h"

namespace ocidouble {

std::shared_ptr<TSession> LogOn(TCallContext& context, const std::string& connect,
                                const std::string& user, const std::string& password);
void LogOff(TSession& session) noexcept;

void CreatePool(TCallContext& context, OCISPool& pool, const std::string& connect,
                const std::string& user, const std::string& password, ub4 min, ub4 max,
                ub4 increment, OraText** poolName, ub4* poolNameLength);
void DestroyPool(OCISPool& pool, ub4 mode);

struct TSessionRequest {
  OCIAuthInfo* Auth = nullptr;
  std::string Database;  // pool name or connect identifier
  std::string Tag;
  ub4 Mode = 0;
};
struct TSessionGot {
  OCISvcCtx* Svc = nullptr;
  const std::string* Tag = nullptr;  // the session's tag (lives with the session)
  bool Found = false;
};
TSessionGot GetSession(TCallContext& context, const TSessionRequest& request);
// Frees svc (its session goes back to its pool or is logged off).
void ReleaseSession(OCISvcCtx* svc, const std::string& tag, ub4 mode);

void Commit(TCallContext& context, TSession& session);
void Rollback(TCallContext& context, TSession& session);
void Ping(TCallContext& context, TSession& session);

}  // namespace ocidouble
