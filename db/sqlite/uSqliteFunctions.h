#pragma once
// Oracle functions that the embedded backend registers on every connection,
// so that SQL written for Oracle runs unchanged:
//   to_char(x)        x as text: integers in decimal, reals in their shortest
//                     plain decimal form ("12" for 12.0), texts unchanged,
//                     NULL stays NULL
//   to_date(t, fmt)   reads t by the Oracle format fmt (YYYY, MM, DD, HH24,
//                     MI, SS, ...) and gives ISO-8601 "YYYY-MM-DDTHH:MM:SS",
//                     the form dates are stored in, so comparisons order
//                     correctly; a mismatch fails the statement with
//                     ORA-01861 and its relatives; NULL stays NULL
//   nvl(a, b)         a unless it is NULL, else b
//   upper(x)          x upper-cased as Oracle does it, every character by
//                     its single Unicode upper case (common/uKwUnicode.h),
//                     in place of SQLite's own, which changes only ASCII
//                     letters; NULL stays NULL, numbers become their text
//   cms_common_getsid()  a new unique positive 64-bit key (the adapter turns
//                     "cms_common.GetSid()" into this call)
// and sets per connection: case-sensitive LIKE (as Oracle's), and a view
// "dual" with one row and the column "dummy" = 'X'.
//
// Threads: registration runs on the connection's thread; the sid generator
// is shared and lock-free.

#include <cstdint>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// Registers the functions and settings above on an open connection. Returns
// an SQLite result code (SQLITE_OK on success).
int RegisterOracleCompatibility(sqlite3* db);

// Registers upper() alone (for connections that build the upper() indexes,
// see db/sqlite/uSqliteUpperIndexes.h). Returns an SQLite result code.
//
// A connection without it (the sqlite3 shell, for instance) has SQLite's
// ASCII-only upper(): a row it writes gets ASCII upper-cased entries in the
// upper() indexes, and its "PRAGMA integrity_check" computes the ASCII
// upper() too, so it reports the entries of names with non-ASCII letters as
// wrong although they are right for this backend.
int RegisterUnicodeUpper(sqlite3* db);

// A new key: milliseconds since 2020-01-01 in the high 41 bits and a counter
// starting at a random per-process offset in the low 22 bits, never equal to
// or below an earlier key of this process. Safe from any thread.
std::int64_t NewSid();

// The text an Oracle client shows for a number (as to_char(x)): integral
// values without a fraction, others with up to 15 significant digits.
// Writes into buffer (at least 32 bytes) and returns the length.
int FormatOracleNumber(double value, char* buffer);

// Sets the result of an SQLite function to to_char(value) as above: NULL
// stays NULL, integers in decimal, texts unchanged, reals as realText writes
// them into a buffer of 64 bytes (returning the length; it gets data), or by
// FormatOracleNumber when realText is null. For functions that write numbers
// by other settings (a session's decimal character, for instance).
using TRealText = int (*)(double value, char* buffer, const void* data);
void ResultToChar(sqlite3_context* context, sqlite3_value* value, TRealText realText = nullptr,
                  const void* data = nullptr);
