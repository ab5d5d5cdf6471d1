#pragma once
// A test suite sharing one real server (support/uServerFixture.h): started
// once in the suite's SetUpTestSuite through StartShared, stopped after the
// suite; each test fails at its start with the reason when the start failed.
//
//   class Orders : public TSharedServerTest<Orders> {
//    protected:
//     static void SetUpTestSuite() { StartShared(DemoServerOptions(), DemoToken); }
//   };

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/uServerFixture.h"

// After the start: a session token for the suite's requests; the empty text
// fails the start with "login failed".
using TSharedLogin = std::function<std::string(TServerFixture&)>;
// After the data directory is made, before the start: the empty text, or why
// the suite cannot run.
using TSharedPrepare = std::function<std::string(TServerFixture&)>;

// TSuite: the suite's own class, so that each suite has its own server.
template <class TSuite>
class TSharedServerTest : public ::testing::Test {
 protected:
  static void StartShared(TServerOptions options, const TSharedLogin& login = {},
                          const TSharedPrepare& prepare = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    FServer = new TServerFixture(std::move(options));
    if (!FServer->MakeDataDir()) {
      FStartError = FServer->Error();
      return;
    }
    if (prepare) {
      FStartError = prepare(*FServer);
      if (!FStartError.empty()) return;
    }
    if (!FServer->Start(timeout)) {
      FStartError = FServer->Error();
      return;
    }
    if (login) {
      FToken = login(*FServer);
      if (FToken.empty()) FStartError = "login failed";
    }
  }
  static void TearDownTestSuite() {
    delete FServer;
    FServer = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(FStartError.empty()) << FStartError; }

  static inline TServerFixture* FServer = nullptr;
  static inline std::string FStartError;
  static inline std::string FToken;
};
