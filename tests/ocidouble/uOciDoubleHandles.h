#pragma once
// The handles of the OCI double and the physical session behind a service
// context. Every handle the double gives out starts with a THandle header
// (its OCI type and a magic number) and is entered in a registry, so that a
// call can refuse a pointer that is no live handle of the expected type
// (OCI_INVALID_HANDLE) instead of reading freed memory.
//
// Ownership: the environment, error, authentication and pool handles belong
// to the caller (OCIHandleAlloc / OCIHandleFree); a service context belongs
// to its session get (freed by OCISessionRelease); a statement to its
// OCIStmtPrepare2 (freed by OCIStmtRelease), with its binds and defines; a
// parameter descriptor to OCIParamGet (freed by OCIDescriptorFree). The
// physical session (TSession) is shared by its service context, its
// statements and its pool.
//
// Threads: the registry and the pools lock themselves; a session is used
// under its own lock (TSession::Lock), which every call on it takes.

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/uThreadAnnotations.h"
#include "db/oci/uOciApi.h"
#include "db/sqlite/uSqliteFile.h"

namespace ocidouble {

using namespace oci;

inline constexpr std::uint32_t kHandleMagic = 0x0C1D0B1Eu;

// Which struct a handle is (OCI_HTYPE_AUTHINFO and OCI_HTYPE_SESSION share a
// type number, so the type alone does not say).
enum class TKind { Env, Error, AuthInfo, Pool, SvcCtx, Stmt, Bind, Define, Param, Server, Session };

struct THandle {
  THandle(ub4 type, TKind kind, bool counted);
  virtual ~THandle();
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;

  std::uint32_t Magic = kHandleMagic;
  ub4 Type;
  TKind Kind;
  // Counted in the live handles (the implicit server and session handles of
  // a service context are not: the caller never frees them).
  bool Counted;
};

// The live handles. Find checks that p is one, of the kind asked.
class THandleRegistry {
 public:
  static THandleRegistry& Get();
  void Add(const THandle* handle) EXCLUDES(FLock);
  void Remove(const THandle* handle) EXCLUDES(FLock);
  bool Contains(const void* p) EXCLUDES(FLock);

 private:
  TMutex FLock;
  std::unordered_set<const void*> FLive GUARDED_BY(FLock);
};

// Thrown inside the double when a handle argument is not a live handle of
// the kind the call needs: the call returns OCI_INVALID_HANDLE.
struct TInvalidHandle {
  const char* What;
};

template <class T>
T* FindHandle(const void* p, TKind kind, const char* what) {
  if (p == nullptr || !THandleRegistry::Get().Contains(p)) throw TInvalidHandle{what};
  auto* handle = static_cast<THandle*>(const_cast<void*>(p));
  if (handle->Magic != kHandleMagic || handle->Kind != kind) throw TInvalidHandle{what};
  return static_cast<T*>(handle);
}

// Marks which thread is inside a service context or error handle; a second
// thread entering counts as a concurrency violation. Nested entries of the
// same thread (a bind callback calling OCIAttrGet) are fine.
struct TUseMark {
  std::atomic<std::uint64_t> Owner{0};
};

class TUse {
 public:
  explicit TUse(TUseMark* mark);
  ~TUse();
  TUse(const TUse&) = delete;
  TUse& operator=(const TUse&) = delete;

 private:
  TUseMark* FMark = nullptr;  // null: not owned by this object
};

// A value of a result row or a returning clause; a text lies in its rows'
// arena (TRows).
struct TValue {
  enum class TType { Null, Integer, Real, Text } Type = TType::Null;
  std::int64_t Integer = 0;
  double Real = 0.0;
  std::uint32_t Offset = 0, Length = 0;  // the text in the arena
};

// Rows of a query or a returning clause: Width values a row in one array,
// their texts in one arena (one allocation for many values, not one each).
struct TRows {
  std::size_t Width = 0;
  std::vector<TValue> Values;
  std::string Arena;

