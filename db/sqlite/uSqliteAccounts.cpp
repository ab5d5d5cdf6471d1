/*
 * Keeps the logon accounts of an embedded SQLite file, one row per user name in vorand_account. A
 * name is normalised before it reaches a statement, so storage and lookup use the same upper-case
 * key. A new password is checked first, then hashed with a fresh salt, and only salt, hash and
 * iteration count are written. The SQL of the account methods runs through a small statement
 * wrapper that is prepared, bound and stepped on the object's one connection, and SQLite failures
 * surface there as exceptions.
 */
#include "db/sqlite/uSqliteAccounts.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <cctype>
#include <ctime>

#include "db/sqlite/uSqliteErrors.h"
#include "db/sqlite/uSqliteFile.h"
#include "db/sqlite/uSqlitePassword.h"
#include "db/sqlite/uSqliteUpperIndexes.h"
#include "db/uDbError.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr size_t kMaxUserName = 128;
constexpr size_t kMaxPassword = 1024;

// A prepared statement that finalises itself.
class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) : FDb(db) {
    const int rc = sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
    // The destructor does not run when a constructor throws, but nothing leaks: SQLite sets the
    // statement pointer to null when preparing fails.
    if (rc != SQLITE_OK) RaiseSqliteError(db, rc);
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  void Text(int index, const std::string& value) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so the string must
    // stay alive and unchanged until the last Step. Pass a named variable, not a temporary.
    sqlite3_bind_text(FStmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  }
  void Blob(int index, const std::string& value) {
    sqlite3_bind_blob(FStmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  }
  void Int(int index, int value) { sqlite3_bind_int(FStmt, index, value); }
  // Steps once; true when a row came back.
  bool Step() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    // A write ends with SQLITE_DONE and gives false; a constraint violation or a lock that could
    // not be had raises here.
    if (rc != SQLITE_DONE) RaiseSqliteError(FDb, rc);
    return false;
  }
  sqlite3_stmt* Get() const { return FStmt; }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// Both limits are inclusive: 1024 bytes and exactly kMinimumPasswordIterations pass. Callers run
// this before the deliberately slow hashing.
void CheckPassword(const std::string& password, int iterations) {
  if (password.empty() || password.size() > kMaxPassword) {
    throw EInvalidAccount("A password must be 1 to 1024 bytes long");
  }
  if (iterations < kMinimumPasswordIterations) {
    throw EInvalidAccount("Too few password hash iterations");
  }
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char buffer[32];
  // The text is 19 characters long with no zone suffix, so readers must know that it is UTC.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
  return buffer;
}

}  // namespace

