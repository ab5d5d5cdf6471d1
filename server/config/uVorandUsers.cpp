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

bool TVorandUser::ComparePassword(const std::string& APassword, const std::string& /*AMACAddress*/,
                                  TVorandAccountChecks& checks, TKwLogger& logger) {
  // Names the current step for the error line; never holds a password.
  const char* progress = "checking crypt";
  try {
    if (!PasswordCrypt()) throw EKwException("Crypt not initialized");

    progress = "connecting to Oracle";
    bool result = false;
    try {
      result = checks.Logon(Username, APassword);
    } catch (const std::exception&) {
      // A refused or failed logon is simply a failed check.
      result = false;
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
      } catch (const std::exception&) {
        // The reporting account is optional: without it the logon check
        // alone decides.
      }
    }

    progress = "checking result";
    logger.log(7, std::string("result=[") + (result ? "TRUE" : "FALSE") + "]", kLogInfo,
               std::string(ClassName()) + ".ComparePassword");
    return result;
  } catch (const std::exception& e) {
    logger.exc(e, std::string(ClassName()) + ".ComparePassword while " + progress);
    throw;
  }
}

TVorandAuthentication::TVorandAuthentication(std::unique_ptr<TVorandUser> AUser)
    : FUser(std::move(AUser)) {
  if (!FUser) throw EKwException("TVorandAuthentication needs a user");
}
