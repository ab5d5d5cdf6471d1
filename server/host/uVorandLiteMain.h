#pragma once
// TVorandLiteServerLogic: the VorandLite server behind the generic service
// host. Its preparation starts the server logger, loads the configuration and
// the deployment secrets, sets up TLS for ports 443 and 8443, creates the
// password cipher and the session table; every request then goes down the
// request pipeline.
//
// Two environment variables serve tests and special set-ups (see README.md,
// "Server program"): VORAND_BIND_ADDRESS (the listener's IPv4 address,
// default all addresses) and VORAND_FORCE_TLS=1 (TLS on whatever port the
// configuration names); VORAND_IO_THREADS and VORAND_WORKER_THREADS set the
// listener's thread counts (default: from the CPUs the process may use).
//
// Threads: preparation and clean-up on the service thread; requests on
// connection threads. OnAddHistory is set before preparation and constant
// afterwards; it is called from request threads.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/config/uVorandSecrets.h"
#include "server/host/uHTTPWindowsServerLogic.h"

class TBOFactory;
class TKwLogger;
struct TVorandSettings;
class TDeserializerFactory;
class TDbAccountChecks;
class TLoginThrottle;
class TVorandSessions;
class TSessionSeal;
class TSessionStore;
class TVorandRequestPipeline;
class TSqliteFileLock;
class TAdminServices;

using TOnAddHistory = std::function<void(const std::string& line)>;

// Ports on which the listener speaks TLS.
bool IsTlsPort(int port);

class TVorandLiteServerLogic : public THTTPWindowsServerLogic {
 public:
  // factory and readers are filled by main before the listener opens and
  // must outlive the logic. settings (main's, which the factory's resources
  // read) is written by the preparation, before the listener opens, and only
  // read afterwards.
  TVorandLiteServerLogic(THostSettings& host, TVorandSettings& settings, const TBOFactory& factory,
                         const TDeserializerFactory& readers);
  ~TVorandLiteServerLogic() override;

  void CleanupService() override;
  void PrepareService() override;
  void SetClassValues() override;
  void HandleCommandError(const THttpRequestFacts& request, THttpAnswer& answer,
                          const std::exception& error) override;
  void HandleException(const std::exception& error) override;
  void HandleCommandGet(const THttpRequestFacts& request, THttpAnswer& answer) override;
  void HandleCommandOther(const THttpRequestFacts& request, THttpAnswer& answer) override;

  // Passes a history line to OnAddHistory when one is set.
  void AddHistoryLine(const std::string& line) const;
  void SetOnAddHistory(TOnAddHistory handler) { FOnAddHistory = std::move(handler); }

  // The program's version text, "major.minor.release.build" (after preparation).
  const std::string& VersionText() const { return FVersionText; }

 private:
  // The server's logger: the one main handed the resources.
  TKwLogger& Logger() const;

  // Steps P2 to P13.
  void DoPrepareService();
  void WriteEventLogEntries();
  // Whether a configuration file was read (false: the built-in defaults).
  bool LoadSettings();
  void SetupTls(const std::string& dataDir);
  void CreateSessions();
  // With an ADMIN section: the metrics and the admin port (opened last).
  void CreateAdmin(class TDbEnvironment& environment);
  void StartAdmin();
  // The session store the SESSIONS section names (memory or Redis).
  void CreateSessionStore();

  // Constant after construction (the settings' contents: after preparation)
  TVorandSettings& FSettings;
  const TBOFactory& FFactory;
  const TDeserializerFactory& FReaders;

  // Set by the preparation, before the listener opens; read-only afterwards.
  TOnAddHistory FOnAddHistory;
  bool FUseTls = false;
  std::string FVersionText;
  TVorandSecrets FSecrets;
  // The password cipher the login check needs.
  std::shared_ptr<const TDESCrypt> FPasswordCrypt;
  std::unique_ptr<TDbAccountChecks> FAccountChecks;
  std::unique_ptr<TSessionSeal> FSessionSeal;  // Redis store only
  std::unique_ptr<TSessionStore> FSessionStore;
  std::unique_ptr<TVorandSessions> FSessions;
  std::unique_ptr<TLoginThrottle> FLoginThrottle;
  std::unique_ptr<TVorandRequestPipeline> FPipeline;
  // The embedded database's lock file, held shared while the server runs.
  std::unique_ptr<TSqliteFileLock> FDatabaseLock;
  // Only with an ADMIN section: the admin port and the metrics.
  std::unique_ptr<TAdminServices> FAdmin;
};
