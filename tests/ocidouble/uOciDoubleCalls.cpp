// The OCI calls the double exports. Each checks its handles, counts the
// call, fires a fault armed for it, marks the threads inside its error
// handle and session, and turns the double's failures into what the client
// library answers: OCI_ERROR with a record in the error handle,
// OCI_INVALID_HANDLE for a pointer that is no live handle of the right type.

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "db/uDbError.h"
#include "uOciDoubleAttributes.h"
#include "uOciDoubleCall.h"
#include "uOciDoubleSession.h"
#include "uOciDoubleStatement.h"

#define VORAND_DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace oci;
using namespace ocidouble;

namespace {

std::string Text(const OraText* text, ub4 length) {
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), length);
}

// An EDatabaseError of the embedded code as an error record: its message
// is "ORA-nnnnn: text".
void Record(OCIError* error, const EDatabaseError& e) {
  const std::string& message = e.Message();
  const size_t colon = message.find(": ");
  error->Set(e.ErrorCode(), colon == std::string::npos ? message : message.substr(colon + 2));
}

// Runs body(context, error) as the call `call` with error handle errhp
// (which the call requires).
template <class TBody>
sword Run(TCall call, OCIError* errhp, TBody body) {
  const std::optional<TFault> fault = TWorld::Get().EnterCall(call);
  OCIError* error = nullptr;
  try {
    error = FindHandle<OCIError>(errhp, TKind::Error, "error handle");
  } catch (const TInvalidHandle&) {
    TWorld::Get().Misuses.fetch_add(1);
    return OCI_INVALID_HANDLE;
  }
  TUse use(&error->Use);
  TCallContext context{call, std::nullopt};
  if (fault) {
    if (fault->Kind == TFaultKind::Error || !IsServerCall(call)) {
      error->Set(fault->Kind == TFaultKind::Error  ? fault->Code
                 : fault->Kind == TFaultKind::Lost ? 3113
                                                   : 3156,
                 "error injected by the OCI double");
      return OCI_ERROR;
    }
    context.Fault = fault;
  }
  try {
    return body(context, *error);
  } catch (const TOciFailure& failure) {
    error->Set(failure.Code, failure.Text);
  } catch (const EDatabaseError& e) {
    Record(error, e);
  } catch (const TInvalidHandle&) {
    TWorld::Get().Misuses.fetch_add(1);
    return OCI_INVALID_HANDLE;
  } catch (const std::exception& e) {
    error->Set(600, std::string("internal error (") + e.what() + ")");
  }
  return OCI_ERROR;
}

// The session of a service context, entered and locked for a call.
class TInSession {
 public:
  explicit TInSession(TSession& session) : FUse(&session.Use), FLock(session.Lock) {}

 private:
  TUse FUse;
  std::lock_guard<std::mutex> FLock;
};

OCISvcCtx& Svc(OCISvcCtx* svchp) { return *FindHandle<OCISvcCtx>(svchp, TKind::SvcCtx, "svcctx"); }
OCIStmt& Stmt(OCIStmt* stmtp) { return *FindHandle<OCIStmt>(stmtp, TKind::Stmt, "statement"); }

THandle& AnyHandle(const void* p, ub4 type) {
  if (p == nullptr || !THandleRegistry::Get().Contains(p)) throw TInvalidHandle{"handle"};
  auto* handle = static_cast<THandle*>(const_cast<void*>(p));
  if (handle->Magic != kHandleMagic || handle->Type != type) throw TInvalidHandle{"handle type"};
  return *handle;
}

// For the calls without an error handle: a misuse is counted and answered.
template <class TBody>
sword RunPlain(TCall call, TBody body) {
  const std::optional<TFault> fault = TWorld::Get().EnterCall(call);
  if (fault) return OCI_ERROR;
  try {
    return body();
  } catch (const TInvalidHandle&) {
    TWorld::Get().Misuses.fetch_add(1);
    return OCI_INVALID_HANDLE;
  } catch (const TOciFailure&) {
    TWorld::Get().Misuses.fetch_add(1);
    return OCI_ERROR;
  }
}

}  // namespace

