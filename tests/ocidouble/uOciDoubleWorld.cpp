#include "uOciDoubleWorld.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "db/oci/uOciApi.h"
#include "db/sqlite/uSqliteLogon.h"
#include "uOciDoubleControl.h"

namespace ocidouble {

std::optional<TCall> CallByName(std::string_view name) {
  for (size_t i = 0; i < kCallNames.size(); ++i) {
    if (kCallNames[i] == name) return static_cast<TCall>(i);
  }
  return std::nullopt;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void Fail(int code, std::string text) { throw TOciFailure{code, std::move(text)}; }

namespace {

// The state once made, for the counters written at the end of the process.
std::atomic<const TWorld*> GMadeWorld{nullptr};

// Runs when the process ends, after every static object (the library's
// destructor functions run after the exit handlers of the whole program).
__attribute__((destructor)) void WriteCountersAtTheEnd() {
  if (const TWorld* world = GMadeWorld.load()) world->WriteCountersFile();
}

}  // namespace

TWorld& TWorld::Get() {
  // The exported C functions have no other way to reach the library's state.
  // It is made on first use and never destroyed: the program that loaded the
  // library may free its handles while the process exits, after this
  // library's static objects have gone (an object built before the library
  // was loaded is destroyed after them), and those calls must still find it.
  static TWorld* const world = [] {
    auto* made = new TWorld();
    GMadeWorld.store(made);
    return made;
  }();
  return *world;
}

TWorld::TWorld() : FLogon(std::make_unique<TSqliteLogonCheck>()) {
  ArmEnvironmentFaults();
  if (const char* value = std::getenv("VORAND_OCI_DOUBLE_RESTART_SIGNAL")) {
    RestartOnSignal(std::atoi(value));
  }
}

namespace {

// The state whose database a signal restarts.
std::atomic<TWorld*> GSignalWorld{nullptr};

void RestartAtSignal(int /*signal*/) {
  // An atomic increment is all the handler does (async-signal-safe).
  if (TWorld* world = GSignalWorld.load()) world->RestartDatabase();
}

}  // namespace

void TWorld::RestartOnSignal(int signal) {
  if (signal <= 0 || signal >= NSIG) return;
  GSignalWorld.store(this);
  struct sigaction action {};
  action.sa_handler = RestartAtSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void TWorld::ArmEnvironmentFaults() {
  const char* value = std::getenv("VORAND_OCI_DOUBLE_FAULTS");
  if (value == nullptr) return;
  std::string_view rest(value);
  while (!rest.empty()) {
    const size_t end = rest.find(',');
    const std::string item(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (item.empty()) continue;
    // kind:function:nth[:oraCode]
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t colon = item.find(':', start);
      fields.push_back(item.substr(start, colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    const int nth = fields.size() >= 3 ? std::atoi(fields[2].c_str()) : 0;
    bool armed = false;
    if (fields.size() == 3 && fields[0] == "lost") {
      armed = Arm(fields[1], nth, TFault{TFaultKind::Lost, 3113});
    } else if (fields.size() == 3 && fields[0] == "hang") {
      armed = Arm(fields[1], nth, TFault{TFaultKind::Hang, 3156});
    } else if (fields.size() == 4 && fields[0] == "fault") {
      const int code = std::atoi(fields[3].c_str());
      armed = code > 0 && Arm(fields[1], nth, TFault{TFaultKind::Error, code});
    }
    if (!armed) {
      // A test's mistake: say so where the test's output goes.
      std::fprintf(stderr, "OCI double: VORAND_OCI_DOUBLE_FAULTS entry not understood: %s\n",
                   item.c_str());
    }
  }
}

void TWorld::WriteCountersFile() const {
  const char* path = std::getenv("VORAND_OCI_DOUBLE_COUNTERS");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    std::fprintf(stderr, "OCI double: cannot write the counters to %s\n", path);
    return;
  }
  static constexpr std::pair<const char*, int> kKinds[] = {
      {"all", kOciDoubleRoundTripAll},         {"session_get", kOciDoubleRoundTripSessionGet},
      {"execute", kOciDoubleRoundTripExecute}, {"fetch", kOciDoubleRoundTripFetch},
      {"commit", kOciDoubleRoundTripCommit},   {"rollback", kOciDoubleRoundTripRollback},
      {"ping", kOciDoubleRoundTripPing},       {"alter_session", kOciDoubleRoundTripAlterSession}};
  for (const auto& [name, kind] : kKinds) {
    std::fprintf(file, "%s %lld\n", name, static_cast<long long>(RoundTrips(kind)));
  }
  // What was still open at the end (a server's pools may outlive the
  // library's own objects: their idle sessions are counted here).
  std::fprintf(file, "sessions_in_use %lld\nlive_sessions %lld\nlive_service_contexts %lld\n",
               static_cast<long long>(SessionsInUse.load()),
               static_cast<long long>(LiveSessions.load()),
               static_cast<long long>(LiveHandles(oci::OCI_HTYPE_SVCCTX)));
  std::fprintf(file, "live_statements %lld\nlive_handles %lld\n",
               static_cast<long long>(LiveHandles(oci::OCI_HTYPE_STMT)),
               static_cast<long long>(LiveHandles(0)));
  std::fclose(file);
}

void TWorld::LoadEnvironmentServices() {
  if (FEnvironmentRead) return;
  FEnvironmentRead = true;
  const char* value = std::getenv("VORAND_OCI_DOUBLE_SERVICES");
  if (value == nullptr) return;
  std::string_view rest(value);
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    FServices[UpperAscii(item.substr(0, equals))] = std::string(item.substr(equals + 1));
  }
}

void TWorld::MapService(const std::string& name, const std::string& path) {
  TMutexLock lock(FLock);
  LoadEnvironmentServices();
  FServices[UpperAscii(name)] = path;
}

void TWorld::UnmapAll() {
  TMutexLock lock(FLock);
  FEnvironmentRead = true;
  FServices.clear();
  FDown.clear();
  FLocked.clear();
}

void TWorld::SetServiceDown(const std::string& name, bool down) {
  TMutexLock lock(FLock);
  if (down) {
    FDown.insert(UpperAscii(name));
  } else {
    FDown.erase(UpperAscii(name));
  }
}

void TWorld::LockAccount(const std::string& user, bool locked) {
  TMutexLock lock(FLock);
  if (locked) {
    FLocked.insert(UpperAscii(user));
  } else {
    FLocked.erase(UpperAscii(user));
  }
}

TServiceTarget TWorld::ResolveService(const std::string& name) {
  TMutexLock lock(FLock);
  LoadEnvironmentServices();
  const std::string key = UpperAscii(name);
  auto it = FServices.find(key);
  if (it == FServices.end()) {
    Fail(12154, "TNS:could not resolve the connect identifier specified");
  }
  if (FDown.count(key) != 0) Fail(12541, "TNS:no listener");
  return {it->second};
}

bool TWorld::IsLocked(const std::string& user) {
  TMutexLock lock(FLock);
  return FLocked.count(UpperAscii(user)) != 0;
}

bool TWorld::Arm(std::string_view function, int nth, TFault fault) {
  const std::optional<TCall> call = CallByName(function);
  if (!call || nth < 1) return false;
  TMutexLock lock(FLock);
  FFaults.push_back({*call, nth, fault});
  FArmedCount.store(static_cast<int>(FFaults.size()));
  return true;
}

void TWorld::ClearFaults() {
  TMutexLock lock(FLock);
  FFaults.clear();
  FArmedCount.store(0);
}

std::optional<TFault> TWorld::EnterCall(TCall call) {
  FCalls[static_cast<size_t>(call)].fetch_add(1);
  if (FArmedCount.load() == 0) return std::nullopt;
  TMutexLock lock(FLock);
  std::optional<TFault> fired;
  for (auto it = FFaults.begin(); it != FFaults.end();) {
    if (it->Call == call && --it->Remaining == 0) {
      if (!fired) fired = it->Fault;
      it = FFaults.erase(it);
    } else {
      ++it;
    }
  }
  FArmedCount.store(static_cast<int>(FFaults.size()));
  return fired;
}

void TWorld::SetClientVersion(int major, int minor) {
  FClientMajor.store(major);
  FClientMinor.store(minor);
}

std::int64_t TWorld::LiveHandles(unsigned type) const {
  if (type != 0) return type < kTypeSlots ? FLive[type].load() : 0;
  std::int64_t sum = 0;
  for (const auto& count : FLive) sum += count.load();
  return sum;
}

std::int64_t TWorld::RoundTrips(int kind) const {
  if (kind == kOciDoubleRoundTripAll) {
    std::int64_t sum = 0;
    for (int k = kOciDoubleRoundTripSessionGet; k <= kOciDoubleRoundTripPing; ++k) {
      sum += FTrips[static_cast<size_t>(k)].load();
    }
    return sum;
  }
  if (kind < 0 || kind >= static_cast<int>(FTrips.size())) return 0;
  return FTrips[static_cast<size_t>(kind)].load();
}

void TWorld::ResetCounters() {
  for (auto& count : FTrips) count.store(0);
  for (auto& count : FCalls) count.store(0);
  ConcurrencyViolations.store(0);
  Misuses.store(0);
  ReleasedWithOpenTransaction.store(0);
}

}  // namespace ocidouble
