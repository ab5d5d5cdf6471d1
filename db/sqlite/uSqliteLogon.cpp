#include "db/sqlite/uSqliteLogon.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <utility>

#include "common/uKwExcept.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteErrors.h"
#include "db/sqlite/uSqlitePassword.h"
#include "db/uDbError.h"

namespace {

// Entries kept at most; beyond that the memory starts afresh (it only saves
// time, so forgetting is harmless).
constexpr size_t kMaxRemembered = 4096;
// HMAC states kept for reuse: about one per thread that logs on at once.
constexpr size_t kMaxSpareMacs = 64;

[[noreturn]] void Refuse() {
  throw EDatabaseError(DbErrorCode::kLogonDenied, "invalid username/password; logon denied");
}

struct TAccountRow {
  bool Found = false;
  std::string Salt, Hash;
  int Iterations = 0;
};

TAccountRow ReadAccount(sqlite3* db, sqlite3_stmt*& stmt, const std::string& userName) {
  if (stmt == nullptr) {
    // Prepared once per connection, since every request logs on.
    const int rc = sqlite3_prepare_v3(
        db, "SELECT salt, hash, iterations FROM vorand_account WHERE user_name = ?1", -1,
        SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db);
      if (message.find("no such table") != std::string::npos) {
        throw EDatabaseError(DbErrorCode::kTableDoesNotExist,
                             "table or view does not exist (the database file has no account "
                             "table vorand_account; add accounts with vorand-accounts)",
                             rc);
      }
      RaiseSqliteError(db, rc);
    }
  }
  TAccountRow row;
  // A copy: the statement may stay open after this function (see Check).
  sqlite3_bind_text(stmt, 1, userName.data(), static_cast<int>(userName.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    row.Found = true;
    row.Salt.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    row.Hash.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                    static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
    row.Iterations = sqlite3_column_int(stmt, 2);
    return row;  // the statement stays open, and with it the read
  }
  if (rc != SQLITE_DONE) {
    try {
      RaiseSqliteError(db, rc);
    } catch (...) {
      EndAccountLookup(stmt);
      throw;
    }
  }
  EndAccountLookup(stmt);
  return row;
}

}  // namespace

void EndAccountLookup(sqlite3_stmt* lookup) noexcept {
  if (lookup == nullptr) return;
  sqlite3_reset(lookup);
  sqlite3_clear_bindings(lookup);
}

void TSqliteLogonCheck::TMacFree::operator()(EVP_MAC_CTX* context) const noexcept {
  EVP_MAC_CTX_free(context);
}

TSqliteLogonCheck::TSqliteLogonCheck(TSqliteLogonOptions options) : FOptions(std::move(options)) {
  unsigned char key[32];
  if (RAND_bytes(key, sizeof key) != 1) {
    throw EKwException("The random source failed while preparing the logon check");
  }
  // The keyed HMAC-SHA-256 state is prepared once; the states the checks
  // use are copies of it. (The key is not kept elsewhere.)
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (hmac != nullptr) FMacTemplate.reset(EVP_MAC_CTX_new(hmac));
  EVP_MAC_free(hmac);
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  const bool ready = FMacTemplate && EVP_MAC_init(FMacTemplate.get(), key, sizeof key, params) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!ready) throw EKwException("HMAC-SHA-256 is not available for the logon check");
}

TSqliteLogonCheck::~TSqliteLogonCheck() = default;

std::string TSqliteLogonCheck::Mac(const std::string& password) {
  // A used state restarts with the same key and no allocation; a new one is
  // copied from the template (OpenSSL allocates dozens of blocks for that).
  std::unique_ptr<EVP_MAC_CTX, TMacFree> context;
  {
    TMutexLock lock(FLock);
    if (!FSpareMacs.empty()) {
      context = std::move(FSpareMacs.back());
      FSpareMacs.pop_back();
    }
  }
  bool ready = false;
  if (context) {
    ready = EVP_MAC_init(context.get(), nullptr, 0, nullptr) == 1;
  } else {
    context.reset(EVP_MAC_CTX_dup(FMacTemplate.get()));
    ready = context != nullptr;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t length = 0;
  if (!ready ||
      EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(password.data()),
                     password.size()) != 1 ||
      EVP_MAC_final(context.get(), out, &length, sizeof out) != 1) {
    throw EKwException("HMAC failed in the logon check");
  }
  std::string mac(reinterpret_cast<const char*>(out), length);
  OPENSSL_cleanse(out, sizeof out);
  TMutexLock lock(FLock);
  if (FSpareMacs.size() < kMaxSpareMacs) FSpareMacs.push_back(std::move(context));
  return mac;
}

