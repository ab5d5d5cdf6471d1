#pragma once
// The real server over the Oracle backend, with the OCI client-library double
// as its client library: the demo database file is served under an Oracle
// connect identifier, so that every login, read and write of the server runs
// through db/oci/. For tests that run the same requests on both backends.

#include <filesystem>
#include <memory>
#include <string>

#include "support/uServerFixture.h"

class TOciDoubleServer {
 public:
  static constexpr const char* kService = "DEMO_OCI";

  // A demo server (options as DemoServerOptions gives them) whose client
  // library is library (VORAND_OCI_LIBRARY), with the double's faults
  // (VORAND_OCI_DOUBLE_FAULTS) when not empty.
  explicit TOciDoubleServer(TServerOptions options, const std::string& library = {},
                            const std::string& faults = {});
  ~TOciDoubleServer();  // stops the server, removes the database folder
  TOciDoubleServer(const TOciDoubleServer&) = delete;
  TOciDoubleServer& operator=(const TOciDoubleServer&) = delete;

  // Makes the data directory, moves its database behind the double, names
  // the connect identifier in the configuration and starts the server.
  // False with Error() when any step fails.
  bool Start();

  TServerFixture& Server() { return *FServer; }
  // The database file the double serves.
  const std::string& DatabasePath() const { return FDatabase; }
  const std::string& Error() const { return FError; }

 private:
  std::filesystem::path FFolder;
  std::string FDatabase;
  std::unique_ptr<TServerFixture> FServer;
  std::string FError;
};
