#pragma once
// What the tests of the session table and of the pipeline share: database
// checks that are fakes ("alice"/"secret" logs on without an employee record;
// "bob"/"secret" is an inactive employee; the database cannot check
// "broken"), a token key, and a password cipher.

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "server/config/uKwCrypto.h"
#include "server/sessions/uLoginCheck.h"
#include "server/sessions/uVorandSessions.h"

class TFakeAccountChecks : public TVorandAccountChecks {
 public:
  bool Logon(const std::string& username, const std::string& password) override {
    ++Logons;
    if (username == "broken") throw std::runtime_error("the database cannot be reached");
    return (username == "alice" || username == "bob") && password == "secret";
  }
  std::optional<TVorandEmployeeRecord> FindEmployee(const std::string& username) override {
    if (username == "bob") return TVorandEmployeeRecord{"Bob", 7, false};
    return std::nullopt;
  }
  std::atomic<int> Logons{0};
};

inline const TTokenKey kTestTokenKey{"fedcba9876543210", "0011223344556677"};

// A password cipher for a session table.
inline std::shared_ptr<const TDESCrypt> TestPasswordCrypt() {
  return std::make_shared<TCrypt>("0123456789abcdef", "0011223344556677");
}
