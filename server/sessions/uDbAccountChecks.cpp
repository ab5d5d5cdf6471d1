#include "server/sessions/uDbAccountChecks.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

// The employee of a user name; the name is bound, never pasted into the text.
constexpr const char* kEmployeeSQL =
    "select e.empl_name, e.empl_id, e.active from employee e "
    "join cms_user u on u.empl_id = e.empl_id "
    "where upper(u.user_name) = upper(:user_name)";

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
