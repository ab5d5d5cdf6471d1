#include "server/config/uVorandUsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TVorandUser, ReadFromNodeReadsTheFiveAttributesAndTheAddresses) {
  pugi::xml_document doc;
  ASSERT_TRUE(
      doc.load_string("<user username=\"bert\" encryptedpassword=\"AB\" employeeid=\"9\">"
                      "<macaddresses><a>01</a><b>02</b></macaddresses></user>"));
  TVorandUser user;
  user.ReadFromNode(doc.first_child());
  EXPECT_EQ(user.Username, "bert");
  EXPECT_EQ(user.EncryptedPassword, "AB");
  EXPECT_TRUE(user.Active);
  EXPECT_EQ(user.EmployeeID, 9);
  // The node has three attributes, so these results show what a missing one gives: Active reads as
  // true, but tying permissions reads as false although a new user starts with true.
  EXPECT_FALSE(user.TiePermissionsToRProUser);
  EXPECT_EQ(user.EncryptedMacAddresses, (std::vector<std::string>{"01", "02"}));
}

TEST(TVorandUser, ANewUserTiesPermissions) {
  const TVorandUser user;
  EXPECT_TRUE(user.TiePermissionsToRProUser);
  EXPECT_EQ(user.EmployeeID, 0);
  EXPECT_TRUE(user.Username.empty());
}

}  // namespace
