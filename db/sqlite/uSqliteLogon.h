#pragma once
// The logon check of embedded databases: user name and password against the
// file's account table, refused as Oracle refuses (ORA-01017).
//
// The stored hash is slow on purpose (hundreds of milliseconds), but every
// resource request logs on with the configured account. So a successful
// check is remembered: per file and user, the stored salt and hash it
// matched and an HMAC-SHA-256 of the password under a random per-process
// key. A later logon with the same stored hash and the same HMAC passes
// without the slow hash; a changed password or a removed account is seen at
// once, since the account row is read on every logon. Failed logons are
// never remembered and always cost the slow hash, unknown users included
// (so timing does not tell which user names exist).
//
// Threads: Check may be called from any thread; the memory has one lock,
// which is not held while hashing or reading the database.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/uThreadAnnotations.h"

struct sqlite3;
struct sqlite3_stmt;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

// Ends the logon check's account lookup (see TSqliteLogonCheck::Check): the
// read it holds ends with it unless another statement is still reading.
void EndAccountLookup(sqlite3_stmt* lookup) noexcept;

class TSqliteLogonCheck {
 public:
  TSqliteLogonCheck();
  ~TSqliteLogonCheck();

  // Checks the account on the open connection db of the file fileKey.
  // lookup is the connection's slot for the prepared account query (null at
  // first; the caller finalises it with the connection).
  // Raises EDatabaseError: ORA-01017 for an unknown user or a wrong password,
  // ORA-00942 when the file has no account table, others as the database
  // reports them.
  //
  // After a successful check the lookup is left open on the account row: it
  // holds the connection's read transaction, so that the session's first
  // query reads in the same one instead of taking the file's locks again.
  // The caller ends it with EndAccountLookup before anything else would
  // start or need a transaction of its own. After a failed check it is
  // ended already.
  void Check(sqlite3* db, sqlite3_stmt*& lookup, const std::string& fileKey,
             const std::string& username, const std::string& password) EXCLUDES(FLock);

 private:
  struct TVerified {
    std::string Salt;
    std::string Hash;
    std::string PasswordMac;
  };
  struct TMacFree {
    void operator()(EVP_MAC_CTX* context) const noexcept;
  };
  std::string Mac(const std::string& password) EXCLUDES(FLock);
  // The password against the account row's salt and hash, or the memory of
  // an earlier match; key names the file and user.
  void Verify(const std::string& key, const std::string& password, const std::string& salt,
              const std::string& hash, int iterations) EXCLUDES(FLock);

  // Constant after construction: HMAC-SHA-256 keyed with a random key.
  std::unique_ptr<EVP_MAC_CTX, TMacFree> FMacTemplate;

  TMutex FLock;
  std::map<std::string, TVerified> FVerified GUARDED_BY(FLock);
  std::vector<std::unique_ptr<EVP_MAC_CTX, TMacFree>> FSpareMacs GUARDED_BY(FLock);
};
