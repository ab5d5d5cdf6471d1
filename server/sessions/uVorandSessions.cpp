#include "server/sessions/uVorandSessions.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "common/uKwExcept.h"
#include "server/sessions/uMemorySessionStore.h"

namespace {

// The highest token number; the range is 0 to this.
constexpr std::int32_t kMaxTokenNumber = 2147483646;
// Draws before giving up on finding an unused token (with a few thousand
// sessions a repeat is already rare; this many in a row means a broken source).
constexpr int kMaxTokenDraws = 64;

std::string UpperToken(std::string_view token) {
  std::string key(token);
  for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

// ---- Token numbers ---------------------------------------------------------

std::int32_t SecureTokenNumber() {
  // Uniform over 0..kMaxTokenNumber: 31 random bits, the one value above the
  // range is drawn again.
  for (;;) {
    std::uint32_t bits = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&bits), sizeof(bits)) != 1)
      throw EKwException("The random generator failed");
    const auto number = static_cast<std::int32_t>(bits & 0x7fffffffu);
    if (number <= kMaxTokenNumber) return number;
  }
}

// ---- TVorandSessions -------------------------------------------------------

TVorandSessions::TVorandSessions(std::shared_ptr<const TDESCrypt> passwordCrypt,
                                 TVorandAccountChecks& checks, TKwLogger& logger,
                                 TTokenNumberSource numbers)
    : FPasswordCrypt(std::move(passwordCrypt)),
      FChecks(checks),
      FOwnStore(std::make_unique<TMemorySessionStore>()),
      FStore(*FOwnStore),
      FLogger(logger),
      FNumbers(std::move(numbers)),
      FLoginErrors(logger) {}

TVorandSessions::TVorandSessions(std::shared_ptr<const TDESCrypt> passwordCrypt,
                                 TVorandAccountChecks& checks, TSessionStore& store,
                                 TKwLogger& logger, TTokenNumberSource numbers)
    : FPasswordCrypt(std::move(passwordCrypt)),
      FChecks(checks),
      FStore(store),
      FLogger(logger),
      FNumbers(std::move(numbers)),
      FLoginErrors(logger) {}

TVorandSessions::~TVorandSessions() = default;

TAuthenticateResult TVorandSessions::Authenticate(const TTokenKey& key, const std::string& username,
                                                  const std::string& password,
                                                  const std::string& deviceAddress) {
  FLogger.logenter(7, "Authenticate");
  TAuthenticateResult result;
  try {
    // No password check (a costly hash) for a login that cannot be filed.
    FStore.EnsureServing();
    auto user = std::make_unique<TVorandUser>();
    user->Active = true;
    user->Username = username;
    user->EmployeeName = username;
    // The database is contacted here, without the table's lock.
    const TLoginCheck check = CheckLogin(*user, FPasswordCrypt.get(), password, deviceAddress,
                                         FChecks, FLogger, &FLoginErrors);
    if (check != TLoginCheck::Accepted) {
      result.TokenOrMessage = std::string(kAuthenticationFailed);
      result.CheckFailed = check == TLoginCheck::CheckFailed;
      FLogger.log(9, kAuthenticationFailed, kLogInfo, "Authenticate");
    } else {
      auto session = std::make_shared<TVorandAuthentication>(std::move(user));
      result.TokenOrMessage = FileNewSession(key, std::move(session));
      result.Status = 200;
      FLogger.log(9, "Auth succeeded", kLogInfo, "Authenticate");
    }
  } catch (const ESessionStoreUnavailable&) {
    // Logged by the store, once per outage rather than once per login.
    FLogger.logexit(7, "Authenticate");
    throw;
  } catch (const std::exception& e) {
    FLogger.exc(e, "Authenticate");
    FLogger.logexit(7, "Authenticate");
    throw;
  }
  FLogger.logexit(7, "Authenticate");
  return result;
}

std::string TVorandSessions::FileNewSession(const TTokenKey& key,
                                            std::shared_ptr<TVorandAuthentication> session) {
  // Each login uses its own cipher object (EncStr is thread-safe anyway).
  const TCrypt crypt(key.Key, key.IVHex);
  for (int draw = 0; draw < kMaxTokenDraws; ++draw) {
    const std::int32_t number = FNumbers();
    if (number < 0 || number > kMaxTokenNumber) continue;
    std::string token = crypt.EncStr(std::to_string(number));
    // Two sessions never share a token: a token in use (on any server
    // sharing the store) is drawn again.
    if (FStore.AddNew(UpperToken(token), session)) return token;
  }
  throw EKwException("No unused auth token could be drawn");
}

std::shared_ptr<TVorandAuthentication> TVorandSessions::CheckAuthentication(
    std::string_view token) const {
  return FStore.Find(UpperToken(token));
}

void TVorandSessions::RemoveAuthentication(std::string_view token) {
  FStore.Remove(UpperToken(token));
}

std::size_t TVorandSessions::Count() const { return FStore.Count(); }
