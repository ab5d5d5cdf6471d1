#include "db/sqlite/uSqliteErrors.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

#include "db/uDbError.h"

namespace {

struct TCodeText {
  int Code;
  const char* Text;
};

// Oracle's wording for the numbers this backend raises.
constexpr TCodeText kTexts[] = {
    {DbErrorCode::kUniqueConstraint, "unique constraint violated"},
    {DbErrorCode::kResourceBusy,
     "resource busy and acquire with NOWAIT specified or timeout expired"},
    {DbErrorCode::kInvalidSql, "invalid SQL statement"},
    {DbErrorCode::kInvalidIdentifier, "invalid identifier"},
    {DbErrorCode::kTableDoesNotExist, "table or view does not exist"},
    {DbErrorCode::kCannotInsertNull, "cannot insert NULL"},
    {DbErrorCode::kBlockCorrupted, "database file is corrupt or not a database"},
    {DbErrorCode::kCheckConstraint, "check constraint violated"},
    {DbErrorCode::kParentKeyNotFound, "integrity constraint violated - parent key not found"},
    {DbErrorCode::kReadOnly, "database open for read-only access"},
    {DbErrorCode::kUnresolvedService, "database file cannot be opened"},
    {DbErrorCode::kInternal, "internal error"},
};
static_assert(std::size(kTexts) == 12);

const char* TextFor(int code) {
  for (const TCodeText& t : kTexts) {
    if (t.Code == code) return t.Text;
  }
  return "database error";
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

int OracleCodeForSqlite(int rc, const std::string& message) {
  // A registered function (to_date) reports Oracle's own number in its text.
  if (message.rfind("ORA-", 0) == 0 && message.size() > 9) {
    return std::atoi(message.c_str() + 4);
  }
  switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
      return DbErrorCode::kUniqueConstraint;
    case SQLITE_CONSTRAINT_NOTNULL:
      return DbErrorCode::kCannotInsertNull;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return DbErrorCode::kParentKeyNotFound;
    case SQLITE_CONSTRAINT_CHECK:
      return DbErrorCode::kCheckConstraint;
    default:
      break;
  }
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DbErrorCode::kResourceBusy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return DbErrorCode::kBlockCorrupted;
    case SQLITE_READONLY:
      return DbErrorCode::kReadOnly;
    case SQLITE_CANTOPEN:
      return DbErrorCode::kUnresolvedService;
    case SQLITE_CONSTRAINT:
      return DbErrorCode::kCheckConstraint;
    case SQLITE_ERROR:
      // SQLite reports compile errors with one code; its text tells them apart.
      if (Contains(message, "no such table")) return DbErrorCode::kTableDoesNotExist;
      // "has no column named": an insert naming a column the table lacks,
      // which Oracle refuses as an invalid identifier too.
      if (Contains(message, "no such column") || Contains(message, "has no column named") ||
          Contains(message, "no such function")) {
        return DbErrorCode::kInvalidIdentifier;
      }
      return DbErrorCode::kInvalidSql;
    default:
      return DbErrorCode::kInternal;
  }
}

void RaiseSqliteError(sqlite3* db, int rc) {
  std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int code = OracleCodeForSqlite(rc, message);
  if (message.rfind("ORA-", 0) == 0) {
    // Already Oracle's text: drop the "ORA-nnnnn: " that EDatabaseError adds.
    const size_t colon = message.find(": ");
    throw EDatabaseError(code, colon == std::string::npos ? message : message.substr(colon + 2),
                         rc);
  }
  throw EDatabaseError(code, std::string(TextFor(code)) + " (" + message + ")", rc);
}
