#include "db/oci/uOciDriver.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/uThreadAnnotations.h"
#include "db/oci/uOciConnection.h"
#include "db/oci/uOciLoader.h"
#include "db/uDbError.h"

namespace {

// Reads a whole decimal number from min to max; none for anything else.
std::optional<long> ReadNumber(const char* text, long min, long max) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) return std::nullopt;
  return value;
}

// The client library, loaded once per driver (on the first Connect, or at
// once when asked): its outcome is kept, so that a missing library is said
// once and every later Connect raises the same ORA-12560.
class TOciLoader {
 public:
  explicit TOciLoader(std::shared_ptr<TOciShared> shared) : FShared(std::move(shared)) {}

  std::shared_ptr<TOciClient> Client() EXCLUDES(FLock) {
    TMutexLock lock(FLock);
    if (!FTried) {
      FTried = true;
      try {
        FClient = TOciClient::Load(FShared->Options().Library);
        const TOciOptions& options = FShared->Options();
        FShared->Log(0, "Oracle client " + FClient->Version().Text() + " loaded from " +
                            FClient->Library() + "; pool size " + std::to_string(options.PoolMax) +
                            ", call timeout " +
                            (FClient->HasCallTimeout()
                                 ? std::to_string(options.CallTimeoutMs) + " ms"
                                 : std::string("not supported by this client (before 18.1)")));
      } catch (const EDatabaseError& e) {
        FFailure = e.Message();
        FShared->Log(0, FFailure +
                            " (Oracle logins and reads fail until the server restarts "
                            "with a client library)");
      }
    }
    if (!FClient) throw EDatabaseError(DbErrorCode::kClientUnavailable, FailureText());
    return FClient;
  }

 private:
  std::string FailureText() const REQUIRES(FLock) {
    // The kept message without its "ORA-12560: " prefix.
    const std::string prefix = EDatabaseError::CodeText(DbErrorCode::kClientUnavailable) + ": ";
    return FFailure.rfind(prefix, 0) == 0 ? FFailure.substr(prefix.size()) : FFailure;
  }

  const std::shared_ptr<TOciShared> FShared;
  TMutex FLock;
  bool FTried GUARDED_BY(FLock) = false;
  std::shared_ptr<TOciClient> FClient GUARDED_BY(FLock);
  std::string FFailure GUARDED_BY(FLock);
};

class TOciDriver final : public TDbDriver {
 public:
  explicit TOciDriver(TOciOptions options)
      : FShared(std::make_shared<TOciShared>(std::move(options))), FLoader(FShared) {}

  void LoadNow() {
    try {
      FLoader.Client();
    } catch (const EDatabaseError&) {
      // Logged by the loader; every Connect raises it again.
    }
  }

  std::unique_ptr<TDbConnection> Connect(const TDbLogon& logon) override {
    // Oracle would answer ORA-01005 for an empty password; neither an empty
    // name nor an empty password reaches the database.
    if (logon.Username.empty() || logon.Password.empty()) {
      throw EDatabaseError(DbErrorCode::kLogonDenied, "invalid username/password; logon denied");
    }
    return std::make_unique<TOciConnection>(FLoader.Client(), FShared, logon);
  }

  std::string_view Name() const noexcept override { return "oracle"; }

 private:
  std::shared_ptr<TOciShared> FShared;
  TOciLoader FLoader;
};

}  // namespace

TOciOptions TOciOptions::FromEnvironment() {
  TOciOptions options;
  if (const char* library = std::getenv("VORAND_OCI_LIBRARY")) options.Library = library;
  if (const char* text = std::getenv("VORAND_OCI_POOL_MAX")) {
    if (auto value = ReadNumber(text, 0, 10000)) {
      options.PoolMax = static_cast<int>(*value);
    } else {
      options.Problems.push_back("VORAND_OCI_POOL_MAX is not a number from 0 to 10000; using " +
                                 std::to_string(options.PoolMax));
    }
  }
  if (const char* text = std::getenv("VORAND_OCI_CALL_TIMEOUT_MS")) {
    if (auto value = ReadNumber(text, 0, 86400000)) {
      options.CallTimeoutMs = static_cast<unsigned>(*value);
    } else {
      options.Problems.push_back(
          "VORAND_OCI_CALL_TIMEOUT_MS is not a number from 0 to 86400000; using " +
          std::to_string(options.CallTimeoutMs));
    }
  }
  if (const char* text = std::getenv("VORAND_OCI_PING_IDLE_SECONDS")) {
    if (auto value = ReadNumber(text, 0, 86400)) {
      options.PingIdleSeconds = static_cast<int>(*value);
    } else {
      options.Problems.push_back(
          "VORAND_OCI_PING_IDLE_SECONDS is not a number from 0 to 86400; using " +
          std::to_string(options.PingIdleSeconds));
    }
  }
  return options;
}

std::unique_ptr<TDbDriver> NewOciDriver() { return NewOciDriver(TOciOptions::FromEnvironment()); }

std::unique_ptr<TDbDriver> NewOciDriver(TOciOptions options, bool loadNow) {
  for (const std::string& problem : options.Problems) {
    if (options.Log) options.Log(0, problem);
  }
  auto driver = std::make_unique<TOciDriver>(std::move(options));
  if (loadNow) driver->LoadNow();
  return driver;
}
