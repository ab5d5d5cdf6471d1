#include "tools/preflight/uPreflight.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/uKwExcept.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "db/uDbSqlScan.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "server/catalogue/uCatalogueTable.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "server/config/uVorandConfig.h"
#include "server/resources/uBOFactory.h"
#include "server/sessions/uDbAccountChecks.h"

namespace {

// The database resources and their attribute tables, from the catalogue's
// rows.
struct TPreflightEntry {
  std::string Name;
  std::int32_t BOType;
  TBOClass BOClass;
  std::span<const TAttributeRow> Rows;
};

std::vector<TPreflightEntry> PreflightEntries() {
  std::vector<TPreflightEntry> entries;
  for (const TResourceRow& row : ResourceRows()) {
    if (row.Table == nullptr || row.BOClass == nullptr) continue;
    std::string name;
    for (const char c : row.Name)
      name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    entries.push_back({std::move(name), row.BOType, row.BOClass, row.Table->Attributes()});
  }
  return entries;
}

TPreflightFailure FailureOf(std::string what, std::string column, const std::exception& e) {
  TPreflightFailure failure;
  failure.What = std::move(what);
  failure.Column = std::move(column);
  const auto* database = dynamic_cast<const EDatabaseError*>(&e);
  if (database != nullptr) failure.OraCode = database->ErrorCode();
  const auto* own = dynamic_cast<const Exception*>(&e);
  failure.Message = own != nullptr ? own->Message() : e.what();
  return failure;
}

std::unique_ptr<TOracleSession> LogOn(TDbEnvironment& database, const std::string& service,
                                      const std::string& user, const std::string& password) {
  auto session = std::make_unique<TOracleSession>(database);
  session->SetLogonDatabase(service);
  session->SetLogonUsername(user);
  session->SetLogonPassword(password);
  session->SetConnected(true);
  return session;
}

// The customer with a payload set directly: every written attribute, so
// that each write statement names every column it can write.
class TPreflightCustomer final : public TCustomerRESTBO {
 public:
  explicit TPreflightCustomer(const TResourceEnvironment& environment)
      : TCustomerRESTBO(kBOType, environment) {
    for (const TAttributeRow& row : kCustomerTable.Attributes()) {
      if (row.WrittenTo != TAttributeTarget::Customer && row.WrittenTo != TAttributeTarget::Address)
        continue;
      FAttributes.emplace_back(row.Name);
      FValues.emplace_back("1");
    }
    FParentRecordID = "1";
    SetFilterList("Cust Sid,EQ,1");
  }
};

// Each read statement of a resource, one attribute at a time, as a request
// pages it (one row).
void CheckReads(const TResourceEnvironment& environment, TOracleSession& session,
                const TPreflightEntry& entry, TPreflightResource& resource) {
  for (const TAttributeRow& row : entry.Rows) {
    if (row.Column.empty()) continue;
    std::unique_ptr<TAbstractRESTBO> bo = entry.BOClass(entry.BOType, environment);
    auto* oracle = dynamic_cast<TOracleRESTBO*>(bo.get());
    if (oracle == nullptr) return;
    oracle->SetAttributeList(row.Name);
    std::vector<std::string> outputNames;
    const std::string sql = oracle->ConstructReadSQL(outputNames);
    if (outputNames.empty()) continue;  // not read
    try {
      TOracleDataSet data(session);
      data.SetSQL(TOracleRESTBO::PagedSQL(sql, 1, 1));
      data.Open();
      for (int j = 0; !data.Eof() && j < data.FieldCount(); ++j) data.FieldAsString(j);
      data.Close();
      resource.Working.emplace_back(row.Name);
    } catch (const std::exception& e) {
      resource.Failed.push_back(FailureOf(
          std::string(row.Name), std::string(row.ReadAs.empty() ? row.Column : row.ReadAs), e));
    }
  }
}

// The customer's write statements, parsed and described, never run.
void CheckWrites(const TResourceEnvironment& environment, TOracleSession& session,
                 TPreflightReport& report) {
  TPreflightCustomer customer(environment);
  struct TWrite {
    const char* Name;
    bool Update;
    int Child;
  };
  for (const TWrite& write :
       {TWrite{"customer insert", false, 0}, TWrite{"address insert", false, 1},
        TWrite{"customer update", true, 0}, TWrite{"address update", true, 1}}) {
    try {
      std::vector<std::string> names;
      TChildFlags flags{};
      TFilterList used;
      const std::string sql = write.Update
                                  ? customer.ConstructUpdateSQL(write.Child, names, used, flags)
                                  : customer.ConstructCreateSQL(write.Child, names, flags);
      TOracleQuery query(session);
      query.SetSQL(sql);
      query.DescribeOnly();
      query.Close();
      report.Passed.emplace_back(write.Name);
    } catch (const std::exception& e) {
      report.Failed.push_back(FailureOf(write.Name, {}, e));
    }
  }
  // The statements a create runs for the subsidiary's customer fields.
  for (const auto& [name, sql] : {std::pair{"customer fields lookup", kCustomerUdfSelectSQL},
                                  std::pair{"customer field insert", kCustomerUdfInsertSQL}}) {
    try {
      TOracleQuery query(session);
      query.SetSQL(sql);
      query.DescribeOnly();
      query.Close();
      report.Passed.emplace_back(name);
    } catch (const std::exception& e) {
      report.Failed.push_back(FailureOf(name, {}, e));
    }
  }
}

}  // namespace

