#pragma once
// Values between the file and the caller's buffers: a row read from SQLite
// into a TRows, a value's text as the session's settings write it, a bound
// buffer read as a value, and a value written into a define or out-bind
// buffer (with Oracle's indicator, length and column return code).
// Threads: under the session's lock.

#include <optional>
#include <string>
#include <string_view>

#include "uOciDoubleHandles.h"

namespace ocidouble {

// Appends the current row's first count columns to rows. An empty text is
// NULL, as Oracle stores it.
void ReadRow(sqlite3_stmt* stmt, int count, TRows& rows);

// Room for a value's text when it is not the stored text itself.
struct TTextScratch {
  char Small[64];
  std::string Large;
};

// The value as text by the session's settings: numbers with its decimal
// character, DATE columns by its NLS_DATE_FORMAT, CHAR columns padded to
// their width. text is the value's own text (Text values). None for NULL.
// column may be null (no describe). The view lives as long as text and
// scratch.
std::optional<std::string_view> ValueText(const TValue& value, std::string_view text,
                                          const TColumn* column, const TSession& session,
                                          TTextScratch& scratch);

// A bound buffer as a value.
struct TBound {
  TValue::TType Type = TValue::TType::Null;
  std::int64_t Integer = 0;
  double Real = 0.0;
  std::string Text;
};
// Raises ORA-03115 for a type the double does not take, ORA-01858 for an
// impossible date.
TBound ReadBound(const void* buffer, sb8 size, ub2 dty, const sb2* indicator, const ub4* length);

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
// Writes value (text: its own text); returns false when it was truncated
// (return code 1406). Raises ORA-01405 for NULL without an indicator,
// ORA-00932 for a type the double cannot convert to.
bool WriteValue(const TValue& value, std::string_view text, const TColumn* column,
                const TSession& session, const TTarget& target);

}  // namespace ocidouble
