#pragma once
// OCIAttrGet and OCIAttrSet of the double: the attributes the Oracle
// backend reads and sets, on the handle kinds that have them. Another
// attribute raises ORA-24315 (illegal attribute type), as does
// OCI_ATTR_CALL_TIMEOUT when the double plays a client older than 18.1.
// Threads: no session lock is taken (a bind callback reads attributes while
// its execute holds it).

#include "uOciDoubleHandles.h"

namespace ocidouble {

void GetAttribute(THandle& handle, void* value, ub4* size, ub4 attribute);
void SetAttribute(THandle& handle, const void* value, ub4 size, ub4 attribute);

}  // namespace ocidouble
