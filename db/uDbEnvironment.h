#pragma once
// Which backend a logon database ("Service") name selects, and the drivers
// that serve them.
//
// The rule (also in README.md, section "Database"): a service name is an
// embedded database file when it starts with "sqlite:" (the prefix is
// removed) or ends with ".db", ".sqlite" or ".sqlite3" (letter case
// ignored). A relative file name resolves in the data directory. A name
// that starts with "oracle:" is the Oracle connect identifier after the
// prefix, whatever it ends with. Every other name is an Oracle connect
// identifier (a TNS alias such as "RPROODS" or "host:1521/service").
//
// Threads: a TDbEnvironment is built and configured once (data directory,
// drivers) before request threads start; Connect is then safe from any
// thread. The drivers keep their own locks.

#include <memory>
#include <string>
#include <string_view>

#include "common/uThreadAnnotations.h"
#include "db/uDbDriver.h"

enum class TDbBackend { Embedded, Oracle };

struct TDbTarget {
  TDbBackend Backend = TDbBackend::Oracle;
  std::string Location;  // absolute file path, or the connect identifier as given
};

// Applies the rule above. dataDir is the directory relative file names
// resolve in. Raises EDatabaseError (ORA-12154) for an empty name.
TDbTarget ResolveService(std::string_view service, const std::string& dataDir);

class TDbEnvironment {
 public:
  // Starts with the embedded driver (default options, created on first use),
  // the Oracle driver of this build, and the data directory
  // $PROGRAMDATA/QuorvelSoftware/Vorand (PROGRAMDATA unset: /var/lib).
  TDbEnvironment();
  ~TDbEnvironment();
  TDbEnvironment(const TDbEnvironment&) = delete;
  TDbEnvironment& operator=(const TDbEnvironment&) = delete;

  void SetDataDir(std::string dataDir);
  std::string DataDir() const;
  // Replaces a backend's driver (tests: a fault-injecting wrapper).
  void SetEmbeddedDriver(std::shared_ptr<TDbDriver> driver);
  void SetOracleDriver(std::shared_ptr<TDbDriver> driver);
  // The embedded driver (created with default options on first use).
  std::shared_ptr<TDbDriver> EmbeddedDriver();

  // Resolves the service, picks the driver and logs on. Raises
  // EDatabaseError: ORA-01017 for a refused logon, ORA-12154 for a missing
  // database file, ORA-12560 when this build has no Oracle client.
  std::unique_ptr<TDbConnection> Connect(std::string_view service, const std::string& username,
                                         const std::string& password);

 private:
  // Guarded by FLock
  mutable TMutex FLock;
  std::string FDataDir GUARDED_BY(FLock);
  std::shared_ptr<TDbDriver> FEmbedded GUARDED_BY(FLock);
  std::shared_ptr<TDbDriver> FOracle GUARDED_BY(FLock);
  // The last service resolved, in the data directory of then.
  std::string FResolvedService GUARDED_BY(FLock);
  std::string FResolvedDataDir GUARDED_BY(FLock);
  TDbTarget FResolved GUARDED_BY(FLock);
  bool FHasResolved GUARDED_BY(FLock) = false;
};
