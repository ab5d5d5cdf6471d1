#include "server/sessions/uRedisClient.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <cerrno>

void TRedisContextFree::operator()(redisContext* context) const { redisFree(context); }
void TRedisReplyFree::operator()(redisReply* reply) const { freeReplyObject(reply); }

namespace {

timeval TimeVal(std::chrono::milliseconds d) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(d.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((d.count() % 1000) * 1000);
  return tv;
}

struct TOutcome {
  TRedisReply Reply;
  bool TimedOut = false;
  std::string Cause;  // when Reply is null
};

TOutcome Execute(redisContext& context, std::initializer_list<std::string_view> words) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  argv.reserve(words.size());
  lengths.reserve(words.size());
  for (std::string_view w : words) {
    argv.push_back(w.data());
    lengths.push_back(w.size());
  }
  errno = 0;
  TOutcome outcome;
  outcome.Reply.reset(static_cast<redisReply*>(
      redisCommandArgv(&context, static_cast<int>(argv.size()), argv.data(), lengths.data())));
  if (!outcome.Reply) {
    outcome.TimedOut = context.err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK);
    outcome.Cause =
        outcome.TimedOut
            ? "no answer within " + std::to_string(TRedisClient::kCommandTimeout.count()) + " ms"
            : std::string(context.errstr);
  }
  return outcome;
}

// The command's name for a message (never its arguments: a key or a password).
std::string ErrorAnswer(const redisReply& reply, std::string_view command) {
  return "\"" + std::string(command) + "\" answered \"" + std::string(reply.str, reply.len) + "\"";
}

}  // namespace

TRedisClient::TRedisClient(TRedisAddress address, TKwLogger& logger, TSessionClock clock)
    : FAddress(std::move(address)), FHealth(logger, std::move(clock)) {}

TRedisClient::~TRedisClient() = default;

TRedisContext TRedisClient::Connect(std::string& cause) const {
  TRedisContext context(
      redisConnectWithTimeout(FAddress.Host.c_str(), FAddress.Port, TimeVal(kConnectTimeout)));
  if (!context) {
    cause = "cannot allocate a connection";
    return nullptr;
  }
  if (context->err) {
    // hiredis's texts ("Connection refused", "Connection timed out") name
    // neither host nor port.
    cause = context->errstr;
    return nullptr;
  }
  if (redisSetTimeout(context.get(), TimeVal(kCommandTimeout)) != REDIS_OK) {
    cause = "cannot set the command timeout";
    return nullptr;
  }
  redisEnableKeepAlive(context.get());
  const auto setUp = [&](std::initializer_list<std::string_view> words) {
    TOutcome outcome = Execute(*context, words);
    if (!outcome.Reply) {
      cause = outcome.Cause;
      return false;
    }
    if (outcome.Reply->type == REDIS_REPLY_ERROR) {
      cause = ErrorAnswer(*outcome.Reply, *words.begin());
      return false;
    }
    return true;
  };
  if (!FAddress.Password.empty()) {
    const bool authenticated = FAddress.User.empty()
                                   ? setUp({"AUTH", FAddress.Password})
                                   : setUp({"AUTH", FAddress.User, FAddress.Password});
    if (!authenticated) return nullptr;
  }
  if (FAddress.Database != 0 && !setUp({"SELECT", std::to_string(FAddress.Database)}))
    return nullptr;
  return context;
}

TRedisContext TRedisClient::TakeKept() {
  TMutexLock lock(FLock);
  if (FKept.empty()) return nullptr;
  TRedisContext context = std::move(FKept.back());
  FKept.pop_back();
  return context;
}

void TRedisClient::GiveBack(TRedisContext context) {
  TMutexLock lock(FLock);
  // Beyond the pool's size the connection is closed (when context goes).
  if (FKept.size() < kMaxKept) FKept.push_back(std::move(context));
}

void TRedisClient::DropKept() {
  std::vector<TRedisContext> dropped;
  TMutexLock lock(FLock);
  dropped.swap(FKept);
}

std::size_t TRedisClient::KeptCount() const {
  TMutexLock lock(FLock);
  return FKept.size();
}

void TRedisClient::Fail(bool probe, const std::string& cause) {
  // The kept connections lead to the server that failed: none is trusted.
  DropKept();
  FHealth.Failed(probe, cause);
  throw ESessionStoreUnavailable();
}

TRedisReply TRedisClient::Run(std::initializer_list<std::string_view> words) {
  const TRedisHealth::TAdmission admission = FHealth.Admit();
  if (admission == TRedisHealth::TAdmission::Refuse) throw ESessionStoreUnavailable();
  const bool probe = admission == TRedisHealth::TAdmission::Probe;
  try {
    return RunAdmitted(words, probe);
  } catch (const ESessionStoreUnavailable&) {
    throw;
  } catch (const std::exception&) {
    // Whatever else fails (memory) must not leave the probe taken for good.
    if (probe) FHealth.Failed(true, "the command could not be run");
    throw;
  }
}

TRedisReply TRedisClient::RunAdmitted(std::initializer_list<std::string_view> words, bool probe) {
  TRedisContext context = TakeKept();
  bool kept = context != nullptr;
  for (;;) {
    std::string cause;
    if (!context) context = Connect(cause);
    if (!context) Fail(probe, cause);
    TOutcome outcome = Execute(*context, words);
    if (outcome.Reply) {
      if (outcome.Reply->type == REDIS_REPLY_ERROR) {
        // The connection works, but Redis will not serve (loading, out of
        // memory, a refused password, an unknown command).
        Fail(probe, ErrorAnswer(*outcome.Reply, *words.begin()));
      }
      GiveBack(std::move(context));
      FHealth.Succeeded(probe);
      return std::move(outcome.Reply);
    }
    context.reset();
    // A kept connection that died with a Redis restart fails at once; a new
    // one then works. A timeout is not retried: it would only double the wait.
    if (kept && !outcome.TimedOut) {
      kept = false;
      continue;
    }
    Fail(probe, outcome.Cause);
  }
}
