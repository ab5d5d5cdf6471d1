#pragma once
// Values between the file and the caller's buffers: a column value read
// from SQLite, its text as the session's settings write it, a bound buffer
// read as a value, and a value written into a define or out-bind buffer
// (with Oracle's indicator, length and column return code).
// Threads: under the session's lock.

#include <optional>
#include <string>

#include "uOciDoubleHandles.h"

namespace ocidouble {

// The value of column index of the current row. An empty text is NULL, as
// Oracle stores it.
TValue ReadColumn(sqlite3_stmt* stmt, int index);

// The value as text by the session's settings: numbers with its decimal
// character, DATE columns by its NLS_DATE_FORMAT, CHAR columns padded to
// their width. None for NULL. column may be null (no describe).
std::optional<std::string> ValueText(const TValue& value, const TColumn* column,
                                     const TSession& session);

// A bound buffer as a value (raises ORA-03115 for a type the double does
// not take, ORA-01858 for an impossible date).
TValue ReadBound(const void* buffer, sb8 size, ub2 dty, const sb2* indicator, const ub4* length);

// The target of one value: buffer of size bytes and its row's indicator,
// length and return code (each may be null).
struct TTarget {
  void* Buffer = nullptr;
  sb8 Size = 0;
  ub2 Dty = SQLT_CHR;
  sb2* Indicator = nullptr;
  ub4* Length = nullptr;
  ub2* ReturnCode = nullptr;
};
// Writes value; returns false when it was truncated (return code 1406).
// Raises ORA-01405 for NULL without an indicator, ORA-00932 for a type the
// double cannot convert to.
bool WriteValue(const TValue& value, const TColumn* column, const TSession& session,
                const TTarget& target);

}  // namespace ocidouble
