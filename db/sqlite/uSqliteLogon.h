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
// While nothing is remembered (after a start), many requests arrive with the
// same account at once. Only one of them runs the hash: checks with the same
// file, user, stored salt and hash and password wait for the one already
// running and share its outcome (an acceptance, a refusal or an error). Only
// an acceptance is remembered; a refusal costs the next check the hash again.
// Unknown users go the same way, against a fixed salt.
//
// Threads: Check may be called from any thread; the memory has one lock,
// which is not held while hashing or reading the database.

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/uThreadAnnotations.h"

struct sqlite3;
struct sqlite3_stmt;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

// Ends the logon check's account lookup (see TSqliteLogonCheck::Check): the
// read it holds ends with it unless another statement is still reading.
void EndAccountLookup(sqlite3_stmt* lookup) noexcept;

// The slow hash of a password with a salt over a number of rounds.
using TPasswordHashFunction =
    std::function<std::string(std::string_view password, std::string_view salt, int iterations)>;

struct TSqliteLogonOptions {
  // Checks with the same values share one hash. false: each check runs its
  // own, as before the sharing (for benchmarks that compare the two).
  bool ShareHashes = true;
  // The slow hash; unset: HashPassword (uSqlitePassword.h). Tests count its
  // runs through it. Called without any lock held, from checking threads.
  TPasswordHashFunction Hash;
};

class TSqliteLogonCheck {
 public:
  explicit TSqliteLogonCheck(TSqliteLogonOptions options = {});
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

  // Checks now waiting for another check's hash (for tests and figures).
  std::size_t Waiting() const EXCLUDES(FLock);

 private:
  // What one check compares the password against.
  struct TAttempt {
    bool Known = false;  // false: no such account; the hash runs all the same
    std::string Key;     // the file and the stored user name
    std::string Salt;
    std::string Hash;
    int Iterations = 0;
  };
  // One hash run that concurrent identical checks share. Its fields are
  // guarded by FLock.
  struct TFlight {
    bool Done = false;
    bool Accepted = false;
    std::exception_ptr Error;
  };
  struct TVerified {
    std::string Salt;
    std::string Hash;
    std::string PasswordMac;
  };
  struct TMacFree {
    void operator()(EVP_MAC_CTX* context) const noexcept;
  };
  std::string Mac(const std::string& password) EXCLUDES(FLock);
  // The password against the attempt's salt and hash, or the memory of an
  // earlier match. Raises ORA-01017 when it does not match, or what the hash
  // raised.
  void Verify(const TAttempt& attempt, const std::string& password) EXCLUDES(FLock);
  // Runs the hash and compares; true when the password matches.
  bool RunHash(const TAttempt& attempt, const std::string& password) const EXCLUDES(FLock);

  // Constant after construction
  const TSqliteLogonOptions FOptions;
  // HMAC-SHA-256 keyed with a random key.
  std::unique_ptr<EVP_MAC_CTX, TMacFree> FMacTemplate;

  mutable TMutex FLock;
  TCondVar FFlightDone;  // signalled when any flight ends
  std::map<std::string, TVerified> FVerified GUARDED_BY(FLock);
  // The attempt's values and the password's HMAC -> the hash running for them.
  std::map<std::string, std::shared_ptr<TFlight>> FFlights GUARDED_BY(FLock);
  std::size_t FWaiting GUARDED_BY(FLock) = 0;
  std::vector<std::unique_ptr<EVP_MAC_CTX, TMacFree>> FSpareMacs GUARDED_BY(FLock);
};
