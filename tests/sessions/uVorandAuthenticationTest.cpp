#include "server/sessions/uVorandAuthentication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TVorandAuthentication, OwnsItsUserAndPassesItsFieldsOn) {
  auto user = std::make_unique<TVorandUser>();
  user->Username = "anna";
  user->EmployeeID = 42;
  const TVorandAuthentication auth(std::move(user));
  EXPECT_EQ(auth.User().Username, "anna");
  EXPECT_EQ(auth.EmployeeID(), 42);
  EXPECT_TRUE(auth.TiePermissionsToRProUser());
}

}  // namespace
