#pragma once
// The session record of one login.

#include <cstdint>
#include <memory>

#include "server/config/uVorandUsers.h"

// The session record of one login. Owns its user; freed with the session.
// Read-only after creation, so any number of request threads may read it.
class TVorandAuthentication {
 public:
  explicit TVorandAuthentication(std::unique_ptr<TVorandUser> AUser);
  TVorandAuthentication(const TVorandAuthentication&) = delete;
  TVorandAuthentication& operator=(const TVorandAuthentication&) = delete;

  const TVorandUser& User() const { return *FUser; }
  // Set by the employee check, else 0.
  std::int32_t EmployeeID() const { return FUser->EmployeeID; }
  // True for every login (a new user's default).
  bool TiePermissionsToRProUser() const { return FUser->TiePermissionsToRProUser; }

 private:
  std::unique_ptr<TVorandUser> FUser;  // never null
};
