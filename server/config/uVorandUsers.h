#pragma once
// Users of the server: the user record read from the configuration file or
// made for a login. The login check of a user is server/sessions/uLoginCheck.h;
// the session record that owns it, server/sessions/uVorandAuthentication.h.

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "server/config/uKwXMLAttributes.h"

class TVorandUser {
 public:
  std::string Username;
  std::string EncryptedPassword;                   // TDESCrypt hex text (password key)
  std::vector<std::string> EncryptedMacAddresses;  // TDESCrypt hex texts
  bool Active = false;
  std::int32_t EmployeeID = 0;
  std::string EmployeeName;
  bool TiePermissionsToRProUser = true;

  // Reads the user element: "username", "encryptedpassword", "active" (true),
  // "employeeid" (0), "tiepermissionstorprouser" (false), then the text of
  // each child of "MACADDRESSES", in order. Raises EKwException (or records
  // the problem, see TXMLAttrReader) for an invalid integer.
  void ReadFromNode(const pugi::xml_node& node, const TXMLAttrReader& reader = {});

  static constexpr const char* ClassName() { return "TVorandUser"; }
};
