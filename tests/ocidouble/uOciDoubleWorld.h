#pragma once
// The double's process-wide state: which connect identifier names which
// database file, which services are down and which accounts locked, the
// faults armed, the live handles, and the counters the tests read.
//
// The OCI calls carry no context of the test that arranged them, so the
// library keeps this one state (TWorld::Get) for all of them; the control
// functions (uOciDoubleControl.h) change it.
//
// Threads: every member is safe from any thread (one lock, or atomics).

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uThreadAnnotations.h"

class TSqliteLogonCheck;

namespace ocidouble {

// The OCI calls the double exports, in the order of kCallNames.
enum class TCall : int {
  EnvNlsCreate,
  HandleAlloc,
  HandleFree,
  DescriptorFree,
  ErrorGet,
  AttrGet,
  AttrSet,
  ParamGet,
  SessionPoolCreate,
  SessionPoolDestroy,
  SessionGet,
  SessionRelease,
  StmtPrepare2,
  StmtRelease,
  StmtExecute,
  StmtFetch2,
  BindByName2,
  BindDynamic,
  DefineByPos2,
  TransCommit,
  TransRollback,
  Ping,
  ClientVersion,
  Count
};

inline constexpr std::array<std::string_view, static_cast<size_t>(TCall::Count)> kCallNames = {
    "OCIEnvNlsCreate",      "OCIHandleAlloc",
    "OCIHandleFree",        "OCIDescriptorFree",
    "OCIErrorGet",          "OCIAttrGet",
    "OCIAttrSet",           "OCIParamGet",
    "OCISessionPoolCreate", "OCISessionPoolDestroy",
    "OCISessionGet",        "OCISessionRelease",
    "OCIStmtPrepare2",      "OCIStmtRelease",
    "OCIStmtExecute",       "OCIStmtFetch2",
    "OCIBindByName2",       "OCIBindDynamic",
    "OCIDefineByPos2",      "OCITransCommit",
    "OCITransRollback",     "OCIPing",
    "OCIClientVersion"};

std::optional<TCall> CallByName(std::string_view name);

enum class TFaultKind { Error, Lost, Hang };

struct TFault {
  TFaultKind Kind = TFaultKind::Error;
  int Code = 0;  // the ORA number of an Error fault
};

// Where a connect identifier leads.
struct TServiceTarget {
  std::string Path;
};

class TWorld {
 public:
  // The library's one state, made on first use and never destroyed (calls
  // may still come while the process exits).
  static TWorld& Get();

  TWorld();

  // ---- Services and accounts ----
  void MapService(const std::string& name, const std::string& path) EXCLUDES(FLock);
  void UnmapAll() EXCLUDES(FLock);
  void SetServiceDown(const std::string& name, bool down) EXCLUDES(FLock);
  void LockAccount(const std::string& user, bool locked) EXCLUDES(FLock);
  // The file of a connect identifier. Raises TOciFailure ORA-12154 for an
  // unknown one, ORA-12541 for one that is down.
  TServiceTarget ResolveService(const std::string& name) EXCLUDES(FLock);
  bool IsLocked(const std::string& user) EXCLUDES(FLock);
  // The logon check over the files' account tables (one for the process,
  // so that its memory of verified passwords is shared as the server's is).
  TSqliteLogonCheck& Logon() { return *FLogon; }

  // ---- Faults ----
  bool Arm(std::string_view function, int nth, TFault fault) EXCLUDES(FLock);
  void ClearFaults() EXCLUDES(FLock);
  // Counts a call of function and returns the fault that fires in it.
  std::optional<TFault> EnterCall(TCall call) EXCLUDES(FLock);

  // ---- Database restart ----
  // Every session logged on before a restart is cut off: its next call
  // fails with ORA-03113 (uOciDoubleCall.h).
  void RestartDatabase() { FGeneration.fetch_add(1); }
  std::uint64_t Generation() const { return FGeneration.load(std::memory_order_relaxed); }
  // Makes signal number signal (when not 0) restart the database, for a
  // server started as a child process (VORAND_OCI_DOUBLE_RESTART_SIGNAL).
  void RestartOnSignal(int signal);

  // ---- Client release ----
  void SetClientVersion(int major, int minor);
  int ClientMajor() const { return FClientMajor.load(); }
  int ClientMinor() const { return FClientMinor.load(); }

  // ---- Counters ----
  void HandleAllocated(unsigned type) { FLive[Slot(type)].fetch_add(1); }
  void HandleFreed(unsigned type) { FLive[Slot(type)].fetch_sub(1); }
  std::int64_t LiveHandles(unsigned type) const;

  std::atomic<std::int64_t> LiveSessions{0};
  std::atomic<std::int64_t> SessionsInUse{0};
  std::atomic<std::int64_t> ReleasedWithOpenTransaction{0};
  std::atomic<std::int64_t> ConcurrencyViolations{0};
  std::atomic<std::int64_t> Misuses{0};
  void RoundTrip(int kind) { FTrips[static_cast<size_t>(kind)].fetch_add(1); }
  std::int64_t RoundTrips(int kind) const;
  std::int64_t Calls(TCall call) const { return FCalls[static_cast<size_t>(call)].load(); }
  void ResetCounters();
  // Writes the round-trip counters to the file VORAND_OCI_DOUBLE_COUNTERS
  // names (called once, at the end of the process).
  void WriteCountersFile() const;

 private:
  static constexpr size_t kTypeSlots = 64;
  static size_t Slot(unsigned type) { return type < kTypeSlots ? type : 0; }
  // Arms the faults of VORAND_OCI_DOUBLE_FAULTS (at construction).
  void ArmEnvironmentFaults() EXCLUDES(FLock);
  // Reads VORAND_OCI_DOUBLE_SERVICES once.
  void LoadEnvironmentServices() REQUIRES(FLock);

  struct TArmed {
    TCall Call;
    int Remaining;
    TFault Fault;
  };

  TMutex FLock;
  bool FEnvironmentRead GUARDED_BY(FLock) = false;
  std::map<std::string, std::string> FServices GUARDED_BY(FLock);  // upper-case name -> file
  std::set<std::string> FDown GUARDED_BY(FLock);                   // upper-case names
  std::set<std::string> FLocked GUARDED_BY(FLock);                 // upper-case users
  std::vector<TArmed> FFaults GUARDED_BY(FLock);
  std::atomic<int> FArmedCount{0};  // FFaults.size(), read without the lock

  std::unique_ptr<TSqliteLogonCheck> FLogon;  // constant after construction
  std::atomic<std::uint64_t> FGeneration{0};  // restarts of the database so far
  std::atomic<int> FClientMajor{19};
  std::atomic<int> FClientMinor{3};

  std::array<std::atomic<std::int64_t>, kTypeSlots> FLive{};
  std::array<std::atomic<std::int64_t>, 8> FTrips{};
  std::array<std::atomic<std::int64_t>, static_cast<size_t>(TCall::Count)> FCalls{};
};

// A failure inside the double: what the call reports in its error handle.
struct TOciFailure {
  int Code;
  std::string Text;  // without "ORA-nnnnn: "
};

[[noreturn]] void Fail(int code, std::string text);

std::string UpperAscii(std::string_view text);

}  // namespace ocidouble
