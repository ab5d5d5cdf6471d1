#include "server/host/uVorandLiteMain.h"

#include <filesystem>

#include "common/uKwCommon.h"
#include "common/uKwLogging.h"
#include "common/uKwWinUtils.h"
#include "db/oci/uOciDriver.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "server/config/uLoginThrottle.h"
#include "server/config/uVorandAuthentication.h"
#include "server/config/uVorandConfig.h"
#include "server/host/uEventLog.h"
#include "server/pipeline/uVorandPipeline.h"

namespace {

constexpr const char* kBindAddressVariable = "VORAND_BIND_ADDRESS";
constexpr const char* kForceTlsVariable = "VORAND_FORCE_TLS";

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

bool IsTlsPort(int port) { return port == 443 || port == 8443; }

TVorandLiteServerLogic::TVorandLiteServerLogic(THTTPWindowsServerTemplate& server,
                                               const TBOFactory& factory,
                                               const TDeserializerFactory& readers)
    : THTTPWindowsServerLogic(server), FFactory(factory), FReaders(readers) {}

TVorandLiteServerLogic::~TVorandLiteServerLogic() = default;

void TVorandLiteServerLogic::SetClassValues() { Server().SetName(kServiceName); }

void TVorandLiteServerLogic::CleanupService() {
  // Nothing of the logic's own to release: the session table, the cipher
  // and the settings live until the process ends.
}

void TVorandLiteServerLogic::AddHistoryLine(const std::string& line) const {
  if (FOnAddHistory) FOnAddHistory(line);
}

void TVorandLiteServerLogic::PrepareService() {
  TKwLogger& logger = ServerLogger();
  try {
    DoPrepareService();  // P1
    // P14
    const std::string starting =
        "Starting REST server on port " + std::to_string(Server().PortNum());
    logger.log(1, starting, kLogInfo, "PrepareService");
    AddHistoryLine(starting);
  } catch (const std::exception& e) {
    logger.exc(e, "PrepareService");
    throw;
  }
}

void TVorandLiteServerLogic::DoPrepareService() {
  TKwLogger& logger = ServerLogger();
  try {
    const std::string dataDir = VorandDataDir();
    WriteEventLogEntries();                                      // P3
    FVersionText = FileVersionText(AppDir() + "VorandLite");     // P4
    LogSettings().LogDir = JoinPath({dataDir, kLogFolderName});  // P5
    logger.StartLogging();                                       // P6
    logger.logenter(7, "DoPrepareService");                      // P7
    LoadSettings();                                              // P8
    // P9
    logger.log(0, "VorandLite " + FVersionText, kLogInfo, "DoPrepareService");
    logger.log(0, "LogLevel = " + std::to_string(logger.LogLevel()), kLogInfo, "DoPrepareService");
    logger.log(0, "Data directory = " + dataDir, kLogInfo, "DoPrepareService");
    // P10
    AddHistoryLine("VorandLite " + FVersionText);
    AddHistoryLine("LogLevel = " + std::to_string(logger.LogLevel()));
    AddHistoryLine("Data directory = " + dataDir);
    AddHistoryLine("Configuration loaded from " + ConfigFilePath());
    // P11
    Server().SetPortNum(VorandSettings().Ports.RESTServerPort);
    // P12
    FUseTls = IsTlsPort(Server().PortNum()) || EnvValue(kForceTlsVariable) == "1";
    auto& options = Server().ListenerOptions();
    options.UseTls = false;
    if (const std::string bind = EnvValue(kBindAddressVariable); !bind.empty())
      options.BindAddress = bind;
    if (FUseTls) SetupTls(dataDir);
    // P13
    SetPasswordCrypt(FSecrets.NewCrypt(TVorandSecret::PasswordKey));
    CreateSessions();
    logger.logexit(7, "DoPrepareService");
  } catch (const std::exception& e) {
    logger.exc(e, "DoPrepareService");
    throw;
  }
}

void TVorandLiteServerLogic::WriteEventLogEntries() {
  WriteEventLogInfo(Server().Name(),
                    "Preparing service, VorandDataDir=\"" + VorandDataDir() + "\"");
  WriteEventLogInfo(Server().Name(),
                    "Starting log facility using LogDir=\"" + VorandLogDir() + "\"");
}

void TVorandLiteServerLogic::LoadSettings() {
  FSecrets = TVorandSecrets::Load();
  SetVorandSettings(LoadConfig(FSecrets, VorandSettings(), ServerLogger()));
}

void TVorandLiteServerLogic::SetupTls(const std::string& dataDir) {
  TKwLogger& logger = ServerLogger();
  logger.log(0, "Instantiating SSL I/O handler", kLogInfo, "DoPrepareService");
  AddHistoryLine("Instantiating SSL I/O handler");
  auto checkFile = [&](const std::string& path, const char* what) {
    if (FileExists(path))
      logger.log(1, std::string("     ") + what + " found", kLogInfo, "DoPrepareService");
    else
      logger.log(0, std::string("     ") + what + " \"" + path + "\" not found", kLogError,
                 "DoPrepareService");
  };
  const std::string cert = JoinPath({dataDir, "vorandcert.pem"});
  const std::string key = JoinPath({dataDir, "vorandkey.pem"});
  checkFile(cert, "Certificate");
  checkFile(key, "Key");
  // TLS 1.2 and 1.3 only (the listener refuses anything older), no client
  // certificates. A missing file makes the listener's start fail.
  auto& options = Server().ListenerOptions();
  options.UseTls = true;
  options.CertFile = cert;
  options.KeyFile = key;
  logger.log(9, "     Cert:  " + cert, kLogInfo, "DoPrepareService");
  logger.log(9, "     Key:   " + key, kLogInfo, "DoPrepareService");
  AddHistoryLine("     Cert:  " + cert);
  AddHistoryLine("     Key:   " + key);
}

namespace {

// When the configured service is an Oracle one, the client library is loaded
// at preparation, once.
void PrepareOracleClient(TDbEnvironment& environment, const TVorandDatabase& db) {
  bool oracle = false;
  try {
    oracle = ResolveService(db.Service, environment.DataDir()).Backend == TDbBackend::Oracle;
  } catch (const EDatabaseError&) {
    return;  // an unusable service name is reported by the first logon
  }
  if (!oracle) return;
  // The client library is loaded now, once; without it the server keeps
  // serving (logins 401, reads 500) and the reason is logged here, once.
  TOciOptions options = TOciOptions::FromEnvironment();
  options.PooledUsers = {db.Username, db.ReportUsername};
  options.Log = [](int level, const std::string& text) {
    ServerLogger().log(level, text, level == 0 ? kLogError : kLogInfo, "OracleClient");
  };
  environment.SetOracleDriver(NewOciDriver(std::move(options), true));
}

}  // namespace

void TVorandLiteServerLogic::CreateSessions() {
  const TVorandDatabase& db = VorandSettings().Database;
  TDbEnvironment& environment = TDbEnvironment::Process();
  environment.SetDataDir(VorandDataDir());
  // The embedded backend's own notices (an index rebuild, a read-only file)
  // go to the server's log.
  TSqliteOptions embedded;
  embedded.Log = [](int level, const std::string& line) {
    ServerLogger().log(level, line, level == 0 ? kLogError : kLogInfo, "SqliteDriver");
  };
  environment.SetEmbeddedDriver(NewSqliteDriver(embedded));
  PrepareOracleClient(environment, db);
  FAccountChecks = std::make_unique<TDbAccountChecks>(environment, db);
  FSessions = std::make_unique<TVorandSessions>(*FAccountChecks, ServerLogger());
  // Failed logins per user name and client address, and the bound on login
  // checks running at once (the defaults of TLoginThrottleOptions).
  FLoginThrottle = std::make_unique<TLoginThrottle>(ServerLogger());
  TPipelineEnvironment env{
      .Logger = ServerLogger(),
      .Factory = FFactory,
      .Readers = FReaders,
      .Sessions = *FSessions,
      .TokenKey =
          TTokenKey{FSecrets.Get(TVorandSecret::TokenKey), FSecrets.Get(TVorandSecret::CryptIV)},
      .History = [this](const std::string& line) { AddHistoryLine(line); },
      .Throttle = FLoginThrottle.get(),
  };
  FPipeline = std::make_unique<TVorandRequestPipeline>(std::move(env));
}

void TVorandLiteServerLogic::HandleCommandError(const THttpRequestFacts&, THttpAnswer&,
                                                const std::exception&) {
  ServerLogger().logenter(7, "HandleCommandError");
  ServerLogger().logexit(7, "HandleCommandError");
}

void TVorandLiteServerLogic::HandleException(const std::exception& error) {
  ServerLogger().logenter(7, "HandleException");
  ServerLogger().exc(error, "HandleException");
  ServerLogger().logexit(7, "HandleException");
}

void TVorandLiteServerLogic::HandleCommandGet(const THttpRequestFacts& request,
                                              THttpAnswer& answer) {
  if (!FPipeline) {
    // Only reachable when a listener is started without preparation.
    answer.SetResponseNo(503);
    return;
  }
  FPipeline->HandleCommandGet(request, answer);
}

void TVorandLiteServerLogic::HandleCommandOther(const THttpRequestFacts& request,
                                                THttpAnswer& answer) {
  HandleCommandGet(request, answer);
}
