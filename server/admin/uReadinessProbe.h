#pragma once
// TReadinessProbe: whether the server can serve, for the admin port's
// GET /ready: a logon with the resource account on the configured service
// succeeds, and the log folder takes a line (a file in it can be created,
// written and removed).
//
// The outcome is kept for a while (one second by default), so that a storm
// of probes reaches the database at most once a second. One probe runs at a
// time, outside the lock: callers arriving meanwhile get the outcome before
// it (a database that hangs never holds the admin port's workers), and only
// callers before the very first outcome wait for it.
//
// Threads: Check from any thread (the admin listener's workers).

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "common/uThreadAnnotations.h"

struct TReadiness {
  bool Ready = false;
  std::string Reason;  // one line; "ready" when Ready; never a password
};

class TReadinessProbe {
 public:
  // Logs on and off again; raises (EDatabaseError) when the logon fails.
  using TLogonCheck = std::function<void()>;
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  TReadinessProbe(
      TLogonCheck logon, std::string logDir,
      std::chrono::milliseconds keepFor = std::chrono::seconds(1),
      TClock clock = [] { return std::chrono::steady_clock::now(); });

  // The cached outcome while it is fresh, else a new probe's. Never raises
  // but std::bad_alloc.
  TReadiness Check() EXCLUDES(FLock);

  // How many probes have run (tests).
  int ProbeCount() const EXCLUDES(FLock);

 private:
  // The probe itself; run by one caller at a time, without FLock.
  TReadiness Probe() const;
  // Files a finished probe's outcome and wakes the waiters.
  void Finish(const TReadiness* result) EXCLUDES(FLock);

  // Constant after construction
  const TLogonCheck FLogon;
  const std::string FLogDir;
  const std::chrono::milliseconds FKeepFor;
  const TClock FClock;

  mutable TMutex FLock;
  TCondVar FProbeDone;                      // a probe has finished
  bool FProbing GUARDED_BY(FLock) = false;  // a caller is running Probe
  bool FHasResult GUARDED_BY(FLock) = false;
  std::chrono::steady_clock::time_point FProbedAt GUARDED_BY(FLock);
  TReadiness FResult GUARDED_BY(FLock);
  int FProbes GUARDED_BY(FLock) = 0;
};

// Creates a file in folder, writes a line of kProbeLineBytes into it and
// removes it. The empty text when that works, else the reason (the system's
// error text).
inline constexpr std::size_t kProbeLineBytes = 256;
std::string LogFolderWriteProblem(const std::string& folder);
