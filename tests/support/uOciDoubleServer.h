#pragma once
// The real server over the Oracle backend, with the OCI client-library double
// as its client library: the demo database file is served under an Oracle
// connect identifier (kService), and the enciphered configuration names that
// identifier instead of the file, so that every login, read and write of the
// server, and every command run through Server().RunCommand, goes through
// db/oci/ and the double. For tests that run the same requests on both
// backends, and for the double's own end-to-end tests.
//
//   TOciDoubleServer oci(DemoServerOptions());
//   ASSERT_TRUE(oci.Start()) << oci.Error();

#include <memory>
#include <string>

#include "support/uServerFixture.h"
#include "support/uTestFiles.h"

class TOciDoubleServer {
 public:
  static constexpr const char* kService = "DEMO_OCI";

  // A server with options (a demo data directory) whose client library is
  // library (VORAND_OCI_LIBRARY; the built double when empty), with the
  // double's faults (VORAND_OCI_DOUBLE_FAULTS) when not empty; its
  // environment gains the double's service map and VORAND_OCI_POOL_MAX=4.
  explicit TOciDoubleServer(TServerOptions options, const std::string& library = {},
                            const std::string& faults = {});
  ~TOciDoubleServer();  // stops the server, removes the database folder
  TOciDoubleServer(const TOciDoubleServer&) = delete;
  TOciDoubleServer& operator=(const TOciDoubleServer&) = delete;

  // Makes the data directory and moves its database behind the double
  // (once). False with Error() when a step fails.
  bool Prepare();
  // Prepare(), then starts the server. False with Error() when any step
  // fails.
  bool Start();

  TServerFixture& Server() { return *FServer; }
  // The database file the double serves.
  const std::string& DatabasePath() const { return FDatabase; }
  const std::string& Error() const { return FError; }

 private:
  TTestFolder FFolder{"vorand-oci-"};
  std::string FDatabase;
  std::unique_ptr<TServerFixture> FServer;
  std::string FError;
};
