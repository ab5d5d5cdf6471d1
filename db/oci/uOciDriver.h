#pragma once
// The Oracle backend: the driver contract of db/uDbDriver.h over the Oracle
// Call Interface of Oracle's client library, which is opened at run time
// (db/oci/uOciLoader.h), so that the server builds and runs without Oracle's
// files. Without a loadable client every Connect raises ORA-12560 naming
// what is missing; the reason is logged once at level 0.
//
// Sessions: the accounts named in PooledUsers (the resource and reporting
// accounts) come from a session pool of the client per (connect identifier,
// user, password); every other logon (a caller's login check) is a
// standalone session, so that the database checks the password each time.
// PoolMax 0 gives one logon per operation for every account. Each new
// physical session gets the session settings (dates as ISO text, "." as the
// decimal separator) once, before its first statement.
//
// Threads: the driver is safe for concurrent Connect calls; a connection and
// its statements belong to one thread at a time.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/uDbDriver.h"

// Where the backend writes its few log lines (level, text). May be empty.
using TOciLog = std::function<void(int level, const std::string& text)>;

// The clock pooled sessions' idle times are measured by (the steady clock,
// or a test's).
using TOciClock = std::function<std::chrono::steady_clock::time_point()>;

struct TOciOptions {
  // VORAND_OCI_LIBRARY: a file name or path; empty: libclntsh.so, then its
  // versioned names.
  std::string Library;
  // VORAND_OCI_POOL_MAX: sessions per pool; 0: no pools.
  int PoolMax = 16;
  // VORAND_OCI_CALL_TIMEOUT_MS: bound on every round trip (clients 18.1+);
  // 0: none.
  unsigned CallTimeoutMs = 30000;
  // VORAND_OCI_PING_IDLE_SECONDS: a pooled session idle for longer than this
  // is pinged when taken, and dropped and replaced when the ping fails (a
  // database restart or a firewall's idle cut ended it); one used within
  // that time is handed out without a round trip. 0: every reused session
  // is pinged.
  int PingIdleSeconds = 60;
  // The clock the idle time is measured by; empty: the steady clock.
  TOciClock Clock{};
  // User names (letter case ignored) whose sessions come from a pool.
  std::vector<std::string> PooledUsers;
  TOciLog Log;

  // The defaults above with the environment variables applied (a value
  // that is not a number in range keeps the default and is noted in
  // Problems).
  static TOciOptions FromEnvironment();
  std::vector<std::string> Problems;
};

// A driver with the options from the environment (nothing pooled, no log);
// the client library is loaded at the first Connect.
std::unique_ptr<TDbDriver> NewOciDriver();
// A driver with the given options. loadNow: load the client library at once
// (the outcome goes to options.Log at level 0; a failure is not raised but
// kept for every Connect).
std::unique_ptr<TDbDriver> NewOciDriver(TOciOptions options, bool loadNow = false);