void TSqliteLogonCheck::Check(sqlite3* db, sqlite3_stmt*& lookup, const std::string& fileKey,
                              const std::string& username, const std::string& password) {
  TAttempt attempt;
  std::string userName;
  try {
    userName = TSqliteAccounts::NormalizeUserName(username);
  } catch (const EInvalidAccount&) {
    // A name no account can have: refused like an unknown user, after the
    // same work, so the answer does not reveal the rule.
    attempt.Key = fileKey + "\n!" + username;
  }
  if (attempt.Key.empty()) {
    const TAccountRow row = ReadAccount(db, lookup, userName);
    attempt.Key = fileKey + '\n' + userName;
    if (row.Found) {
      attempt.Known = true;
      attempt.Salt = row.Salt;
      attempt.Hash = row.Hash;
      attempt.Iterations = row.Iterations;
    }
  }
  if (!attempt.Known) {
    attempt.Salt.assign(kPasswordSaltBytes, '\0');
    attempt.Iterations = kDefaultPasswordIterations;
  }
  try {
    Verify(attempt, password);
  } catch (...) {
    // The lookup is open only after a found row; a refusal ends it.
    EndAccountLookup(lookup);
    throw;
  }
}

std::size_t TSqliteLogonCheck::Waiting() const {
  TMutexLock lock(FLock);
  return FWaiting;
}

bool TSqliteLogonCheck::RunHash(const TAttempt& attempt, const std::string& password) const {
  // A corrupt row (no rounds) matches nothing and is not hashed.
  if (attempt.Known && attempt.Iterations < 1) return false;
  const std::string computed = FOptions.Hash
                                   ? FOptions.Hash(password, attempt.Salt, attempt.Iterations)
                                   : HashPassword(password, attempt.Salt, attempt.Iterations);
  return attempt.Known && ConstantTimeEquals(computed, attempt.Hash);
}

void TSqliteLogonCheck::Verify(const TAttempt& attempt, const std::string& password) {
  const std::string mac = Mac(password);
  // Every value the outcome depends on; the password only as its HMAC.
  const std::string flightKey = attempt.Key + '\n' + std::to_string(attempt.Known) + '\n' +
                                std::to_string(attempt.Iterations) + '\n' + attempt.Salt + '\n' +
                                attempt.Hash + '\n' + mac;
  std::shared_ptr<TFlight> flight;
  {
    TMutexLock lock(FLock);
    if (attempt.Known) {
      auto it = FVerified.find(attempt.Key);
      if (it != FVerified.end() && it->second.Salt == attempt.Salt &&
          it->second.Hash == attempt.Hash && ConstantTimeEquals(it->second.PasswordMac, mac)) {
        return;
      }
    }
    if (FOptions.ShareHashes) {
      auto running = FFlights.find(flightKey);
      if (running != FFlights.end()) {
        // Another check hashes the same values: its outcome is this one's.
        const std::shared_ptr<TFlight> shared = running->second;
        ++FWaiting;
        while (!shared->Done) FFlightDone.Wait(FLock);
        --FWaiting;
        if (shared->Error) std::rethrow_exception(shared->Error);
        if (!shared->Accepted) Refuse();
        return;
      }
      flight = std::make_shared<TFlight>();
      FFlights.emplace(flightKey, flight);
    }
  }
  bool accepted = false;
  std::exception_ptr error;
  try {
    accepted = RunHash(attempt, password);
  } catch (...) {
    error = std::current_exception();  // shared with the waiters, then raised
  }
  {
    TMutexLock lock(FLock);
    // The memory is filled before the flight ends, so that a check arriving
    // now finds one or the other.
    if (accepted) {
      if (FVerified.size() >= kMaxRemembered) FVerified.clear();
      FVerified[attempt.Key] = TVerified{attempt.Salt, attempt.Hash, mac};
    }
    if (flight) {
      flight->Done = true;
      flight->Accepted = accepted;
      flight->Error = error;
      FFlights.erase(flightKey);
    }
  }
  if (flight) FFlightDone.SignalAll();
  if (error) std::rethrow_exception(error);
  if (!accepted) Refuse();
}
