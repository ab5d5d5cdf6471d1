#include "server/sessions/uLoginCheck.h"

#include <exception>
#include <string_view>

#include "common/uKwExcept.h"

bool ComparePassword(TVorandUser& user, const TDESCrypt* passwordCrypt,
                     const std::string& APassword, const std::string& AMACAddress,
                     TVorandAccountChecks& checks, TKwLogger& logger, TLoginErrorLog* errors) {
  return CheckLogin(user, passwordCrypt, APassword, AMACAddress, checks, logger, errors) ==
         TLoginCheck::Accepted;
}

TLoginCheck CheckLogin(TVorandUser& user, const TDESCrypt* passwordCrypt,
                       const std::string& APassword, const std::string& /*AMACAddress*/,
                       TVorandAccountChecks& checks, TKwLogger& logger, TLoginErrorLog* errors) {
  // Names the current step for the error line; never holds a password.
  const char* progress = "checking crypt";
  try {
    if (!passwordCrypt) throw EKwException("Crypt not initialized");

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
      result = checks.Logon(user.Username, APassword);
    } catch (const std::exception& e) {
      reportFailure("Login refused: the database could not check the password", e);
      result = false;
      checkFailed = true;
    }

    if (result) {
      progress = "getting user employee info";
      try {
        if (std::optional<TVorandEmployeeRecord> employee = checks.FindEmployee(user.Username)) {
          progress = "retrieving employee info fields";
          user.EmployeeID = employee->EmployeeID;
          user.Active = employee->Active;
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
               std::string(TVorandUser::ClassName()) + ".ComparePassword");
    if (result) return TLoginCheck::Accepted;
    return checkFailed ? TLoginCheck::CheckFailed : TLoginCheck::Refused;
  } catch (const std::exception& e) {
    logger.exc(e, std::string(TVorandUser::ClassName()) + ".ComparePassword while " + progress);
    throw;
  }
}