bool TPreflightReport::Ok() const {
  if (!Failed.empty()) return false;
  for (const TPreflightResource& resource : Resources) {
    if (!resource.Failed.empty()) return false;
  }
  return true;
}

TPreflightReport RunPreflight(const TResourceEnvironment& environment) {
  const TVorandDatabase& account = environment.Settings.Database;
  TDbEnvironment& database = environment.Database;
  TPreflightReport report;
  report.Service = account.Service;
  try {
    report.Backend =
        ResolveService(account.Service, database.DataDir()).Backend == TDbBackend::Embedded
            ? "embedded"
            : "Oracle";
  } catch (const std::exception& e) {
    report.Failed.push_back(FailureOf("service name", {}, e));
    return report;
  }

  // The accounts, each once.
  std::unique_ptr<TOracleSession> resourceSession;
  auto logOn = [&](const std::string& user, const std::string& password) {
    const std::string what = "logon \"" + user + "\"";
    try {
      auto session = LogOn(database, account.Service, user, password);
      report.Passed.push_back(what);
      return session;
    } catch (const std::exception& e) {
      report.Failed.push_back(FailureOf(what, {}, e));
      return std::unique_ptr<TOracleSession>();
    }
  };
  resourceSession = logOn(account.Username, account.Password);
  if (!SqlEqualsNoCase(account.ReportUsername, account.Username))
    logOn(account.ReportUsername, account.ReportPassword);
  if (resourceSession) {
    try {
      report.Facts = resourceSession->ServerFacts();
    } catch (const std::exception&) {
      // The facts stay unknown; the checks below report the session.
    }
  }

  // The login check and the employee lookup, as a login runs them.
  TDbAccountChecks checks(database, account);
  try {
    if (checks.Logon(account.Username, account.Password)) {
      report.Passed.emplace_back("login check");
    } else {
      report.Failed.push_back({"login check",
                               {},
                               DbErrorCode::kLogonDenied,
                               "the database refused the resource account's password"});
    }
  } catch (const std::exception& e) {
    report.Failed.push_back(FailureOf("login check", {}, e));
  }
  try {
    checks.FindEmployee(account.Username);
    report.Passed.emplace_back("employee lookup");
  } catch (const std::exception& e) {
    report.Failed.push_back(FailureOf("employee lookup", {}, e));
  }
  if (!resourceSession) return report;

  CheckWrites(environment, *resourceSession, report);
  for (const TPreflightEntry& entry : PreflightEntries()) {
    TPreflightResource resource;
    resource.Name = entry.Name;
    CheckReads(environment, *resourceSession, entry, resource);
    report.Resources.push_back(std::move(resource));
  }
  // Nothing was written; the transaction ends without a trace either way.
  try {
    resourceSession->Rollback();
  } catch (const std::exception&) {
    // A session lost on the way: its failures are in the report.
  }
  resourceSession->SetConnected(false);
  return report;
}