  std::size_t Count() const { return Width == 0 ? 0 : Values.size() / Width; }
  const TValue& At(std::size_t row, std::size_t column) const {
    return Values[row * Width + column];
  }
  std::string_view Text(const TValue& value) const {
    return {Arena.data() + value.Offset, value.Length};
  }
  void Clear() {
    Width = 0;
    Values.clear();
    Arena.clear();
  }
};

// What describe says of a select-list column.
struct TColumn {
  std::string Name;  // upper case, as Oracle names unquoted columns
  ub2 DataType = SQLT_CHR;
  ub2 DataSize = 1;  // bytes (AL32UTF8: up to 4 a character)
  ub2 CharSize = 1;  // characters
  sb2 Precision = 0;
  sb1 Scale = 0;
  bool Declared = false;  // width from the declared type (else from the values)
};

struct TPoolState;

// What the analysis of a statement text found.
struct TStatementShape {
  int StatementClass = 0;  // TStatementClass
  ub2 StatementType = 0;   // OCI_ATTR_STMT_TYPE
  std::string AdaptedText;
  long long RowNumberBase = -1;
  bool LocksRows = false;  // a select ... for update
  std::vector<std::string> Inputs, Outputs;
  // Placeholders whose value an insert or update writes into a DATE column.
  std::vector<std::string> DateInputs;
};

// A physical session: one connection to the file, logged on as User.
struct TSession {
  ~TSession();

  std::mutex Lock;  // held by every call working on the session
  TUseMark Use;
  TSqliteHandle Db;
  std::string Path;
  std::string User;                  // upper case
  std::shared_ptr<TPoolState> Pool;  // null for a standalone session
  std::string Tag;
  bool InUse = false;  // handed out by OCISessionGet (guarded by the pool's lock when pooled)
  bool Dead = false;   // the connection was lost
  // The database's restart count at logon (TWorld::Generation): a session
  // of an earlier one is cut off at its next call.
  std::uint64_t Generation = 0;
  // Session settings (alter session).
  std::string DateFormat = "DD-MON-RR";
  char DecimalChar = ',';
  char GroupChar = '.';
  bool ReadOnlyTransaction = false;  // "set transaction read only" until commit / rollback
  ub4 CallTimeoutMs = 0;             // OCI_ATTR_CALL_TIMEOUT of its service context; 0: none
  bool LoggedOff = false;
  // Compiled statements not in use, by their SQL text (the statement cache).
  std::map<std::string, sqlite3_stmt*> Cache;
  // What a text's analysis found (kind, placeholders, adapted text), by the
  // text: an OCIStmt of a text met before copies it.
  std::map<std::string, std::shared_ptr<const TStatementShape>> Shapes;
  // The row memory of the last statement released, for the next one (a
  // request's rows then cost no allocation).
  TRows SpareRows;
  // The implicit handles OCI_ATTR_SERVER and OCI_ATTR_SESSION give.
  std::unique_ptr<OCIServer> ServerHandle;
  std::unique_ptr<OCISession> SessionHandle;

  bool TransactionOpen() const {
    return Db && !Dead && (ReadOnlyTransaction || sqlite3_get_autocommit(Db.get()) == 0);
  }
};

// A pool of sessions (OCISessionPoolCreate).
struct TPoolState {
  // Constant once the pool is created (OCISessionPoolCreate).
  std::string Name;  // what OCISessionGet takes
  std::string Connect;
  std::string User, Password;
  ub4 Min = 0, Max = 1, Increment = 1;

  TMutex Lock;
  TCondVar Released;  // a session went back or left the pool
  ub1 GetMode GUARDED_BY(Lock) = OCI_SPOOL_ATTRVAL_WAIT;
  // 0: wait without bound (bounded by the double at 60 s).
  ub4 WaitTimeoutMs GUARDED_BY(Lock) = 0;
  ub4 StatementCacheSize GUARDED_BY(Lock) = 20;
  std::vector<std::shared_ptr<TSession>> Idle GUARDED_BY(Lock);
  int Open GUARDED_BY(Lock) = 0;  // sessions of the pool, idle or in use
  int Busy GUARDED_BY(Lock) = 0;
  bool Destroyed GUARDED_BY(Lock) = false;
};

}  // namespace ocidouble

// ---- The handles (opaque in uOciApi.h) ----

struct oci::OCIError : ocidouble::THandle {
  explicit OCIError(bool counted = true)
      : THandle(OCI_HTYPE_ERROR, ocidouble::TKind::Error, counted) {}
  ocidouble::TUseMark Use;
  bool HasRecord = false;
  int Code = 0;
  std::string Text;  // without "ORA-nnnnn: "
  void Set(int code, std::string text) {
    HasRecord = true;
    Code = code;
    Text = std::move(text);
  }
};

struct oci::OCIEnv : ocidouble::THandle {
  OCIEnv() : THandle(OCI_HTYPE_ENV, ocidouble::TKind::Env, true) {}
  ub4 Mode = 0;
  ub2 Charset = 0;
  // The error record of OCIErrorGet(env, 1, ..., OCI_HTYPE_ENV).
  bool HasRecord = false;
  int Code = 0;
  std::string Text;
};

