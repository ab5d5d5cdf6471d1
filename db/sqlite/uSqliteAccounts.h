#pragma once
// Accounts of an embedded database file: the user names and salted password
// hashes that a logon to the file is checked against, kept in the file's
// table vorand_account (user_name text primary key, salt blob, hash blob,
// iterations integer, created text).
//
// User names are stored upper-cased and compared without regard to letter
// case (as Oracle compares unquoted user names); allowed are 1 to 128
// characters from letters, digits and "_$#.@-", starting with a letter or a
// digit. Passwords are case-sensitive, 1 to 1024 bytes. The hash is
// PBKDF2-HMAC-SHA-256 (OpenSSL) with a 16-byte random salt.
//
// Used by the administrator's tool tools/vorand-accounts.cpp and by the demo
// data directory command. Errors: EDatabaseError (db/uDbError.h); an invalid
// user name or password raises EInvalidAccount.
//
// Threads: one TSqliteAccounts object belongs to one thread; several objects
// (and running servers) may work on the same file at once.

#include <string>
#include <vector>

#include "common/uKwExcept.h"

struct sqlite3;

// The iteration count of new hashes (OWASP's figure for PBKDF2-HMAC-SHA-256).
inline constexpr int kDefaultPasswordIterations = 600000;
// The lowest count accepted (tests use it to stay fast).
inline constexpr int kMinimumPasswordIterations = 1000;

class EInvalidAccount : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInvalidAccount"; }
};

struct TSqliteAccount {
  std::string UserName;  // upper case
  int Iterations = 0;
  std::string Created;  // ISO-8601 UTC
};

// Creates a new, empty embedded database file (WAL mode) with the account
// table. Raises EDatabaseError when the file already exists or cannot be
// created; an existing file is never touched.
void CreateSqliteDatabase(const std::string& path);

class TSqliteAccounts {
 public:
  // Opens an existing database file and creates the account table in it when
  // it is missing. Raises EDatabaseError ORA-12154 for a missing file.
  explicit TSqliteAccounts(const std::string& path);
  ~TSqliteAccounts();
  TSqliteAccounts(const TSqliteAccounts&) = delete;
  TSqliteAccounts& operator=(const TSqliteAccounts&) = delete;

  // Raises EInvalidAccount for a bad name or password, EDatabaseError
  // ORA-00001 when the account exists.
  void CreateAccount(const std::string& userName, const std::string& password,
                     int iterations = kDefaultPasswordIterations);
  // Raises EInvalidAccount when there is no such account.
  void RemoveAccount(const std::string& userName);
  // New salt and hash. Raises EInvalidAccount when there is no such account.
  void SetPassword(const std::string& userName, const std::string& password,
                   int iterations = kDefaultPasswordIterations);
  bool HasAccount(const std::string& userName) const;
  // Every account, ordered by name. Never returns salts or hashes.
  std::vector<TSqliteAccount> ListAccounts() const;

  // The stored form of a user name; raises EInvalidAccount when not allowed.
  static std::string NormalizeUserName(const std::string& userName);

 private:
  sqlite3* FDb = nullptr;  // owned
};
