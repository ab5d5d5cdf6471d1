#pragma once
// The login check of a user: the database must accept the user name and
// password and, when the reporting account finds an employee record for the
// user, its active flag must be 1.
//
// The password is checked by opening a database session as the user, not
// against a stored hash. The database side is reached through
// TVorandAccountChecks (TDbAccountChecks over the database layer; tests use
// fakes). The password cipher is handed in by whoever runs the check; the
// check only needs it to exist.

#include <cstdint>
#include <optional>
#include <string>

#include "common/uKwLogging.h"
#include "server/config/uKwCrypto.h"
#include "server/config/uVorandUsers.h"
#include "server/sessions/uLoginErrorLog.h"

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

// The outcome of the login check, as CheckLogin tells it.
enum class TLoginCheck {
  Accepted,
  Refused,      // a wrong name or password, or an inactive employee
  CheckFailed,  // the database could not run the logon or the employee check
};

// The login check of user with APassword: the database must accept
// user.Username/APassword and, when the reporting account finds an employee
// record for the user, its active flag must be 1 (then the user's EmployeeID
// and Active, and the result, come from it). The address takes part in no
// check. Raises "Crypt not initialized" when passwordCrypt is null. Database
// failures are not raised: a logon or employee check that raises gives false
// (the check fails closed) and its cause goes to errors (or, without one,
// straight to logger) at level 0. Logs the result (never the password) at
// level 7. Any request thread; user is the caller's own.
bool ComparePassword(TVorandUser& user, const TDESCrypt* passwordCrypt,
                     const std::string& APassword, const std::string& AMACAddress,
                     TVorandAccountChecks& checks, TKwLogger& logger,
                     TLoginErrorLog* errors = nullptr);

// ComparePassword telling a refusal from a check the database could not run
// (ComparePassword is true exactly for Accepted). Raises as it does.
TLoginCheck CheckLogin(TVorandUser& user, const TDESCrypt* passwordCrypt,
                       const std::string& APassword, const std::string& AMACAddress,
                       TVorandAccountChecks& checks, TKwLogger& logger,
                       TLoginErrorLog* errors = nullptr);