// Works byte by byte and gives the table key: "scott.dev" becomes "SCOTT.DEV", while "_scott" is
// refused for its first character. The casts to unsigned char matter because the cctype functions
// are undefined for negative values.
std::string TSqliteAccounts::NormalizeUserName(const std::string& userName) {
  auto allowed = [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '.' || c == '@' || c == '-';
  };
  if (userName.empty() || userName.size() > kMaxUserName ||
      !std::isalnum(static_cast<unsigned char>(userName[0]))) {
    throw EInvalidAccount(
        "A user name must be 1 to 128 characters and start with a letter or digit");
  }
  std::string out;
  out.reserve(userName.size());
  for (char c : userName) {
    if (!allowed(static_cast<unsigned char>(c))) {
      throw EInvalidAccount("A user name may hold only letters, digits and _$#.@-");
    }
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

void CreateSqliteDatabase(const std::string& path) {
  TSqliteHandle db = OpenSqliteFile(path, TSqliteOpenMode::CreateNew, kBusyTimeoutMs);
  ExecSqlite(db.get(), kAccountTableSql);
  // Any upper() index is made later by a connection of this backend, with
  // its upper(): the new file follows it from the start.
  RefreshUpperIndexes(db.get());
}

TSqliteAccounts::TSqliteAccounts(const std::string& path) {
  TSqliteHandle db = OpenSqliteFile(path, TSqliteOpenMode::Existing, kBusyTimeoutMs);
  ExecSqlite(db.get(), kAccountTableSql);
  // Ownership moves only after the table exists. If ExecSqlite throws, the local handle still
  // closes the connection, which this class's destructor would not do for a half-built object.
  FDb = db.release();
}

TSqliteAccounts::~TSqliteAccounts() { TSqliteCloser()(FDb); }

void TSqliteAccounts::CreateAccount(const std::string& userName, const std::string& password,
                                    int iterations) {
  const std::string name = NormalizeUserName(userName);
  CheckPassword(password, iterations);
  const std::string salt = NewPasswordSalt();
  std::string hash = HashPassword(password, salt, iterations);
  TStatement insert(FDb,
                    "INSERT INTO vorand_account (user_name, salt, hash, iterations, created) "
                    "VALUES (?1, ?2, ?3, ?4, ?5)");
  const std::string created = UtcNow();
  insert.Text(1, name);
  insert.Blob(2, salt);
  insert.Blob(3, hash);
  insert.Int(4, iterations);
  insert.Text(5, created);
  try {
    insert.Step();
  } catch (const EDatabaseError& e) {
    OPENSSL_cleanse(hash.data(), hash.size());
    // The insert itself detects a duplicate, so two connections adding the same name cannot both
    // succeed, as they might with a separate look-up first.
    if (e.ErrorCode() == DbErrorCode::kUniqueConstraint) {
      throw EDatabaseError(DbErrorCode::kUniqueConstraint, "account " + name + " already exists",
                           e.NativeCode());
    }
    throw;
  }
  // The wipe has to follow Step, because the statement reads the hash straight from this buffer.
  OPENSSL_cleanse(hash.data(), hash.size());
}

void TSqliteAccounts::RemoveAccount(const std::string& userName) {
  const std::string name = NormalizeUserName(userName);
  TStatement remove(FDb, "DELETE FROM vorand_account WHERE user_name = ?1");
  remove.Text(1, name);
  remove.Step();
  // Deleting no row is a success for SQLite, so the change count tells whether the account
  // existed. Read it before another write on this connection replaces it.
  if (sqlite3_changes(FDb) == 0) throw EInvalidAccount("No account " + name);
}

void TSqliteAccounts::SetPassword(const std::string& userName, const std::string& password,
                                  int iterations) {
  const std::string name = NormalizeUserName(userName);
  CheckPassword(password, iterations);
  const std::string salt = NewPasswordSalt();
  const std::string hash = HashPassword(password, salt, iterations);
  TStatement update(FDb,
                    "UPDATE vorand_account SET salt = ?2, hash = ?3, iterations = ?4 "
                    "WHERE user_name = ?1");
  update.Text(1, name);
  update.Blob(2, salt);
  update.Blob(3, hash);
  update.Int(4, iterations);
  update.Step();
  // SQLite counts matched rows, so zero means that the name is absent. The creation time stays as
  // it was.
  if (sqlite3_changes(FDb) == 0) throw EInvalidAccount("No account " + name);
}

bool TSqliteAccounts::HasAccount(const std::string& userName) const {
  std::string name;
  try {
    name = NormalizeUserName(userName);
  } catch (const EInvalidAccount&) {
    // A name that breaks the rules cannot have been stored through CreateAccount, so the answer is
    // no; database errors still reach the caller.
    return false;
  }
  TStatement select(FDb, "SELECT 1 FROM vorand_account WHERE user_name = ?1");
  select.Text(1, name);
  return select.Step();
}

std::vector<TSqliteAccount> TSqliteAccounts::ListAccounts() const {
  TStatement select(FDb,
                    "SELECT user_name, iterations, created FROM vorand_account ORDER BY user_name");
  std::vector<TSqliteAccount> accounts;
  while (select.Step()) {
    TSqliteAccount account;
    // The column pointer is valid only until the next Step, hence the copy into the account's own
    // string.
    account.UserName = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 0));
    account.Iterations = sqlite3_column_int(select.Get(), 1);
    account.Created = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 2));
    accounts.push_back(std::move(account));
  }
  return accounts;
}
