#include "db/uDbEnvironment.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "common/uKwCommon.h"
#include "db/oci/uOciDriver.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbError.h"

namespace {

std::string DefaultDataDir() {
  const char* root = std::getenv("PROGRAMDATA");
  const std::filesystem::path base = root != nullptr && *root != '\0' ? root : "/var/lib";
  return (base / "QuorvelSoftware" / "Vorand").string();
}

}  // namespace

TDbTarget ResolveService(std::string_view service, const std::string& dataDir) {
  if (service.empty()) {
    throw EDatabaseError(DbErrorCode::kUnresolvedService,
                         "could not resolve the connect identifier specified (empty service name)");
  }
  std::string_view file;
  if (StartsWithText(service, "oracle:")) {
    // Forces Oracle for an identifier that would read as a file name.
    const std::string_view identifier = service.substr(7);
    if (identifier.empty()) {
      throw EDatabaseError(DbErrorCode::kUnresolvedService,
                           "no connect identifier named after \"oracle:\"");
    }
    return {TDbBackend::Oracle, std::string(identifier)};
  }
  if (StartsWithText(service, "sqlite:")) {
    file = service.substr(7);
  } else if (EndsWithText(service, ".db") || EndsWithText(service, ".sqlite") ||
             EndsWithText(service, ".sqlite3")) {
    file = service;
  } else {
    return {TDbBackend::Oracle, std::string(service)};
  }
  if (file.empty()) {
    throw EDatabaseError(DbErrorCode::kUnresolvedService,
                         "no database file named after \"sqlite:\"");
  }
  std::filesystem::path path(file);
  if (path.is_relative()) path = std::filesystem::path(dataDir) / path;
  return {TDbBackend::Embedded, path.lexically_normal().string()};
}

TDbEnvironment::TDbEnvironment() : FDataDir(DefaultDataDir()), FOracle(NewOciDriver()) {}

TDbEnvironment::~TDbEnvironment() = default;

void TDbEnvironment::SetDataDir(std::string dataDir) {
  TMutexLock lock(FLock);
  FDataDir = std::move(dataDir);
}

std::string TDbEnvironment::DataDir() const {
  TMutexLock lock(FLock);
  return FDataDir;
}

void TDbEnvironment::SetEmbeddedDriver(std::shared_ptr<TDbDriver> driver) {
  TMutexLock lock(FLock);
  FEmbedded = std::move(driver);
}

void TDbEnvironment::SetOracleDriver(std::shared_ptr<TDbDriver> driver) {
  TMutexLock lock(FLock);
  FOracle = std::move(driver);
}

std::shared_ptr<TDbDriver> TDbEnvironment::EmbeddedDriver() {
  TMutexLock lock(FLock);
  if (!FEmbedded) FEmbedded = NewSqliteDriver();
  return FEmbedded;
}

std::unique_ptr<TDbConnection> TDbEnvironment::Connect(std::string_view service,
                                                       const std::string& username,
                                                       const std::string& password) {
  std::shared_ptr<TDbDriver> driver;
  TDbTarget target;
  {
    TMutexLock lock(FLock);
    // Every request logs on with the same service: the last resolution is
    // kept (path normalisation costs more than the rest of a pooled logon).
    if (!FHasResolved || service != FResolvedService || FDataDir != FResolvedDataDir) {
      FHasResolved = false;
      FResolved = ResolveService(service, FDataDir);
      FResolvedService = service;
      FResolvedDataDir = FDataDir;
      FHasResolved = true;
    }
    target = FResolved;
    if (target.Backend == TDbBackend::Embedded) {
      if (!FEmbedded) FEmbedded = NewSqliteDriver();
      driver = FEmbedded;
    } else {
      driver = FOracle;
    }
  }
  // The driver is used outside the lock: a logon may take a while.
  return driver->Connect(TDbLogon{std::move(target.Location), username, password});
}
