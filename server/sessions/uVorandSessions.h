#pragma once
// The login, the session table and auth tokens.
//
// A login (Authenticate) checks the user name and password through
// ComparePassword (uLoginCheck.h: a logon to the database as that user, then
// the employee check through the reporting account) and, on success, files a new
// TVorandAuthentication in the session store (uSessionStore.h: this process's
// memory, or Redis shared by several servers) under a fresh token. Every
// later request finds its session with CheckAuthentication; a logout
// (RemoveAuthentication) ends it. Sessions have no limit, and no expiry
// unless the store has an idle time. A store that cannot be reached raises
// ESessionStoreUnavailable from each of these (the caller answers 503).
//
// Token: the upper-case hexadecimal text of the decimal text of a random
// number from 0 to 2147483646 enciphered by a TDESCrypt with the token key
// (16 or 32 hexadecimal digits). The number comes from OpenSSL's
// cryptographically secure generator, and a token that is already in the
// table is never handed out again. Tokens compare without regard to letter
// case. Neither tokens nor passwords are ever written to a log line.
//
// Threads: all operations may be called from any number of request threads at
// once. The store is thread-safe on its own and never called while the
// database is contacted.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/uKwLogging.h"
#include "server/config/uKwCrypto.h"
#include "server/sessions/uLoginCheck.h"
#include "server/sessions/uLoginErrorLog.h"
#include "server/sessions/uSessionStore.h"
#include "server/sessions/uVorandAuthentication.h"

// The token key and the vector its cipher uses (deployment secrets).
struct TTokenKey {
  std::string Key;    // 16 characters
  std::string IVHex;  // 16 hexadecimal digits
};

// The outcome of a login: 200 and the token, or 401 and
// "Authentication failed".
struct TAuthenticateResult {
  int Status = 401;
  std::string TokenOrMessage;
  // A 401 because the database could not check the login (not because the
  // name or password was wrong).
  bool CheckFailed = false;
};

inline constexpr std::string_view kAuthenticationFailed = "Authentication failed";

// A source of token numbers from 0 to 2147483646. The default draws from
// OpenSSL's RAND_bytes; tests may supply a fixed sequence.
using TTokenNumberSource = std::function<std::int32_t()>;
std::int32_t SecureTokenNumber();

class TVorandSessions {
 public:
  // Sessions in a store of its own in memory, without expiry. passwordCrypt
  // is the password cipher the login check needs (null: every login raises
  // "Crypt not initialized"). checks and logger must outlive the table.
  TVorandSessions(std::shared_ptr<const TDESCrypt> passwordCrypt, TVorandAccountChecks& checks,
                  TKwLogger& logger, TTokenNumberSource numbers = SecureTokenNumber);
  // Sessions in store, which (with checks and logger) must outlive the table.
  TVorandSessions(std::shared_ptr<const TDESCrypt> passwordCrypt, TVorandAccountChecks& checks,
                  TSessionStore& store, TKwLogger& logger,
                  TTokenNumberSource numbers = SecureTokenNumber);
  ~TVorandSessions();
  TVorandSessions(const TVorandSessions&) = delete;
  TVorandSessions& operator=(const TVorandSessions&) = delete;

  // The login. Raises what ComparePassword raises ("Crypt not initialized"
  // without a password cipher), EKwCryptError for an unusable token key, and
  // EKwException when no unused token can be drawn; each is logged first.
  // Raises ESessionStoreUnavailable (not logged again: the store logs its
  // outages) when the store cannot be reached; while the store is known to
  // be down, before the password is checked. deviceAddress takes part in no
  // check.
  TAuthenticateResult Authenticate(const TTokenKey& key, const std::string& username,
                                   const std::string& password, const std::string& deviceAddress);

  // The session of a token (any letter case), or nullptr (unknown, logged
  // out, or idle too long). The session stays valid for the holder even when
  // the token is logged out meanwhile. Raises ESessionStoreUnavailable.
  std::shared_ptr<TVorandAuthentication> CheckAuthentication(std::string_view token) const;

  // The logout: forgets the token's session; an unknown token does nothing.
  // Raises ESessionStoreUnavailable.
  void RemoveAuthentication(std::string_view token);

  // The live sessions of the store (with Redis: of every server sharing it,
  // counted with SCAN over its keys, so not for the request path). Raises
  // ESessionStoreUnavailable.
  std::size_t Count() const;

 private:
  // A new token not in the store, filed there with session.
  std::string FileNewSession(const TTokenKey& key, std::shared_ptr<TVorandAuthentication> session);

  // Constant after construction
  const std::shared_ptr<const TDESCrypt> FPasswordCrypt;  // may be null
  TVorandAccountChecks& FChecks;
  std::unique_ptr<TSessionStore> FOwnStore;  // the memory store when none was given
  TSessionStore& FStore;                     // thread-safe on its own
  TKwLogger& FLogger;
  const TTokenNumberSource FNumbers;
  TLoginErrorLog FLoginErrors;  // thread-safe on its own
};
