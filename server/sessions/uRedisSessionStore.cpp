#include "server/sessions/uRedisSessionStore.h"

#include <hiredis/hiredis.h>

#include "server/sessions/uSessionRecord.h"
#include "server/sessions/uVorandAuthentication.h"

namespace {

constexpr std::string_view kArea = "SessionStore";
constexpr const char* kScanBatch = "1000";

std::string_view Text(const redisReply& reply) { return {reply.str, reply.len}; }

}  // namespace

TRedisSessionStore::TRedisSessionStore(TRedisAddress address, const TSessionSeal& seal,
                                       std::chrono::seconds idle, TKwLogger& logger,
                                       TSessionClock clock)
    : FSeal(seal),
      FIdle(idle),
      FIdleText(std::to_string(idle.count())),
      FLogger(logger),
      FClient(std::move(address), logger, std::move(clock)) {}

std::string TRedisSessionStore::RedisKey(const std::string& tokenKey) const {
  return std::string(kRedisSessionPrefix) + FSeal.KeyName(tokenKey);
}

bool TRedisSessionStore::AddNew(const std::string& tokenKey,
                                std::shared_ptr<TVorandAuthentication> session) {
  const std::string key = RedisKey(tokenKey);
  const std::string sealed = FSeal.Seal(EncodeSessionRecord(*session), key);
  // "OK" when filed; a nil answer when the key exists (on any server).
  const TRedisReply reply = FIdle.count() > 0
                                ? FClient.Run({"SET", key, sealed, "NX", "EX", FIdleText})
                                : FClient.Run({"SET", key, sealed, "NX"});
  return reply->type == REDIS_REPLY_STATUS;
}

std::shared_ptr<TVorandAuthentication> TRedisSessionStore::Find(const std::string& tokenKey) {
  const std::string key = RedisKey(tokenKey);
  const TRedisReply reply =
      FIdle.count() > 0 ? FClient.Run({"GETEX", key, "EX", FIdleText}) : FClient.Run({"GET", key});
  if (reply->type != REDIS_REPLY_STRING) return nullptr;
  std::optional<std::string> plain = FSeal.Open(Text(*reply), key);
  std::shared_ptr<TVorandAuthentication> session =
      plain ? DecodeSessionRecord(*plain) : std::shared_ptr<TVorandAuthentication>();
  if (!session)
    FLogger.log(0,
                "A session record in Redis does not open (changed, or sealed under other "
                "deployment secrets); its token is refused",
                kLogError, kArea);
  return session;
}

void TRedisSessionStore::Remove(const std::string& tokenKey) {
  FClient.Run({"DEL", RedisKey(tokenKey)});
}

std::size_t TRedisSessionStore::Count() {
  const std::string pattern = std::string(kRedisSessionPrefix) + "*";
  std::string cursor = "0";
  std::size_t count = 0;
  do {
    const TRedisReply reply = FClient.Run({"SCAN", cursor, "MATCH", pattern, "COUNT", kScanBatch});
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2) break;
    cursor = std::string(Text(*reply->element[0]));
    count += reply->element[1]->elements;
  } while (cursor != "0");
  return count;
}

void TRedisSessionStore::EnsureServing() {
  if (FClient.Refusing()) throw ESessionStoreUnavailable();
}
