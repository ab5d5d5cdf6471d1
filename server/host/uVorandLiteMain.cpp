#include "server/host/uVorandLiteMain.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/uCpuBudget.h"
#include "common/uKwCommon.h"
#include "common/uKwLogging.h"
#include "common/uKwWinUtils.h"
#include "db/oci/uOciDriver.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/sqlite/uSqliteFileLock.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "server/admin/uAdminServices.h"
#include "server/admin/uReadinessProbe.h"
#include "server/config/uVorandConfig.h"
#include "server/host/uEventLog.h"
#include "server/pipeline/uVorandPipeline.h"
#include "server/resources/uBOFactory.h"
#include "server/sessions/uDbAccountChecks.h"
#include "server/sessions/uLoginThrottle.h"
#include "server/sessions/uMemorySessionStore.h"
#include "server/sessions/uRedisSessionStore.h"
#include "server/sessions/uVorandSessions.h"

namespace {

constexpr const char* kBindAddressVariable = "VORAND_BIND_ADDRESS";
constexpr const char* kForceTlsVariable = "VORAND_FORCE_TLS";
constexpr const char* kIoThreadsVariable = "VORAND_IO_THREADS";
constexpr const char* kWorkerThreadsVariable = "VORAND_WORKER_THREADS";
constexpr const char* kOciPoolMaxVariable = "VORAND_OCI_POOL_MAX";
constexpr const char* kStreamIdleVariable = "VORAND_STREAM_IDLE_SECONDS";
// Under the data directory: the spools of streamed answers.
constexpr const char* kSpoolFolderName = "Cache";
// Database sessions held beyond the request workers' own: the admin
// listener's workers and a login check or two.
constexpr std::size_t kSpareSessions = 8;
// The embedded driver's default idle connections per file; the pool never
// keeps fewer.
constexpr std::size_t kMinIdleConnections = 16;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The folder for the spools of streamed answers, made when missing (owner
// only); empty (the system's temporary folder) when it cannot be made.
std::string SpoolFolder(const std::string& dataDir) {
  const std::string folder = JoinPath({dataDir, kSpoolFolderName});
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return {};
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  return folder;
}

}  // namespace

bool IsTlsPort(int port) { return port == 443 || port == 8443; }

TVorandLiteServerLogic::TVorandLiteServerLogic(THostSettings& host, TVorandSettings& settings,
                                               const TBOFactory& factory,
                                               const TDeserializerFactory& readers)
    : THTTPWindowsServerLogic(host), FSettings(settings), FFactory(factory), FReaders(readers) {}

TVorandLiteServerLogic::~TVorandLiteServerLogic() = default;

TKwLogger& TVorandLiteServerLogic::Logger() const { return FFactory.Environment().Logger; }

void TVorandLiteServerLogic::SetClassValues() { Host().Name = kServiceName; }

void TVorandLiteServerLogic::CleanupService() {
  // The session table, the cipher and the settings live until the process
  // ends; only the admin port is closed.
  if (FAdmin) FAdmin->Stop();
}

void TVorandLiteServerLogic::AddHistoryLine(const std::string& line) const {
  if (FOnAddHistory) FOnAddHistory(line);
}

void TVorandLiteServerLogic::PrepareService() {
  TKwLogger& logger = Logger();
  try {
    DoPrepareService();  // P1
    // P14
    const std::string starting = "Starting REST server on port " + std::to_string(Host().PortNum);
    logger.log(1, starting, kLogInfo, "PrepareService");
    AddHistoryLine(starting);
  } catch (const std::exception& e) {
    logger.exc(e, "PrepareService");
    throw;
  }
}

void TVorandLiteServerLogic::DoPrepareService() {
  TKwLogger& logger = Logger();
  try {
    const std::string dataDir = VorandDataDir();
    WriteEventLogEntries();                                          // P3
    FVersionText = FileVersionText(RunningAppDir() + "VorandLite");  // P4
    logger.SetLogDir(JoinPath({dataDir, kLogFolderName}));           // P5
    logger.StartLogging();                                           // P6
    logger.logenter(7, "DoPrepareService");                          // P7
    const bool configRead = LoadSettings();                          // P8
    // P9
    logger.log(0, "VorandLite " + FVersionText, kLogInfo, "DoPrepareService");
    logger.log(0, "LogLevel = " + std::to_string(logger.LogLevel()), kLogInfo, "DoPrepareService");
    logger.log(0, "Data directory = " + dataDir, kLogInfo, "DoPrepareService");
    // P10
    AddHistoryLine("VorandLite " + FVersionText);
    AddHistoryLine("LogLevel = " + std::to_string(logger.LogLevel()));
    AddHistoryLine("Data directory = " + dataDir);
    if (!FileExists(dataDir)) AddHistoryLine("Warning: the data directory does not exist");
    // Only a file actually read is named as the configuration.
    AddHistoryLine(configRead ? "Configuration loaded from " + ConfigFilePath()
                              : "Configuration file \"" + ConfigFilePath() +
                                    "\" not found; the built-in defaults apply");
    if (const std::string problem = LogFolderWriteProblem(logger.LogDir()); !problem.empty()) {
      AddHistoryLine("Warning: the log folder \"" + logger.LogDir() + "\" cannot be written (" +
                     problem + "): no log line is kept until it can be");
    }
    // P11
    Host().PortNum = FSettings.Ports.RESTServerPort;
    // P12
    FUseTls = IsTlsPort(Host().PortNum) || EnvValue(kForceTlsVariable) == "1";
    auto& options = Host().ListenerOptions;
    options.UseTls = false;
    if (const std::string bind = EnvValue(kBindAddressVariable); !bind.empty())
      options.BindAddress = bind;
    const TVorandPorts& ports = FSettings.Ports;
    options.MaxConnectionsPerAddress = static_cast<std::size_t>(ports.MaxConnectionsPerAddress);
    options.UnlimitedAddresses = ports.UnlimitedAddresses;
    options.BodyTimeout = std::chrono::seconds(ports.BodyTimeoutSec);
    options.BodyMinBytesPerSec = static_cast<std::size_t>(ports.BodyMinBytesPerSec);
    if (const auto io = ThreadCountFromEnvironment(kIoThreadsVariable)) options.IoThreadCount = *io;
    if (const auto workers = ThreadCountFromEnvironment(kWorkerThreadsVariable))
      options.WorkerCount = *workers;
    if (const auto idle = ThreadCountFromEnvironment(kStreamIdleVariable))
      options.StreamIdleCutoff = std::chrono::seconds(*idle);
    options.SpoolDir = SpoolFolder(dataDir);
    if (FUseTls) SetupTls(dataDir);
    // P13
    FPasswordCrypt = FSecrets.NewCrypt(TVorandSecret::PasswordKey);
    CreateSessions();
    logger.logexit(7, "DoPrepareService");
  } catch (const std::exception& e) {
    logger.exc(e, "DoPrepareService");
    throw;
  }
}

void TVorandLiteServerLogic::WriteEventLogEntries() {
  WriteEventLogInfo(Host().Name, "Preparing service, VorandDataDir=\"" + VorandDataDir() + "\"");
  WriteEventLogInfo(Host().Name, "Starting log facility using LogDir=\"" + VorandLogDir() + "\"");
}

bool TVorandLiteServerLogic::LoadSettings() {
  FSecrets = TVorandSecrets::Load();
  bool fileRead = false;
  FSettings = LoadConfig(FSecrets, FSettings, Logger(), {}, &fileRead);
  return fileRead;
}

void TVorandLiteServerLogic::SetupTls(const std::string& dataDir) {
  TKwLogger& logger = Logger();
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
  auto& options = Host().ListenerOptions;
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
void PrepareOracleClient(TDbEnvironment& environment, const TVorandDatabase& db,
                         TAdminServices* admin, std::size_t sessionHolders, TKwLogger& logger) {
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
  // As many pooled sessions as threads that may hold one, unless set.
  if (std::getenv(kOciPoolMaxVariable) == nullptr)
    options.PoolMax = static_cast<int>(sessionHolders);
  options.PooledUsers = {db.Username, db.ReportUsername};
  options.Log = [&logger](int level, const std::string& text) {
    logger.log(level, text, level == 0 ? kLogError : kLogInfo, "OracleClient");
  };
  std::shared_ptr<TDbDriver> driver = NewOciDriver(std::move(options), true);
  environment.SetOracleDriver(admin ? admin->WrapDriver(std::move(driver)) : std::move(driver));
}

// For an embedded service: its lock file, held shared while the server
// runs, so that vorand-backup's restore refuses to replace the file under
// it (uSqliteFileLock.h). A restore under way stops the start.
std::unique_ptr<TSqliteFileLock> LockEmbeddedDatabase(const TDbEnvironment& environment,
                                                      const TVorandDatabase& db,
                                                      TKwLogger& logger) {
  TDbTarget target;
  try {
    target = ResolveService(db.Service, environment.DataDir());
  } catch (const EDatabaseError&) {
    return nullptr;  // an unusable service name is reported by the first logon
  }
  if (target.Backend != TDbBackend::Embedded) return nullptr;
  std::unique_ptr<TSqliteFileLock> lock;
  try {
    lock = TSqliteFileLock::TryAcquire(target.Location, TSqliteLockMode::Shared);
  } catch (const ESqliteFileLockError& e) {
    // No file and no folder to hold it: nothing to protect yet; the first
    // logon reports the missing file.
    if (FileExists(target.Location)) throw;
    logger.log(0, e.Message(), kLogError, "DoPrepareService");
    return nullptr;
  }
  if (!lock) {
    throw Exception("The database file " + target.Location +
                    " is being restored (vorand-backup holds " +
                    TSqliteFileLock::LockPathOf(target.Location) +
                    "): start the server again once the restore has ended");
  }
  return lock;
}

}  // namespace

void TVorandLiteServerLogic::CreateSessions() {
  const TVorandDatabase& db = FSettings.Database;
  // The environment main handed the resources: what is set here is what
  // every request connects through.
  TDbEnvironment& environment = FFactory.Environment().Database;
  environment.SetDataDir(VorandDataDir());
  // The embedded backend's own notices (an index rebuild, a read-only file)
  // go to the server's log.
  // Every thread that may hold a database session finds an idle one: no
  // request opens the file (and reads its schema) once the pool is warm.
  const std::size_t sessionHolders = EffectiveWorkerCount(Host().ListenerOptions) + kSpareSessions;
  TSqliteOptions embedded;
  embedded.MaxIdleConnections = static_cast<int>(std::max(kMinIdleConnections, sessionHolders));
  embedded.Log = [&logger = Logger()](int level, const std::string& line) {
    logger.log(level, line, level == 0 ? kLogError : kLogInfo, "SqliteDriver");
  };
  if (FSettings.Admin.Enabled) CreateAdmin(environment);
  std::shared_ptr<TDbDriver> driver = NewSqliteDriver(embedded);
  environment.SetEmbeddedDriver(FAdmin ? FAdmin->WrapDriver(std::move(driver)) : std::move(driver));
  FDatabaseLock = LockEmbeddedDatabase(environment, db, Logger());
  PrepareOracleClient(environment, db, FAdmin.get(), sessionHolders, Logger());
  FAccountChecks = std::make_unique<TDbAccountChecks>(environment, db);
  CreateSessionStore();
  FSessions =
      std::make_unique<TVorandSessions>(FPasswordCrypt, *FAccountChecks, *FSessionStore, Logger());
  // Failed logins per user name and client address, and the bound on login
  // checks running at once (the defaults of TLoginThrottleOptions).
  FLoginThrottle = std::make_unique<TLoginThrottle>(Logger());
  TPipelineEnvironment env{
      .Logger = Logger(),
      .Factory = FFactory,
      .Readers = FReaders,
      .Sessions = *FSessions,
      .TokenKey =
          TTokenKey{FSecrets.Get(TVorandSecret::TokenKey), FSecrets.Get(TVorandSecret::CryptIV)},
      .History = [this](const std::string& line) { AddHistoryLine(line); },
      .Throttle = FLoginThrottle.get(),
      .TokensInMemory = !FSettings.Sessions.UsesRedis(),
      .CorsOrigins = FSettings.Ports.CorsOrigins,
  };
  FPipeline = std::make_unique<TVorandRequestPipeline>(std::move(env));
  // A body is read only for a login or a known token; the listener asks
  // before it reads one.
  Host().ListenerOptions.MayReadBody = [pipeline =
                                            FPipeline.get()](const THttpRequestFacts& request) {
    return pipeline->MayReadBody(request);
  };
  // Requests answered without waiting (an unknown resource) stay on the
  // listener's I/O thread.
  Host().ListenerOptions.RunsInline = [pipeline =
                                           FPipeline.get()](const THttpRequestFacts& request) {
    return pipeline->AnswersAtOnce(request);
  };
  // Exports and other long reads wait in the workers' long lane, which
  // leaves workers for the short requests.
  Host().ListenerOptions.RunsLong = [pipeline = FPipeline.get()](const THttpRequestFacts& request) {
    return pipeline->RunsLong(request);
  };
  if (FAdmin) StartAdmin();
}

void TVorandLiteServerLogic::CreateAdmin(TDbEnvironment& environment) {
  FAdmin = std::make_unique<TAdminServices>(TAdminDependencies{
      .Settings = FSettings.Admin,
      .Database = FSettings.Database,
      .Db = environment,
      .LogDir = Logger().LogDir(),
      .Factory = FFactory,
      .Version = FVersionText,
      .Sources = {
          .ActiveSessions = [this] { return FSessions ? FSessions->Count() : 0; },
          .LogQueue = [this] { return Logger().QueueStats(); },
      },
      .RestPort = FSettings.Ports.RESTServerPort,
      .RestTls = IsTlsPort(FSettings.Ports.RESTServerPort) || EnvValue(kForceTlsVariable) == "1",
  });
  Host().ListenerOptions.SentBytes = &FAdmin->SentBytes();
  Host().ListenerOptions.Refused = [admin = FAdmin.get()](std::string_view verb,
                                                          std::string_view document, int status) {
    admin->CountRefusal(verb, document, status);
  };
}

void TVorandLiteServerLogic::StartAdmin() {
  // A busy admin port stops the preparation, as an invalid setting would.
  FAdmin->Start();
  const TVorandAdmin& admin = FSettings.Admin;
  const std::string line = "Admin listener on " + admin.Address + ":" +
                           std::to_string(FAdmin->BoundPort()) +
                           " (health, ready, metrics, openapi.json)";
  Logger().log(0, line, kLogInfo, "DoPrepareService");
  AddHistoryLine(line);
}

void TVorandLiteServerLogic::CreateSessionStore() {
  TKwLogger& logger = Logger();
  const TVorandSessionsConfig& config = FSettings.Sessions;
  const std::chrono::seconds idle = std::chrono::minutes(config.IdleMinutes);
  const std::string expiry =
      config.IdleMinutes == 0
          ? "valid until logout"
          : "ending after " + std::to_string(config.IdleMinutes) + " idle minute(s)";
  if (!config.UsesRedis()) {
    FSessionStore = std::make_unique<TMemorySessionStore>(idle);
    // Without the section the start logs what it always did.
    if (config.IdleMinutes != 0)
      logger.log(0, "Sessions are kept in memory, " + expiry, kLogInfo, "DoPrepareService");
    return;
  }
  // The setting was checked when it was read; the address is never logged
  // (it may hold a password).
  const std::optional<TRedisAddress> address = ParseRedisAddress(config.Store);
  if (!address) throw EKwException("Invalid Store value in SESSIONS");
  FSessionSeal = std::make_unique<TSessionSeal>(FSecrets);
  auto store = std::make_unique<TRedisSessionStore>(*address, *FSessionSeal, idle, logger);
  logger.log(0,
             "Sessions are kept in Redis (shared by every server with this store and these "
             "secrets), " +
                 expiry,
             kLogInfo, "DoPrepareService");
  // An unreachable Redis does not stop the start: the server answers 503
  // until it is back. This first contact only tells the administrator now.
  try {
    store->Client().Run({"PING"});
  } catch (const ESessionStoreUnavailable&) {
    // The store has written the outage line.
  }
  FSessionStore = std::move(store);
}

void TVorandLiteServerLogic::HandleCommandError(const THttpRequestFacts&, THttpAnswer&,
                                                const std::exception&) {
  Logger().logenter(7, "HandleCommandError");
  Logger().logexit(7, "HandleCommandError");
}

void TVorandLiteServerLogic::HandleException(const std::exception& error) {
  Logger().logenter(7, "HandleException");
  Logger().exc(error, "HandleException");
  Logger().logexit(7, "HandleException");
}

void TVorandLiteServerLogic::HandleCommandGet(const THttpRequestFacts& request,
                                              THttpAnswer& answer) {
  if (!FPipeline) {
    // Only reachable when a listener is started without preparation.
    answer.SetResponseNo(503);
    return;
  }
  if (!FAdmin) {
    FPipeline->HandleCommandGet(request, answer);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  FPipeline->HandleCommandGet(request, answer);
  FAdmin->CountRequest(request, answer, std::chrono::steady_clock::now() - start);
}

void TVorandLiteServerLogic::HandleCommandOther(const THttpRequestFacts& request,
                                                THttpAnswer& answer) {
  HandleCommandGet(request, answer);
}
