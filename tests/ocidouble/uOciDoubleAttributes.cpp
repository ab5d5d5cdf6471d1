#include "uOciDoubleAttributes.h"

#include <cstring>

#include "uOciDoubleWorld.h"

namespace ocidouble {

namespace {

[[noreturn]] void Illegal() { Fail(24315, "illegal attribute type"); }

template <class T>
void Put(void* out, T value) {
  if (out == nullptr) Fail(24315, "illegal attribute type (no target)");
  std::memcpy(out, &value, sizeof value);
}

void PutText(void* out, ub4* size, const std::string& text) {
  Put(out, reinterpret_cast<const OraText*>(text.data()));
  if (size != nullptr) *size = static_cast<ub4>(text.size());
}

template <class T>
T Take(const void* in) {
  if (in == nullptr) Fail(24315, "illegal attribute type (no value)");
  T value;
  std::memcpy(&value, in, sizeof value);
  return value;
}

std::string TakeText(const void* in, ub4 size) {
  return in == nullptr ? std::string() : std::string(static_cast<const char*>(in), size);
}

void CheckCallTimeoutSupported() {
  if (TWorld::Get().ClientMajor() < 18) Illegal();
}

void GetStmt(OCIStmt& stmt, void* value, ub4* size, ub4 attribute) {
  switch (attribute) {
    case OCI_ATTR_STMT_TYPE:
      return Put<ub2>(value, stmt.StatementType);
    case OCI_ATTR_STMT_IS_RETURNING:
      return Put<ub1>(value, stmt.Outputs.empty() ? 0 : 1);
    case OCI_ATTR_ROW_COUNT:
      return Put<ub4>(value, static_cast<ub4>(stmt.RowCount));
    case OCI_ATTR_UB8_ROW_COUNT:
      return Put<ub8>(value, stmt.RowCount);
    case OCI_ATTR_ROWS_FETCHED:
      return Put<ub4>(value, stmt.RowsFetched);
    case OCI_ATTR_PARAM_COUNT:
      return Put<ub4>(value, stmt.IsQuery ? static_cast<ub4>(stmt.Columns.size()) : 0);
    case OCI_ATTR_PREFETCH_ROWS:
      return Put<ub4>(value, stmt.PrefetchRows);
    default:
      (void)size;
      Illegal();
  }
}

void GetParam(OCIParam& param, void* value, ub4* size, ub4 attribute) {
  const TColumn& column = param.Column;
  switch (attribute) {
    case OCI_ATTR_DATA_TYPE:
      return Put<ub2>(value, column.DataType);
    case OCI_ATTR_DATA_SIZE:
      return Put<ub2>(value, column.DataSize);
    case OCI_ATTR_CHAR_SIZE:
      return Put<ub2>(
          value, column.DataType == SQLT_CHR || column.DataType == SQLT_AFC ? column.CharSize : 0);
    case OCI_ATTR_NAME:
      return PutText(value, size, column.Name);
    case OCI_ATTR_PRECISION:
      return Put<sb2>(value, column.Precision);
    case OCI_ATTR_SCALE:
      return Put<sb1>(value, column.Scale);
    case OCI_ATTR_IS_NULL:
      return Put<ub1>(value, 1);
    case OCI_ATTR_CHARSET_FORM:
      return Put<ub1>(value, 1);
    default:
      Illegal();
  }
}

void GetPool(OCISPool& pool, void* value, ub4 attribute) {
  TPoolState& state = *pool.State;
  TMutexLock lock(state.Lock);
  switch (attribute) {
    case OCI_ATTR_SPOOL_BUSY_COUNT:
      return Put<ub4>(value, static_cast<ub4>(state.Busy));
    case OCI_ATTR_SPOOL_OPEN_COUNT:
      return Put<ub4>(value, static_cast<ub4>(state.Open));
    case OCI_ATTR_SPOOL_GETMODE:
      return Put<ub1>(value, state.GetMode);
    case OCI_ATTR_SPOOL_STMTCACHESIZE:
      return Put<ub4>(value, state.StatementCacheSize);
    case OCI_ATTR_SPOOL_WAIT_TIMEOUT:
      return Put<ub4>(value, state.WaitTimeoutMs);
    case OCI_ATTR_SPOOL_TIMEOUT:
      return Put<ub4>(value, 0);
    default:
      Illegal();
  }
}

void SetPool(OCISPool& pool, const void* value, ub4 attribute) {
  TPoolState& state = *pool.State;
  TMutexLock lock(state.Lock);
  switch (attribute) {
    case OCI_ATTR_SPOOL_GETMODE: {
      const ub1 mode = Take<ub1>(value);
      if (mode > OCI_SPOOL_ATTRVAL_TIMEDWAIT) Illegal();
      state.GetMode = mode;
      return;
    }
    case OCI_ATTR_SPOOL_STMTCACHESIZE:
      state.StatementCacheSize = Take<ub4>(value);
      return;
    case OCI_ATTR_SPOOL_WAIT_TIMEOUT:
      state.WaitTimeoutMs = Take<ub4>(value);
      return;
    case OCI_ATTR_SPOOL_TIMEOUT:
      Take<ub4>(value);
      return;
    case OCI_ATTR_SPOOL_AUTH:
      return;
    default:
      Illegal();
  }
}

}  // namespace

void GetAttribute(THandle& handle, void* value, ub4* size, ub4 attribute) {
  switch (handle.Kind) {
    case TKind::Stmt:
      return GetStmt(static_cast<OCIStmt&>(handle), value, size, attribute);
    case TKind::Param:
      return GetParam(static_cast<OCIParam&>(handle), value, size, attribute);
    case TKind::Pool:
      return GetPool(static_cast<OCISPool&>(handle), value, attribute);
    case TKind::SvcCtx: {
      auto& svc = static_cast<OCISvcCtx&>(handle);
      switch (attribute) {
        case OCI_ATTR_SERVER:
          return Put<OCIServer*>(value, svc.Session->ServerHandle.get());
        case OCI_ATTR_SESSION:
          return Put<OCISession*>(value, svc.Session->SessionHandle.get());
        case OCI_ATTR_STMTCACHESIZE:
          return Put<ub4>(value, svc.StatementCacheSize);
        case OCI_ATTR_CALL_TIMEOUT:
          CheckCallTimeoutSupported();
          return Put<ub4>(value, svc.Session->CallTimeoutMs);
        default:
          Illegal();
      }
    }
    case TKind::Server:
      if (attribute != OCI_ATTR_SERVER_STATUS) Illegal();
      return Put<ub4>(value, static_cast<OCIServer&>(handle).Session->Dead
                                 ? OCI_SERVER_NOT_CONNECTED
                                 : OCI_SERVER_NORMAL);
    case TKind::Session:
      if (attribute != OCI_ATTR_TRANSACTION_IN_PROGRESS || TWorld::Get().ClientMajor() < 12) {
        Illegal();
      }
      return Put<boolean>(value, static_cast<OCISession&>(handle).Session->TransactionOpen());
    case TKind::Bind: {
      auto& bind = static_cast<OCIBind&>(handle);
      if (attribute == OCI_ATTR_ROWS_RETURNED) return Put<ub4>(value, bind.RowsReturned);
      if (attribute == OCI_ATTR_MAXDATA_SIZE) return Put<ub4>(value, bind.MaxDataSize);
      Illegal();
    }
    case TKind::Error:
      if (attribute != OCI_ATTR_ERROR_IS_RECOVERABLE) Illegal();
      return Put<boolean>(value, 0);
    case TKind::AuthInfo:
      if (attribute != OCI_ATTR_USERNAME) Illegal();
      return PutText(value, size, static_cast<OCIAuthInfo&>(handle).User);
    default:
      Illegal();
  }
}

void SetAttribute(THandle& handle, const void* value, ub4 size, ub4 attribute) {
  switch (handle.Kind) {
    case TKind::Stmt:
      if (attribute != OCI_ATTR_PREFETCH_ROWS) Illegal();
      static_cast<OCIStmt&>(handle).PrefetchRows = Take<ub4>(value);
      return;
    case TKind::SvcCtx: {
      auto& svc = static_cast<OCISvcCtx&>(handle);
      if (attribute == OCI_ATTR_STMTCACHESIZE) {
        svc.StatementCacheSize = Take<ub4>(value);
        return;
      }
      if (attribute == OCI_ATTR_CALL_TIMEOUT) {
        CheckCallTimeoutSupported();
        svc.Session->CallTimeoutMs = Take<ub4>(value);
        return;
      }
      Illegal();
    }
    case TKind::AuthInfo: {
      auto& auth = static_cast<OCIAuthInfo&>(handle);
      if (attribute == OCI_ATTR_USERNAME) {
        auth.User = TakeText(value, size);
      } else if (attribute == OCI_ATTR_PASSWORD) {
        auth.Password = TakeText(value, size);
      } else if (attribute == OCI_ATTR_DRIVER_NAME) {
        auth.DriverName = TakeText(value, size);
      } else {
        Illegal();
      }
      return;
    }
    case TKind::Pool:
      return SetPool(static_cast<OCISPool&>(handle), value, attribute);
    case TKind::Bind: {
      auto& bind = static_cast<OCIBind&>(handle);
      if (attribute == OCI_ATTR_MAXDATA_SIZE) {
        bind.MaxDataSize = Take<ub4>(value);
        return;
      }
      if (attribute == OCI_ATTR_CHARSET_FORM) return;
      Illegal();
    }
    default:
      Illegal();
  }
}

}  // namespace ocidouble
