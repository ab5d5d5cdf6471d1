#pragma once
// The real server for integration tests: build/VorandLite started as a child
// process in console mode on a free loopback port, with a data directory made
// by the demo command (build/vorand-demo), spoken to over HTTP(S) with the
// HTTP library's client, and stopped with SIGTERM.
//
// Everything binds 127.0.0.1 only. Waits are bounded. One fixture object is
// used by one test thread; the clients it makes may be used by other threads.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

struct TServerOptions {
  std::string BinaryDir;  // the build folder holding VorandLite and vorand-demo
  int Port = 0;           // 0: a free loopback port
  bool ForceTls = false;  // TLS on that port (VORAND_FORCE_TLS=1)
  std::vector<std::pair<std::string, std::string>> Environment;  // further variables
  std::vector<std::string> DemoArguments;                        // further arguments of vorand-demo
  // Another fixture's DataDir(): instead of running vorand-demo, this data
  // directory gets that one's secrets and configuration, with this server's
  // port and that directory's database file, so that both servers share one
  // database and one set of secrets.
  std::string ShareDataDirOf;
  // XML elements added to the configuration in front of "</CONFIG>", e.g. a
  // SESSIONS section (needs vorand-config in BinaryDir).
  std::string ExtraConfig;
  // When set, MakeDataDir hands it the demo's configuration text (deciphered
  // with vorand-config) and enciphers what it leaves there with
  // "vorand-config encipher", whose check must pass.
  std::function<void(std::string& xml)> EditConfig;
};

class TServerFixture {
 public:
  explicit TServerFixture(TServerOptions options);
  ~TServerFixture();  // Stop(), then removes the temporary folder
  TServerFixture(const TServerFixture&) = delete;
  TServerFixture& operator=(const TServerFixture&) = delete;

  // Makes the data directory with vorand-demo (once). Returns false and sets
  // Error() when the command fails.
  bool MakeDataDir();
  // Starts the server and waits up to timeout until it accepts connections.
  // Returns false (Error() says why, with the server's output) when it exits
  // or does not listen in time.
  bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // SIGTERM and wait up to timeout (then SIGKILL). Returns the exit status
  // (-1 when it had to be killed or was not running).
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool Running() const { return FPid > 0; }
  pid_t Pid() const { return FPid; }  // -1 when not running

  int Port() const { return FOptions.Port; }
  const std::string& Root() const { return FRoot; }  // PROGRAMDATA
  std::string DataDir() const;                       // root/QuorvelSoftware/Vorand
  std::string Output() const;                        // the console's stdout
  std::string ErrorOutput() const;                   // its stderr
  std::string LogText() const;                       // every file in its log folder, read together
  const std::string& BinaryDir() const { return FOptions.BinaryDir; }
  const std::string& Error() const { return FError; }

  // A client for the server (HTTPS without certificate checks when TLS is on).
  std::unique_ptr<httplib::Client> NewClient() const;

  // Runs a command line (through /bin/sh) with the fixture's environment;
  // returns its exit status and puts its output into output.
  int RunCommand(const std::string& command, std::string* output = nullptr) const;
  // Runs the server in the foreground (not in console mode, stdin from
  // /dev/null, bound to 127.0.0.1) until it ends, for starts that must fail;
  // its exit status, its output into output.
  int RunToEnd(std::string* output) const;

 private:
  TServerOptions FOptions;
  std::string FRoot;
  // The data directory of ShareDataDirOf; the configuration rewritten for
  // ShareDataDirOf, ExtraConfig and EditConfig. false with FError set.
  bool ShareDataDir();
  bool RewriteConfig();

  pid_t FPid = -1;
  bool FDataDirMade = false;
  std::string FError;
};
