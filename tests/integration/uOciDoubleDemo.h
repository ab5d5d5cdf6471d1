#pragma once
// A demo data directory whose database is served behind the OCI
// client-library double: the demo's file moves into a folder of its own,
// is mapped in the double under kOciDoubleDemoService, and the enciphered
// configuration names that Oracle connect identifier instead of the file.
// The fixture's environment carries VORAND_OCI_LIBRARY and the mapping, so
// that the server it starts and the commands it runs (RunCommand) reach the
// database through db/oci/ and the double.
//
//   TOciDoubleDemo demo;
//   ASSERT_TRUE(demo.Prepare()) << demo.Error();
//   demo.Server().Start();

#include <memory>
#include <string>

#include "support/uServerFixture.h"

inline constexpr const char* kOciDoubleDemoService = "DEMO_OCI";

class TOciDoubleDemo {
 public:
  // options: further options of the server (its environment gains the
  // double's variables and VORAND_OCI_POOL_MAX=4).
  TOciDoubleDemo();
  explicit TOciDoubleDemo(TServerOptions options);
  ~TOciDoubleDemo();
  TOciDoubleDemo(const TOciDoubleDemo&) = delete;
  TOciDoubleDemo& operator=(const TOciDoubleDemo&) = delete;

  // Makes the data directory and moves its database behind the double.
  // false (with Error()) when a step failed.
  bool Prepare();
  const std::string& Error() const { return FError; }

  TServerFixture& Server() { return *FServer; }
  // The database file behind the double.
  const std::string& DatabasePath() const { return FDatabase; }

 private:
  std::string FFolder;
  std::string FDatabase;
  std::unique_ptr<TServerFixture> FServer;
  std::string FError;
};
