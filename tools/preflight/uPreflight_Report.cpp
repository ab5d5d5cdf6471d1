// The preflight's report and the tool's sub-command.

#include <iostream>

#include "common/uKwLogging.h"
#include "db/oci/uOciDriver.h"
#include "db/uDbEnvironment.h"
#include "server/config/uVorandConfig.h"
#include "server/config/uVorandSecrets.h"
#include "tools/preflight/uPreflight.h"

namespace {

std::string FactText(const std::string& fact) {
  return fact.empty() ? "(not reported to this account)" : fact;
}

void PrintFailure(const TPreflightFailure& failure, std::ostream& out) {
  out << "  FAILED: \"" << failure.What << "\"";
  if (!failure.Column.empty()) out << " (" << failure.Column << ")";
  out << ": " << failure.Message << "\n";
}

}  // namespace

void PrintPreflightReport(const TPreflightReport& report, std::ostream& out) {
  out << "Preflight of \"" << report.Service << "\" (" << report.Backend << ")\n"
      << "  client:        " << FactText(report.Facts.Client) << "\n"
      << "  server:        " << FactText(report.Facts.Server) << "\n"
      << "  character set: " << FactText(report.Facts.CharacterSet) << "\n";
  for (const std::string& passed : report.Passed) out << "  ok:     " << passed << "\n";
  for (const TPreflightFailure& failure : report.Failed) PrintFailure(failure, out);
  std::size_t failures = report.Failed.size();
  for (const TPreflightResource& resource : report.Resources) {
    out << resource.Name << ": " << resource.Working.size() << " attributes read, "
        << resource.Failed.size() << " failed\n";
    if (!resource.Working.empty()) {
      out << "  works:";
      for (std::size_t i = 0; i < resource.Working.size(); ++i)
        out << (i == 0 ? " \"" : ", \"") << resource.Working[i] << "\"";
      out << "\n";
    }
    for (const TPreflightFailure& failure : resource.Failed) PrintFailure(failure, out);
    failures += resource.Failed.size();
  }
  if (failures == 0)
    out << "OK: every check passed\n";
  else
    out << "FAILED: " << failures << " check(s) failed\n";
}

int PreflightCommand(std::ostream& out) {
  // The server's own configuration, secrets and environment.
  const TVorandSecrets secrets = TVorandSecrets::Load();
  const TVorandSettings settings = LoadConfig(secrets, TVorandSettings(), ServerLogger());
  TDbEnvironment database;
  database.SetDataDir(VorandDataDir());
  TOciOptions options = TOciOptions::FromEnvironment();
  for (const std::string& problem : options.Problems) out << "note: " << problem << "\n";
  // The server's accounts come from pools, as in the server.
  options.PooledUsers = {settings.Database.Username, settings.Database.ReportUsername};
  database.SetOracleDriver(NewOciDriver(std::move(options)));
  const TResourceEnvironment environment{ServerLogger(), database, settings};
  const TPreflightReport report = RunPreflight(environment);
  PrintPreflightReport(report, out);
  return report.Ok() ? 0 : 1;
}
