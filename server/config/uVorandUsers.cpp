#include "server/config/uVorandUsers.h"

#include "common/uKwExcept.h"
#include "common/uThreadAnnotations.h"

namespace {

TMutex gPasswordCryptLock;
std::shared_ptr<TDESCrypt> gPasswordCrypt GUARDED_BY(gPasswordCryptLock);

}  // namespace

void SetPasswordCrypt(std::shared_ptr<TDESCrypt> crypt) {
  TMutexLock lock(gPasswordCryptLock);
  gPasswordCrypt = std::move(crypt);
}

std::shared_ptr<TDESCrypt> PasswordCrypt() {
  TMutexLock lock(gPasswordCryptLock);
  return gPasswordCrypt;
}

void TVorandUser::ReadFromNode(const pugi::xml_node& node, const TXMLAttrReader& reader) {
  Username = reader.Text(node, "username", "");
  EncryptedPassword = reader.Text(node, "encryptedpassword", "");
  Active = reader.Bool(node, "active", true);
  EmployeeID = reader.Int(node, "employeeid", 0);
  TiePermissionsToRProUser = reader.Bool(node, "tiepermissionstorprouser", false);
  pugi::xml_node macs = FindChildNode(node, "MACADDRESSES");
  for (pugi::xml_node mac = macs.first_child(); mac; mac = mac.next_sibling())
    EncryptedMacAddresses.emplace_back(mac.text().get());
}

bool TVorandUser::ComparePassword(const std::string& APassword, const std::string& AMACAddress,
                                  TVorandAccountChecks& checks, TKwLogger& logger,
                                  TLoginErrorLog* errors) {
  return CheckLogin(APassword, AMACAddress, checks, logger, errors) == TLoginCheck::Accepted;
}

TVorandUser::TLoginCheck TVorandUser::CheckLogin(const std::string& APassword,
                                                 const std::string& /*AMACAddress*/,
                                                 TVorandAccountChecks& checks, TKwLogger& logger,
                                                 TLoginErrorLog* errors) {
  // Names the current step for the error line; never holds a password.
  const char* progress = "checking crypt";
  try {
    if (!PasswordCrypt()) throw EKwException("Crypt not initialized");

    progress = "connecting to Oracle";
    // A refused logon is a plain false; any other failure (a missing,
    // corrupt or unopenable database, a service that cannot be reached) is
    // refused as well, but the administrator is told why.
    const auto reportFailure = [&](std::string_view what, const std::exception& e) {
      const std::string cause = ExceptionClassName(e) + ": " + e.what();
      if (errors) {
        errors->Report(what, cause);
      } else {
        logger.log(0, std::string(what) + ": " + cause, kLogError, "ComparePassword");
      }
    };
    bool result = false;
    bool checkFailed = false;
    try {
      result = checks.Logon(Username, APassword);
    } catch (const std::exception& e) {
      reportFailure("Login refused: the database could not check the password", e);
      result = false;
      checkFailed = true;
    }

    if (result) {
      progress = "getting user employee info";
      try {
        if (std::optional<TVorandEmployeeRecord> employee = checks.FindEmployee(Username)) {
          progress = "retrieving employee info fields";
          EmployeeID = employee->EmployeeID;
          Active = employee->Active;
          result = employee->Active;
        }
      } catch (const std::exception& e) {
        // A check that cannot run grants nothing: without it an inactive
        // employee would log in.
        reportFailure("Login refused: the employee check through the reporting account failed", e);
        result = false;
        checkFailed = true;
      }
    }

    progress = "checking result";
    logger.log(7, std::string("result=[") + (result ? "TRUE" : "FALSE") + "]", kLogInfo,
               std::string(ClassName()) + ".ComparePassword");
    if (result) return TLoginCheck::Accepted;
    return checkFailed ? TLoginCheck::CheckFailed : TLoginCheck::Refused;
  } catch (const std::exception& e) {
    logger.exc(e, std::string(ClassName()) + ".ComparePassword while " + progress);
    throw;
  }
}

TVorandAuthentication::TVorandAuthentication(std::unique_ptr<TVorandUser> AUser)
    : FUser(std::move(AUser)) {
  if (!FUser) throw EKwException("TVorandAuthentication needs a user");
}