VORAND_DOUBLE_EXPORT sword OCIEnvNlsCreate(void** envhpp, ub4 mode, void* /*ctxp*/,
                                           void* /*malocfp*/, void* /*ralocfp*/, void* /*mfreefp*/,
                                           std::size_t /*xtramem_sz*/, void** usrmempp, ub2 charset,
                                           ub2 ncharset) {
  return RunPlain(TCall::EnvNlsCreate, [&] {
    if (envhpp == nullptr) return OCI_INVALID_HANDLE;
    auto* env = new OCIEnv();
    env->Mode = mode;
    env->Charset = charset;
    *envhpp = env;
    if (usrmempp != nullptr) *usrmempp = nullptr;
    // The double stores and reads UTF-8 only: an environment in another
    // character set would have the client convert every text.
    if (charset != OCI_CHARSET_AL32UTF8 || ncharset != OCI_CHARSET_AL32UTF8) {
      env->HasRecord = true;
      env->Code = 12705;
      env->Text =
          "Cannot access NLS data files or invalid environment specified "
          "(the OCI double takes AL32UTF8 only)";
      return OCI_ERROR;
    }
    if ((mode & OCI_THREADED) == 0) TWorld::Get().Misuses.fetch_add(1);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type,
                                          std::size_t /*xtramem_sz*/, void** usrmempp) {
  return RunPlain(TCall::HandleAlloc, [&]() -> sword {
    FindHandle<OCIEnv>(parenth, TKind::Env, "environment");
    if (hndlpp == nullptr) throw TInvalidHandle{"no target"};
    if (usrmempp != nullptr) *usrmempp = nullptr;
    switch (type) {
      case OCI_HTYPE_ERROR:
        *hndlpp = new OCIError();
        return OCI_SUCCESS;
      case OCI_HTYPE_AUTHINFO:
        *hndlpp = new OCIAuthInfo();
        return OCI_SUCCESS;
      case OCI_HTYPE_SPOOL:
        *hndlpp = new OCISPool();
        return OCI_SUCCESS;
      default:
        TWorld::Get().Misuses.fetch_add(1);
        return OCI_ERROR;
    }
  });
}

VORAND_DOUBLE_EXPORT sword OCIHandleFree(void* hndlp, ub4 type) {
  return RunPlain(TCall::HandleFree, [&]() -> sword {
    THandle& handle = AnyHandle(hndlp, type);
    switch (handle.Kind) {
      case TKind::Env:
      case TKind::Error:
      case TKind::AuthInfo:
        delete &handle;
        return OCI_SUCCESS;
      case TKind::Pool: {
        auto& pool = static_cast<OCISPool&>(handle);
        bool destroyed = false;
        {
          TMutexLock lock(pool.State->Lock);
          destroyed = pool.State->Destroyed;
        }
        if (pool.Created && !destroyed) {
          // Freed without OCISessionPoolDestroy.
          TWorld::Get().Misuses.fetch_add(1);
          DestroyPool(pool, OCI_SPD_FORCE);
        }
        delete &pool;
        return OCI_SUCCESS;
      }
      default:
        // A statement of OCIStmtPrepare2 (OCIStmtRelease frees it), a bind or
        // define (they go with their statement), a service context of
        // OCISessionGet (OCISessionRelease frees it), an implicit handle.
        TWorld::Get().Misuses.fetch_add(1);
        return OCI_ERROR;
    }
  });
}

VORAND_DOUBLE_EXPORT sword OCIDescriptorFree(void* descp, ub4 type) {
  return RunPlain(TCall::DescriptorFree, [&]() -> sword {
    if (type != OCI_DTYPE_PARAM) throw TInvalidHandle{"descriptor type"};
    delete FindHandle<OCIParam>(descp, TKind::Param, "parameter descriptor");
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* /*sqlstate*/,
                                       sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4 type) {
  return RunPlain(TCall::ErrorGet, [&]() -> sword {
    bool has = false;
    int code = 0;
    std::string text;
    if (type == OCI_HTYPE_ERROR) {
      OCIError* error = FindHandle<OCIError>(hndlp, TKind::Error, "error handle");
      TUse use(&error->Use);
      has = error->HasRecord;
      code = error->Code;
      text = error->Text;
    } else if (type == OCI_HTYPE_ENV) {
      OCIEnv* env = FindHandle<OCIEnv>(hndlp, TKind::Env, "environment");
      has = env->HasRecord;
      code = env->Code;
      text = env->Text;
    } else {
      throw TInvalidHandle{"error get type"};
    }
    if (!has || recordno != 1) return OCI_NO_DATA;
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    std::string full = head + text + "\n";
    if (TWorld::Get().ClientMajor() >= 23) {
      // Clients from 23 on add a second line to every message, the address
      // of the error's help page ("Error Help" in Oracle Database Error
      // Messages 23ai: docs.oracle.com/error-help/db/ora-NNNNN/).
      char help[80];
      std::snprintf(help, sizeof help, "Help: https://docs.oracle.com/error-help/db/ora-%05d/\n",
                    code);
      full += help;
    }
    if (errcodep != nullptr) *errcodep = code;
    if (bufp != nullptr && bufsiz > 0) {
      const size_t n = std::min<size_t>(full.size(), bufsiz - 1);
      std::memcpy(bufp, full.data(), n);
      bufp[n] = '\0';
    }
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep,
                                      ub4* sizep, ub4 attrtype, OCIError* errhp) {
  return Run(TCall::AttrGet, errhp, [&](TCallContext&, OCIError&) {
    GetAttribute(AnyHandle(trgthndlp, trghndltyp), attributep, sizep, attrtype);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                                      ub4 attrtype, OCIError* errhp) {
  return Run(TCall::AttrSet, errhp, [&](TCallContext&, OCIError&) {
    SetAttribute(AnyHandle(trgthndlp, trghndltyp), attributep, size, attrtype);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp,
                                       void** parmdpp, ub4 pos) {
  return Run(TCall::ParamGet, errhp, [&](TCallContext&, OCIError&) {
    if (htype != OCI_HTYPE_STMT || parmdpp == nullptr) throw TInvalidHandle{"param get"};
    OCIStmt& stmt = Stmt(static_cast<OCIStmt*>(const_cast<void*>(hndlp)));
    *parmdpp = new OCIParam(DescribeColumn(stmt, pos));
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCISessionPoolCreate(OCIEnv* envhp, OCIError* errhp, OCISPool* spoolhp,
                                                OraText** poolName, ub4* poolNameLen,
                                                const OraText* connStr, ub4 connStrLen, ub4 sessMin,
                                                ub4 sessMax, ub4 sessIncr, OraText* userid,
                                                ub4 useridLen, OraText* password, ub4 passwordLen,
                                                ub4 /*mode*/) {
  return Run(TCall::SessionPoolCreate, errhp, [&](TCallContext& context, OCIError&) {
    FindHandle<OCIEnv>(envhp, TKind::Env, "environment");
    OCISPool& pool = *FindHandle<OCISPool>(spoolhp, TKind::Pool, "pool");
    if (poolName == nullptr || poolNameLen == nullptr) throw TInvalidHandle{"pool name"};
    CreatePool(context, pool, Text(connStr, connStrLen), Text(userid, useridLen),
               Text(password, passwordLen), sessMin, sessMax, sessIncr, poolName, poolNameLen);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCISessionPoolDestroy(OCISPool* spoolhp, OCIError* errhp, ub4 mode) {
  return Run(TCall::SessionPoolDestroy, errhp, [&](TCallContext&, OCIError&) {
    DestroyPool(*FindHandle<OCISPool>(spoolhp, TKind::Pool, "pool"), mode);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCISessionGet(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp,
                                         OCIAuthInfo* authhp, OraText* dbName, ub4 dbName_len,
                                         const OraText* tagInfo, ub4 tagInfo_len,
                                         OraText** retTagInfo, ub4* retTagInfo_len, boolean* found,
                                         ub4 mode) {
  if (svchp != nullptr) *svchp = nullptr;
  return Run(TCall::SessionGet, errhp, [&](TCallContext& context, OCIError&) {
    FindHandle<OCIEnv>(envhp, TKind::Env, "environment");
    if (svchp == nullptr) throw TInvalidHandle{"no target"};
    TSessionRequest request;
    if (authhp != nullptr) {
      request.Auth = FindHandle<OCIAuthInfo>(authhp, TKind::AuthInfo, "authentication handle");
    }
    request.Database = Text(dbName, dbName_len);
    request.Tag = Text(tagInfo, tagInfo_len);
    request.Mode = mode;
    const TSessionGot got = GetSession(context, request);
    *svchp = got.Svc;
    if (retTagInfo != nullptr) {
      *retTagInfo = got.Tag->empty()
                        ? nullptr
                        : reinterpret_cast<OraText*>(const_cast<char*>(got.Tag->data()));
    }
    if (retTagInfo_len != nullptr) *retTagInfo_len = static_cast<ub4>(got.Tag->size());
    if (found != nullptr) *found = got.Found ? 1 : 0;
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCISessionRelease(OCISvcCtx* svchp, OCIError* errhp, OraText* tag,
                                             ub4 tag_len, ub4 mode) {
  return Run(TCall::SessionRelease, errhp, [&](TCallContext&, OCIError&) {
    OCISvcCtx& svc = Svc(svchp);
    { TUse use(&svc.Session->Use); }
    ReleaseSession(&svc, Text(tag, tag_len), mode);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp,
                                           const OraText* stmt, ub4 stmt_len,
                                           const OraText* /*key*/, ub4 /*key_len*/,
                                           ub4 /*language*/, ub4 /*mode*/) {
  if (stmtp != nullptr) *stmtp = nullptr;
  return Run(TCall::StmtPrepare2, errhp, [&](TCallContext&, OCIError&) {
    OCISvcCtx& svc = Svc(svchp);
    if (stmtp == nullptr) throw TInvalidHandle{"no target"};
    if (stmt == nullptr || stmt_len == 0) Fail(24373, "invalid length specified for statement");
    TInSession in(*svc.Session);
    *stmtp = Prepare(*svc.Session, svc.Session, Text(stmt, stmt_len));
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIStmtRelease(OCIStmt* stmtp, OCIError* errhp, const OraText* /*key*/,
                                          ub4 /*key_len*/, ub4 mode) {
  return Run(TCall::StmtRelease, errhp, [&](TCallContext&, OCIError&) {
    OCIStmt& stmt = Stmt(stmtp);
    std::shared_ptr<TSession> session = stmt.Session;
    TInSession in(*session);
    Release(&stmt, (mode & OCI_STRLS_CACHE_DELETE) != 0);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp,
                                          ub4 iters, ub4 /*rowoff*/, const OCISnapshot* /*snap_in*/,
                                          OCISnapshot* /*snap_out*/, ub4 mode) {
  return Run(TCall::StmtExecute, errhp, [&](TCallContext& context, OCIError& error) {
    OCISvcCtx& svc = Svc(svchp);
    OCIStmt& stmt = Stmt(stmtp);
    if (stmt.Session != svc.Session) Fail(600, "internal error (statement of another session)");
    TInSession in(*svc.Session);
    return Execute(context, stmt, error, iters, mode);
  });
}

VORAND_DOUBLE_EXPORT sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows,
                                         ub2 orientation, sb4 /*scrollOffset*/, ub4 /*mode*/) {
  return Run(TCall::StmtFetch2, errhp, [&](TCallContext& context, OCIError& error) {
    OCIStmt& stmt = Stmt(stmtp);
    if (orientation != OCI_FETCH_NEXT && orientation != 0) {
      Fail(24391, "invalid fetch operation under the current mode");
    }
    TInSession in(*stmt.Session);
    return Fetch(context, stmt, error, nrows);
  });
}

VORAND_DOUBLE_EXPORT sword OCIBindByName2(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp,
                                          const OraText* placeholder, sb4 placeh_len, void* valuep,
                                          sb8 value_sz, ub2 dty, void* indp, ub4* alenp,
                                          ub2* rcodep, ub4 /*maxarr_len*/, ub4* /*curelep*/,
                                          ub4 mode) {
  return Run(TCall::BindByName2, errhp, [&](TCallContext&, OCIError&) {
    OCIStmt& stmt = Stmt(stmtp);
    if (bindpp == nullptr || placeholder == nullptr || placeh_len <= 0) {
      Fail(1036, "illegal variable name/number");
    }
    TInSession in(*stmt.Session);
    *bindpp = BindByName(stmt,
                         std::string_view(reinterpret_cast<const char*>(placeholder),
                                          static_cast<size_t>(placeh_len)),
                         valuep, value_sz, dty, static_cast<sb2*>(indp), alenp, rcodep, mode);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIBindDynamic(OCIBind* bindp, OCIError* errhp, void* ictxp,
                                          OCICallbackInBind icbfp, void* octxp,
                                          OCICallbackOutBind ocbfp) {
  return Run(TCall::BindDynamic, errhp, [&](TCallContext&, OCIError&) {
    OCIBind& bind = *FindHandle<OCIBind>(bindp, TKind::Bind, "bind");
    bind.InContext = ictxp;
    bind.InCallback = icbfp;
    bind.OutContext = octxp;
    bind.OutCallback = ocbfp;
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIDefineByPos2(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp,
                                           ub4 position, void* valuep, sb8 value_sz, ub2 dty,
                                           void* indp, ub4* rlenp, ub2* rcodep, ub4 /*mode*/) {
  return Run(TCall::DefineByPos2, errhp, [&](TCallContext&, OCIError&) {
    OCIStmt& stmt = Stmt(stmtp);
    if (defnpp == nullptr) throw TInvalidHandle{"no target"};
    TInSession in(*stmt.Session);
    *defnpp =
        DefineByPos(stmt, position, valuep, value_sz, dty, static_cast<sb2*>(indp), rlenp, rcodep);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 /*flags*/) {
  return Run(TCall::TransCommit, errhp, [&](TCallContext& context, OCIError&) {
    OCISvcCtx& svc = Svc(svchp);
    TInSession in(*svc.Session);
    Commit(context, *svc.Session);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 /*flags*/) {
  return Run(TCall::TransRollback, errhp, [&](TCallContext& context, OCIError&) {
    OCISvcCtx& svc = Svc(svchp);
    TInSession in(*svc.Session);
    Rollback(context, *svc.Session);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT sword OCIPing(OCISvcCtx* svchp, OCIError* errhp, ub4 /*mode*/) {
  return Run(TCall::Ping, errhp, [&](TCallContext& context, OCIError&) {
    OCISvcCtx& svc = Svc(svchp);
    TInSession in(*svc.Session);
    Ping(context, *svc.Session);
    return OCI_SUCCESS;
  });
}

VORAND_DOUBLE_EXPORT void OCIClientVersion(sword* major, sword* minor, sword* update, sword* patch,
                                           sword* port_update) {
  TWorld::Get().EnterCall(TCall::ClientVersion);
  if (major != nullptr) *major = TWorld::Get().ClientMajor();
  if (minor != nullptr) *minor = TWorld::Get().ClientMinor();
  if (update != nullptr) *update = 0;
  if (patch != nullptr) *patch = 0;
  if (port_update != nullptr) *port_update = 0;
}

// Each exported call has the signature the backend's declarations give it,
// and the double exports every call the loader resolves.
#define VORAND_CHECK_SIGNATURE(name) \
  static_assert(std::is_same_v<decltype(name), oci::T##name>, #name);
VORAND_OCI_CALLS(VORAND_CHECK_SIGNATURE)
static_assert(static_cast<size_t>(TCall::Count) == kCallNames.size());
