#pragma once
// The database checks of a login over the database layer: the logon as the
// user on the configured service, and the employee lookup through the
// reporting account on the same configured service.
//
// A login as the resource or the reporting account (user names compared
// without regard to letter case) is first compared, in constant time, with
// the configured password; a wrong one is refused without a database logon,
// so that callers guessing passwords cannot lock the account every request
// uses (failed logons count against the database user's profile).

#include <optional>
#include <string>

#include "server/config/uVorandConfig.h"
#include "server/sessions/uLoginCheck.h"

class TDbEnvironment;

class TDbAccountChecks final : public TVorandAccountChecks {
 public:
  // environment must outlive the object. The texts are copied.
  TDbAccountChecks(TDbEnvironment& environment, const TVorandDatabase& database);
  ~TDbAccountChecks() override;

  bool Logon(const std::string& username, const std::string& password) override;
  std::optional<TVorandEmployeeRecord> FindEmployee(const std::string& username) override;

 private:
  // Whether username names a service account and password is not its own.
  bool IsRefusedServiceLogin(const std::string& username, const std::string& password) const;

  // Constant after construction
  TDbEnvironment& FEnvironment;
  const std::string FService;
  const std::string FResourceUsername;
  std::string FResourcePassword;  // wiped on destruction
  const std::string FReportUsername;
  std::string FReportPassword;  // wiped on destruction
};
