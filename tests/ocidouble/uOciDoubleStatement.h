#pragma once
// Statements of the double: prepare (nothing is checked but the handle:
// SQL errors come at execute, as from the server), bind by name, execute
// through the embedded backend's dialect adaptation on the session's file,
// returning-into through the bind callbacks, describe, define and array
// fetch. Bound buffers are read during execute and define buffers written
// during fetch, as the client library does.
//
// Threads: every function runs under the statement's session lock.

#include "uOciDoubleCall.h"
#include "uOciDoubleHandles.h"

namespace ocidouble {

OCIStmt* Prepare(TSession& session, const std::shared_ptr<TSession>& owner, std::string sql);
// Frees stmt with its binds and defines; its compiled form goes back to the
// session's statement cache unless it failed (dropFromCache).
void Release(OCIStmt* stmt, bool dropFromCache) noexcept;

OCIBind* BindByName(OCIStmt& stmt, std::string_view placeholder, void* value, sb8 valueSize,
                    ub2 dty, sb2* indicator, ub4* length, ub2* returnCode, ub4 mode);
OCIDefine* DefineByPos(OCIStmt& stmt, ub4 position, void* value, sb8 valueSize, ub2 dty,
                       sb2* indicator, ub4* length, ub2* returnCode);

// Returns OCI_SUCCESS, OCI_SUCCESS_WITH_INFO (a value truncated: the error
// record says ORA-24345) or OCI_NO_DATA; raises for errors.
sword Execute(TCallContext& context, OCIStmt& stmt, OCIError& error, ub4 iters, ub4 mode);
sword Fetch(TCallContext& context, OCIStmt& stmt, OCIError& error, ub4 rows);

// The describe of select-list column position (from 1), for OCIParamGet.
const TColumn& DescribeColumn(const OCIStmt& stmt, ub4 position);

}  // namespace ocidouble