struct oci::OCIAuthInfo : ocidouble::THandle {
  OCIAuthInfo() : THandle(OCI_HTYPE_AUTHINFO, ocidouble::TKind::AuthInfo, true) {}
  std::string User, Password, DriverName;
};

struct oci::OCISPool : ocidouble::THandle {
  OCISPool() : THandle(OCI_HTYPE_SPOOL, ocidouble::TKind::Pool, true) {}
  std::shared_ptr<ocidouble::TPoolState> State = std::make_shared<ocidouble::TPoolState>();
  bool Created = false;
};

struct oci::OCIServer : ocidouble::THandle {
  explicit OCIServer(ocidouble::TSession* session)
      : THandle(OCI_HTYPE_SERVER, ocidouble::TKind::Server, false), Session(session) {}
  ocidouble::TSession* Session;
};

struct oci::OCISession : ocidouble::THandle {
  explicit OCISession(ocidouble::TSession* session)
      : THandle(OCI_HTYPE_SESSION, ocidouble::TKind::Session, false), Session(session) {}
  ocidouble::TSession* Session;
};

struct oci::OCISvcCtx : ocidouble::THandle {
  OCISvcCtx() : THandle(OCI_HTYPE_SVCCTX, ocidouble::TKind::SvcCtx, true) {}
  std::shared_ptr<ocidouble::TSession> Session;
  ub4 StatementCacheSize = 20;
};

struct oci::OCIBind : ocidouble::THandle {
  OCIBind() : THandle(OCI_HTYPE_BIND, ocidouble::TKind::Bind, true) {}
  OCIStmt* Stmt = nullptr;
  std::string Name;  // lower case, without ':'
  void* Value = nullptr;
  sb8 ValueSize = 0;
  ub2 Dty = 0;
  sb2* Indicator = nullptr;
  ub4* Length = nullptr;
  ub2* ReturnCode = nullptr;
  ub4 Mode = 0;
  void* InContext = nullptr;
  OCICallbackInBind InCallback = nullptr;
  void* OutContext = nullptr;
  OCICallbackOutBind OutCallback = nullptr;
  ub4 RowsReturned = 0;
  ub4 MaxDataSize = 0;
};

struct oci::OCIDefine : ocidouble::THandle {
  OCIDefine() : THandle(OCI_HTYPE_DEFINE, ocidouble::TKind::Define, true) {}
  ub4 Position = 0;
  void* Value = nullptr;
  sb8 ValueSize = 0;
  ub2 Dty = 0;
  sb2* Indicator = nullptr;
  ub4* Length = nullptr;
  ub2* ReturnCode = nullptr;
};

struct oci::OCIParam : ocidouble::THandle {
  explicit OCIParam(ocidouble::TColumn column)
      : THandle(OCI_DTYPE_PARAM, ocidouble::TKind::Param, true), Column(std::move(column)) {}
  ocidouble::TColumn Column;
};

struct oci::OCIStmt : ocidouble::THandle {
  OCIStmt() : THandle(OCI_HTYPE_STMT, ocidouble::TKind::Stmt, true) {}
  ~OCIStmt() override;
  std::shared_ptr<ocidouble::TSession> Session;
  std::string Sql;
  ub2 StatementType = 0;
  std::vector<std::string> Inputs;   // placeholder names, lower case, first appearance order
  std::vector<std::string> Outputs;  // "returning ... into" names
  std::vector<std::unique_ptr<OCIBind>> Binds;
  std::vector<std::unique_ptr<OCIDefine>> Defines;
  ub4 PrefetchRows = 1;
  int StatementClass = 0;               // ocidouble::TStatementClass
  std::string AdaptedText;              // what SQLite prepares
  long long RowNumberBase = -1;         // the paging wrapper's row number (see uSqliteDialect.h)
  bool LocksRows = false;               // select ... for update: begins a transaction
  std::vector<std::string> DateInputs;  // see TStatementShape
  sqlite3_stmt* Prepared = nullptr;     // compiled at the first execute (errors come there)
  // After execute.
  bool Executed = false;
  bool IsQuery = false;
  ub8 RowCount = 0;
  std::vector<ocidouble::TColumn> Columns;
  ocidouble::TRows Rows;
  std::size_t Delivered = 0;  // rows given to the caller by fetches
  std::size_t AtClient = 0;   // rows the client has received (execute's prefetch, fetch trips)
  bool EndKnown = false;      // the client knows there are no rows after AtClient
  bool Finished = false;      // a fetch returned OCI_NO_DATA
  ub4 RowsFetched = 0;
};
