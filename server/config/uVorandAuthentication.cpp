#include "server/config/uVorandAuthentication.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "common/uKwExcept.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "server/config/uMemorySessionStore.h"

namespace {

// The highest token number; the range is 0 to this.
constexpr std::int32_t kMaxTokenNumber = 2147483646;
// Draws before giving up on finding an unused token (with a few thousand
// sessions a repeat is already rare; this many in a row means a broken source).
constexpr int kMaxTokenDraws = 64;

// The employee of a user name; the name is bound, never pasted into the text.
constexpr const char* kEmployeeSQL =
    "select e.empl_name, e.empl_id, e.active from employee e "
    "join cms_user u on u.empl_id = e.empl_id "
    "where upper(u.user_name) = upper(:user_name)";

std::string UpperToken(std::string_view token) {
  std::string key(token);
  for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Oracle's unquoted user names ignore letter case.
bool SameUserName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Compares the digests, so that neither the length nor the first differing
// byte of the configured password shows in the time taken.
bool SamePasswordInConstantTime(const std::string& given, const std::string& configured) {
  unsigned char a[SHA256_DIGEST_LENGTH];
  unsigned char b[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), a);
  SHA256(reinterpret_cast<const unsigned char*>(configured.data()), configured.size(), b);
  const bool same = CRYPTO_memcmp(a, b, sizeof a) == 0;
  OPENSSL_cleanse(a, sizeof a);
  OPENSSL_cleanse(b, sizeof b);
  return same;
}

}  // namespace

// ---- TDbAccountChecks ------------------------------------------------------

TDbAccountChecks::TDbAccountChecks(TDbEnvironment& environment, const TVorandDatabase& database)
    : FEnvironment(environment),
      FService(database.Service),
      FResourceUsername(database.Username),
      FResourcePassword(database.Password),
      FReportUsername(database.ReportUsername),
      FReportPassword(database.ReportPassword) {}

TDbAccountChecks::~TDbAccountChecks() {
  OPENSSL_cleanse(FResourcePassword.data(), FResourcePassword.size());
  OPENSSL_cleanse(FReportPassword.data(), FReportPassword.size());
}

bool TDbAccountChecks::IsRefusedServiceLogin(const std::string& username,
                                             const std::string& password) const {
  for (const auto* account : {&FResourceUsername, &FReportUsername}) {
    if (account->empty() || !SameUserName(username, *account)) continue;
    const std::string& configured =
        account == &FResourceUsername ? FResourcePassword : FReportPassword;
    return !SamePasswordInConstantTime(password, configured);
  }
  return false;
}

bool TDbAccountChecks::Logon(const std::string& username, const std::string& password) {
  if (IsRefusedServiceLogin(username, password)) return false;
  TOracleSession session(FEnvironment);
  session.SetLogonDatabase(FService);
  session.SetLogonUsername(username);
  session.SetLogonPassword(password);
  try {
    session.SetConnected(true);
  } catch (const EDatabaseError& e) {
    // A wrong user name or password is an answer, not a failure.
    if (e.ErrorCode() == DbErrorCode::kLogonDenied) return false;
    throw;
  }
  const bool connected = session.Connected();
  session.SetConnected(false);
  return connected;
}

std::optional<TVorandEmployeeRecord> TDbAccountChecks::FindEmployee(const std::string& username) {
  // The reporting account works on the configured service: a fixed service
  // name would check the employees of another database than the one the
  // user logged on to.
  TOracleSession session(FEnvironment);
  session.SetLogonDatabase(FService);
  session.SetLogonUsername(FReportUsername);
  session.SetLogonPassword(FReportPassword);
  session.SetConnected(true);
  TOracleQuery query(session);
  query.SetSQL(kEmployeeSQL);
  query.DeclareVariable("user_name", otString);
  query.SetVariable("user_name", username);
  query.Execute();
  std::optional<TVorandEmployeeRecord> record;
  if (!query.Eof()) {
    TVorandEmployeeRecord found;
    found.EmployeeName = std::string(query.FieldAsString(0));
    found.EmployeeID = static_cast<std::int32_t>(std::stol(std::string(query.FieldAsString(1))));
    found.Active = query.FieldAsString(2) == "1";
    record = std::move(found);
  }
  query.Close();
  session.SetConnected(false);
  return record;
}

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

TVorandSessions::TVorandSessions(TVorandAccountChecks& checks, TKwLogger& logger,
                                 TTokenNumberSource numbers)
    : FChecks(checks),
      FOwnStore(std::make_unique<TMemorySessionStore>()),
      FStore(*FOwnStore),
      FLogger(logger),
      FNumbers(std::move(numbers)),
      FLoginErrors(logger) {}

TVorandSessions::TVorandSessions(TVorandAccountChecks& checks, TSessionStore& store,
                                 TKwLogger& logger, TTokenNumberSource numbers)
    : FChecks(checks),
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
    const TVorandUser::TLoginCheck check =
        user->CheckLogin(password, deviceAddress, FChecks, FLogger, &FLoginErrors);
    if (check != TVorandUser::TLoginCheck::Accepted) {
      result.TokenOrMessage = std::string(kAuthenticationFailed);
      result.CheckFailed = check == TVorandUser::TLoginCheck::CheckFailed;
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
