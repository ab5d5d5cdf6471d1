#pragma once
// Users of the server: the user record read from the configuration file or
// made for a login, its password check, the caller's session record, and the
// process-wide password cipher.
//
// The password is checked by opening a database session as the user, not
// against a stored hash. The database side is reached through
// TVorandAccountChecks, which the authentication unit implements over the
// database layer (tests use fakes).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/uKwLogging.h"
#include "server/config/uKwCrypto.h"
#include "server/config/uKwXMLAttributes.h"
#include "server/config/uLoginErrorLog.h"

// The employee record found for a user name through the reporting account.
struct TVorandEmployeeRecord {
  std::string EmployeeName;
  std::int32_t EmployeeID = 0;
  bool Active = false;  // the record's active flag is 1
};

// What ComparePassword needs of the database.
class TVorandAccountChecks {
 public:
  virtual ~TVorandAccountChecks() = default;

  // Opens a session on the configured service as username/password, reports
  // whether it connected, and closes it. A refused logon (wrong user name or
  // password) is false; any other failure raises (ComparePassword refuses
  // the login and logs the cause).
  virtual bool Logon(const std::string& username, const std::string& password) = 0;

  // Looks up, through the reporting account, the employee record of the user
  // whose upper-cased user name equals the upper-cased username (bound, never
  // pasted into SQL). nullopt when no row. May raise when the reporting
  // account cannot connect or the query fails (ComparePassword then refuses
  // the login and logs the cause).
  virtual std::optional<TVorandEmployeeRecord> FindEmployee(const std::string& username) = 0;
};

class TVorandUser {
 public:
  std::string Username;
  std::string EncryptedPassword;                   // TDESCrypt hex text (password key)
  std::vector<std::string> EncryptedMacAddresses;  // TDESCrypt hex texts
  bool Active = false;
  std::int32_t EmployeeID = 0;
  std::string EmployeeName;
  bool TiePermissionsToRProUser = true;

  // Reads the user element: "username", "encryptedpassword", "active" (true),
  // "employeeid" (0), "tiepermissionstorprouser" (false), then the text of
  // each child of "MACADDRESSES", in order. Raises EKwException (or records
  // the problem, see TXMLAttrReader) for an invalid integer.
  void ReadFromNode(const pugi::xml_node& node, const TXMLAttrReader& reader = {});

  // The login check: the database must accept Username/APassword and, when
  // the reporting account finds an employee record for the user, its active
  // flag must be 1 (then EmployeeID, Active and the result come from it). The
  // address takes part in no check. Raises "Crypt not initialized" when no
  // password cipher has been set. Database failures are not raised: a logon
  // or employee check that raises gives false (the check fails closed) and
  // its cause goes to errors (or, without one, straight to logger) at level
  // 0. Logs the result (never the password) at level 7. Any request thread.
  bool ComparePassword(const std::string& APassword, const std::string& AMACAddress,
                       TVorandAccountChecks& checks, TKwLogger& logger = ServerLogger(),
                       TLoginErrorLog* errors = nullptr);

  // The outcome of the login check, as CheckLogin tells it.
  enum class TLoginCheck {
    Accepted,
    Refused,      // a wrong name or password, or an inactive employee
    CheckFailed,  // the database could not run the logon or the employee check
  };
  // ComparePassword telling a refusal from a check the database could not
  // run (ComparePassword is true exactly for Accepted). Raises as it does.
  TLoginCheck CheckLogin(const std::string& APassword, const std::string& AMACAddress,
                         TVorandAccountChecks& checks, TKwLogger& logger = ServerLogger(),
                         TLoginErrorLog* errors = nullptr);

  static constexpr const char* ClassName() { return "TVorandUser"; }
};

// The session record of one login. Owns its user; freed with the session.
// Read-only after creation, so any number of request threads may read it.
class TVorandAuthentication {
 public:
  explicit TVorandAuthentication(std::unique_ptr<TVorandUser> AUser);
  TVorandAuthentication(const TVorandAuthentication&) = delete;
  TVorandAuthentication& operator=(const TVorandAuthentication&) = delete;

  const TVorandUser& User() const { return *FUser; }
  // Set by the employee check, else 0.
  std::int32_t EmployeeID() const { return FUser->EmployeeID; }
  // True for every login (a new user's default).
  bool TiePermissionsToRProUser() const { return FUser->TiePermissionsToRProUser; }

 private:
  std::unique_ptr<TVorandUser> FUser;  // never null
};

// The process-wide password cipher (a TCrypt holding the password key),
// created during the service preparation and kept until the process ends.
// SetPasswordCrypt: service thread, before the listener opens. PasswordCrypt:
// any thread; null until set.
void SetPasswordCrypt(std::shared_ptr<TDESCrypt> crypt);
std::shared_ptr<TDESCrypt> PasswordCrypt();
