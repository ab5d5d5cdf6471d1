// The names and sealed records of the shared session store, and the memory
// store's idle expiry.

#include <gtest/gtest.h>

#include <chrono>

#include "server/config/uVorandSecrets.h"
#include "server/sessions/uMemorySessionStore.h"
#include "server/sessions/uSessionRecord.h"
#include "server/sessions/uSessionSeal.h"
#include "server/sessions/uVorandAuthentication.h"

namespace {

std::shared_ptr<TVorandAuthentication> Session(const std::string& user, std::int32_t employee) {
  auto u = std::make_unique<TVorandUser>();
  u->Username = user;
  u->EmployeeName = user + " employee";
  u->EmployeeID = employee;
  u->Active = true;
  u->TiePermissionsToRProUser = true;
  return std::make_shared<TVorandAuthentication>(std::move(u));
}

TEST(RedisSessionSeal, ARecordSealsAndOpensToTheSameSession) {
  const TSessionSeal seal("key material");
  const auto session = Session("alice", -7);
  const std::string sealed = seal.Seal(EncodeSessionRecord(*session), "name");
  const auto plain = seal.Open(sealed, "name");
  ASSERT_TRUE(plain);
  const auto back = DecodeSessionRecord(*plain);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->User().Username, "alice");
  EXPECT_EQ(back->User().EmployeeName, "alice employee");
  EXPECT_EQ(back->EmployeeID(), -7);
  EXPECT_TRUE(back->User().Active);
  EXPECT_TRUE(back->TiePermissionsToRProUser());
  // A fresh nonce each time: one session never seals to the same bytes.
  EXPECT_NE(seal.Seal(EncodeSessionRecord(*session), "name"), sealed);
  EXPECT_EQ(sealed.find("alice"), std::string::npos);
}

TEST(RedisSessionSeal, NothingElseOpens) {
  const TSessionSeal seal("key material");
  const TSessionSeal other("other key material");
  const std::string sealed = seal.Seal("record", "name");
  std::string changed = sealed;
  changed[changed.size() / 2] ^= 1;
  EXPECT_FALSE(seal.Open(sealed, "another name"));  // moved under another key
  EXPECT_FALSE(other.Open(sealed, "name"));         // other secrets
  EXPECT_FALSE(seal.Open(changed, "name"));         // changed in the store
  EXPECT_FALSE(seal.Open(sealed.substr(0, 20), "name"));
  EXPECT_FALSE(seal.Open("", "name"));
}

TEST(RedisSessionSeal, TheKeyNameIsAKeyedHashNotTheToken) {
  const TSessionSeal seal("key material");
  const std::string token = "0123456789ABCDEF";
  const std::string name = seal.KeyName(token);
  EXPECT_EQ(name.size(), 64u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(name.find(token), std::string::npos);
  EXPECT_EQ(seal.KeyName(token), name);  // every server finds the same name
  EXPECT_NE(seal.KeyName("0123456789ABCDEE"), name);
  EXPECT_NE(TSessionSeal("other key material").KeyName(token), name);
}

TEST(RedisSessionSeal, KeysComeFromTheDeploymentSecrets) {
  const TVorandSecrets a = TVorandSecrets::Generate();
  const TVorandSecrets b = TVorandSecrets::Generate();
  const TSessionSeal sealA(a);
  EXPECT_EQ(TSessionSeal(a).KeyName("T"), sealA.KeyName("T"));
  EXPECT_NE(TSessionSeal(b).KeyName("T"), sealA.KeyName("T"));
  EXPECT_FALSE(TSessionSeal(b).Open(sealA.Seal("record", "n"), "n"));
  TVorandSecrets missing;
  EXPECT_THROW(TSessionSeal{missing}, EVorandSecretsError);
}

TEST(RedisSessionSeal, MalformedRecordsGiveNoSession) {
  const std::string good = EncodeSessionRecord(*Session("bob", 3));
  for (const std::string& text : {std::string(), std::string("\x02") + good.substr(1),
                                  good.substr(0, good.size() - 1), good + "x"}) {
    EXPECT_FALSE(DecodeSessionRecord(text));
  }
  EXPECT_TRUE(DecodeSessionRecord(good));
}

// ---- The memory store ---------------------------------------------------------

class MemorySessionStore : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point FNow{std::chrono::hours(1)};
  TSessionClock Clock() {
    return [this] { return FNow; };
  }
};

TEST_F(MemorySessionStore, WithoutAnIdleTimeSessionsLastUntilLogout) {
  TMemorySessionStore store(std::chrono::seconds(0), Clock());
  ASSERT_TRUE(store.AddNew("T1", Session("alice", 1)));
  EXPECT_FALSE(store.AddNew("T1", Session("bob", 2)));
  FNow += std::chrono::hours(24 * 365);
  ASSERT_TRUE(store.Find("T1"));
  EXPECT_EQ(store.Find("T1")->User().Username, "alice");
  EXPECT_EQ(store.Count(), 1u);
  store.Remove("T1");
  EXPECT_FALSE(store.Find("T1"));
  EXPECT_EQ(store.Count(), 0u);
}

TEST_F(MemorySessionStore, AnIdleSessionEndsAndUseKeepsOneAlive) {
  TMemorySessionStore store(std::chrono::minutes(10), Clock());
  ASSERT_TRUE(store.AddNew("USED", Session("alice", 1)));
  ASSERT_TRUE(store.AddNew("IDLE", Session("bob", 2)));
  for (int i = 0; i < 3; ++i) {
    FNow += std::chrono::minutes(9);
    EXPECT_TRUE(store.Find("USED"));
  }
  EXPECT_FALSE(store.Find("IDLE"));
  EXPECT_EQ(store.Count(), 1u);
  FNow += std::chrono::minutes(10);
  EXPECT_FALSE(store.Find("USED"));
  // An ended session's token may be filed again.
  EXPECT_TRUE(store.AddNew("USED", Session("carol", 3)));
}

}  // namespace
